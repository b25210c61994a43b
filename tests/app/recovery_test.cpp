// The recovery journal through the whole program: a session that ends without saving
// is offered back at the next start, Y restores it, N sets it aside; the journal goes
// with a save or a confirmed quit, and stays when the save fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "cli/cli.h"
#include "console/headless.h"
#include "journal/journal.h"
#include "support/support.h"

namespace {

using console::KeyScript;
namespace fs = std::filesystem;
constexpr const char* kEsc = "\x1b";

// What one session left behind. The frames let a test find a screen that a later key has replaced,
// while screen holds just the last one.
struct Outcome {
  std::optional<int> code;  // none: the session ended at a key wait, as a kill ends it
  console::Screen screen;
  std::vector<console::Screen> frames;
  std::string message;
  std::vector<std::string> notes;
};

// A grades folder with its own state folder beside it.
struct Rig {
  testsupport::ScenarioDir dir;
  testsupport::ScenarioDir state;
  // Built from state, so it must stay declared after it: members are initialised in the order of
  // their declaration. The folder itself is not created here; one test puts a plain file at this
  // path instead.
  std::string folder = (state.path() / "pelvar").string();

  // Each call is a fresh start of the program on the same two folders, so calls in a row play
  // sessions that follow one another, and what passes between them is what lies on disk. A fault
  // injector given as ops serves that one session.
  Outcome Run(KeyScript script, dos::FileOps* ops = nullptr) const {
    console::HeadlessBackend backend(std::move(script));
    backend.RecordFrames(true);
    Outcome out;
    app::RunOptions options;
    options.final_message = &out.message;
    options.notes = &out.notes;
    options.state_folder = folder;
    options.file_ops = ops;
    // A script that runs out throws through the whole program, so neither a save nor a confirmed
    // quit takes place and code stays empty. The backend lives outside the try block, which is why
    // its screen and frames can still be read afterwards.
    try {
      out.code = app::RunPelvar(backend, dir.path().string(), options);
    } catch (const console::ScriptExhausted&) {
    }
    out.screen = backend.Snapshot();
    out.frames = backend.Frames();
    return out;
  }
  // The name is derived from the path of the database, so the journal of another grades folder has
  // another path even in a shared state folder.
  std::string JournalPath() const {
    return folder + "/" + journal::JournalFileName(journal::DatabasePath(dir.path().string()));
  }
  bool HasJournal() const { return fs::exists(JournalPath()); }
  std::vector<std::string> Kept() const { return journal::KeptJournals(folder); }
  // A missing CLASS25 and one of no bytes both come back as an empty vector; tests that need to
  // tell them apart ask the folder itself.
  std::vector<std::uint8_t> Class25() const { return dir.ReadFile("CLASS25").value_or(std::vector<std::uint8_t>{}); }
};

// One class added from the main menu.
KeyScript AddOne(std::string_view section, std::string_view number) {
  // The menu letter and the credits are single keys, the other answers end with Enter. After the
  // course name the program is back at the main menu, so a script may go on from there with S, V
  // or Esc; if it ends there, the session counts as killed.
  return KeyScript{"U", "1\r", "Fall 1989\r", std::string(section) + "\r", std::string(number) + "\r",
                   "Smith\r", "3", "b+\r", "Calculus I\r"};
}

KeyScript Then(KeyScript script, std::initializer_list<console::ScriptStep> more) {
  for (const auto& step : more) script.Add(step);
  return script;
}

// Looks at one row at a time, so a text that runs over a row's end is not found.
bool Shows(const console::Screen& s, std::string_view text) {
  for (int row = 1; row <= 25; ++row) {
    if (s.Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(Recovery, AKilledSessionIsOfferedBackAndYRestoresItForSaveAndQuit) {
  Rig rig;
  // The session ends at the main menu after the class, as a kill would end it.
  EXPECT_FALSE(rig.Run(AddOne("MAT", "101")).code);
  ASSERT_TRUE(rig.HasJournal());
  const auto class25 = rig.Class25();
  EXPECT_TRUE(class25.empty()) << "nothing saved";

  // With no keys at all the session stops at its first wait, which here is the question itself. It
  // is left unanswered, so the journal is still there for the next run.
  const Outcome asked = rig.Run(KeyScript{});
  EXPECT_EQ(asked.screen.Text(7, 18, 45), "Changes that were not Saved have been Found!!");
  EXPECT_EQ(asked.screen.Text(9, 18, 15), "First change:  ");
  EXPECT_EQ(asked.screen.Text(10, 33, 28), "Wednesday  September-06-1989");
  EXPECT_EQ(asked.screen.Text(12, 18, 35), "1 class added, 0 changed, 0 deleted");
  EXPECT_FALSE(Shows(asked.screen, "CLASS25 was changed"));
  EXPECT_EQ(asked.screen.Text(24, 1, 20), "  Restore them (Y/N)");
  EXPECT_EQ(asked.screen.Attr(24, 1), 0x1A);

  // Y: the main screen, the class listed; nothing is written until Save and Quit.
  const Outcome restored = rig.Run(KeyScript{"y", "V"});
  EXPECT_EQ(restored.screen.Text(3, 1, 39), "Fall 1989   MAT    101.00    Calculus I");
  EXPECT_EQ(rig.Class25(), class25);
  ASSERT_TRUE(rig.HasJournal());

  // Still there after a second kill (the restore is journaled again), and saved at last.
  const Outcome saved = rig.Run(KeyScript{"Y", "S"});
  ASSERT_EQ(saved.code, 0);
  EXPECT_TRUE(saved.notes.empty());
  EXPECT_EQ(rig.Class25().size(), classdb::kRecordSize);
  EXPECT_FALSE(rig.HasJournal());
  EXPECT_TRUE(rig.Kept().empty());
  // The next start goes straight to the main screen.
  EXPECT_EQ(rig.Run(KeyScript{}).screen.Text(1, 9, 9), "Main Menu");
}

TEST(Recovery, NSetsTheJournalAsideWithItsDateAndNamesIt) {
  Rig rig;
  rig.Run(AddOne("MAT", "101"));
  // The n answers the restore question, then Esc and y leave through the quit question. That quit
  // must not take the set-aside file with it.
  const Outcome declined = rig.Run(KeyScript{"n", kEsc, "y"});
  ASSERT_EQ(declined.code, 0);
  EXPECT_FALSE(rig.HasJournal());
  const std::vector<std::string> kept = rig.Kept();
  ASSERT_EQ(kept.size(), 1u);
  // The headless clock stands at 09:00 on 6 September 1989, which gives the suffix
  // .1989-09-06-0900 and the date and time in the note below.
  EXPECT_NE(kept[0].find(".1989-09-06-0900"), std::string::npos) << kept[0];
  ASSERT_EQ(declined.notes.size(), 1u);
  EXPECT_EQ(declined.notes[0], "the unsaved changes of Wednesday  September-06-1989  09:00 were set aside as " +
                                   kept[0] + "; 'pelvar recover " + kept[0] + "' restores them");
  EXPECT_TRUE(rig.Class25().empty());
  EXPECT_EQ(rig.Run(KeyScript{}).screen.Text(1, 9, 9), "Main Menu");
}

TEST(Recovery, ChangesAndDeletesAreCountedAndAClass25ChangedSinceIsSaid) {
  Rig rig;
  // Two saved sessions build a CLASS25 of two records, MAT first and ENG second. Both journals are
  // gone by then, so the counts further down start from the saved file and not from these
  // additions.
  rig.Run(Then(AddOne("MAT", "101"), {"S"}));
  rig.Run(Then(AddOne("ENG", "202"), {"S"}));
  const auto two = rig.Class25();
  // Delete the first, change the second's grade (in place on the page).
  rig.Run(KeyScript{"D", "d", "101\r", "mat\r", "k", "C", "g", "202\r", "eng\r", "c\r"});
  EXPECT_EQ(rig.Run(KeyScript{}).screen.Text(12, 18, 37), "0 classes added, 1 changed, 1 deleted");

  // CLASS25 written meanwhile by something else: said, and Y still gives the journal's list.
  std::vector<std::uint8_t> first(two.begin(), two.begin() + classdb::kRecordSize);
  // The first record was saved with a successor, so its closing marker of four bytes is not zero.
  // Cut to one record without clearing it, the file would promise a class that is not there and
  // fail to load.
  std::fill(first.end() - 4, first.end(), 0);  // the chain ends with it
  rig.dir.WriteFile("CLASS25", first);
  const Outcome asked = rig.Run(KeyScript{});
  EXPECT_EQ(asked.screen.Text(14, 18, 51), "CLASS25 was changed after these changes were made!!");
  const Outcome restored = rig.Run(KeyScript{"y", "V"});
  // Row 3 shows ENG and not the MAT that CLASS25 now holds, and row 5 is blank: the journal's list
  // replaces the file's classes, it is not merged with them.
  EXPECT_EQ(restored.screen.Text(3, 1, 39), "Fall 1989   ENG    202.00    Calculus I");
  EXPECT_EQ(restored.screen.Text(3, 73, 2), "C ");
  EXPECT_EQ(restored.screen.Text(5, 1, 20), std::string(20, ' '));
}

TEST(Recovery, AJournalWhoseChangesClass25HoldsGoesWithoutAQuestion) {
  Rig rig;
  rig.Run(AddOne("MAT", "101"));
  const fs::path journal = rig.JournalPath();
  // The copy has to be taken before the next session, because its save removes the journal. It
  // stands outside the pelvar folder, where it does not count as a kept journal.
  const fs::path copy = rig.state.path() / "copy";
  fs::copy_file(journal, copy);
  rig.Run(KeyScript{"y", "S"});
  // A save whose journal was not removed (killed right after the rename).
  fs::copy_file(copy, journal);
  EXPECT_EQ(rig.Run(KeyScript{}).screen.Text(1, 9, 9), "Main Menu");
  // Gone and not set aside: the restored list was saved, so the journal has nothing that CLASS25
  // lacks.
  EXPECT_FALSE(rig.HasJournal());
  EXPECT_TRUE(rig.Kept().empty());
}

TEST(Recovery, ADamagedOrForeignJournalIsNamedAndSetAside) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string screen;
    std::string note;
  };
  Rig other;  // a journal that belongs to another grades folder
  other.Run(AddOne("MAT", "101"));
  // ReadFile takes a name relative to the scenario folder, so the full journal path is first cut
  // down to the part below it.
  const auto foreign = other.state.ReadFile(fs::path(other.JournalPath()).lexically_relative(other.state.path()).string());
  ASSERT_TRUE(foreign);
  const std::vector<Row> rows{
      {"damaged", std::string("PELVARJ\x1a\x01\x00\x6b", 11), "A Damaged Recovery Journal was Set Aside....Press Any Key",
       "was damaged (its header is cut short or wrong)"},
      {"foreign", std::string(foreign->begin(), foreign->end()),
       "A Recovery Journal of Another CLASS25 was Set Aside....Press Any Key",
       "was the journal of another CLASS25 (" + journal::DatabasePath(other.dir.path().string()) + ")"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig rig;
    fs::create_directories(rig.folder);
    // Both rows are written under the name this rig's own journal would have, so the program opens
    // them as its own. The foreign one can therefore be told by its contents alone.
    const std::string journal = rig.JournalPath();
    std::FILE* f = std::fopen(journal.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(row.bytes.data(), 1, row.bytes.size(), f);
    std::fclose(f);

    // The k answers "Press Any Key", then Esc and y quit. By the end the message has left the
    // screen, so the recorded frames are searched for it.
    const Outcome after = rig.Run(KeyScript{"k", kEsc, "y"});
    EXPECT_TRUE(std::any_of(after.frames.begin(), after.frames.end(),
                            [&](const console::Screen& frame) { return Shows(frame, row.screen); }));
    ASSERT_EQ(after.code, 0);
    EXPECT_FALSE(rig.HasJournal());
    ASSERT_EQ(rig.Kept().size(), 1u);
    const auto kept = std::filesystem::path(rig.Kept()[0]);
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), row.bytes) << "kept as it was";
    ASSERT_EQ(after.notes.size(), 1u);
    EXPECT_EQ(after.notes[0], "the recovery journal " + journal + " " + row.note + "; it was set aside as " +
                                  kept.string());
  }
}

TEST(Recovery, SaveAndAConfirmedQuitRemoveTheJournal) {
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "save" : "quit");
    Rig rig;
    // Both endings are deliberate, unlike a killed session: after them the journal is removed
    // outright, with no copy kept and no note left.
    const Outcome out = rig.Run(save ? Then(AddOne("MAT", "101"), {"S"}) : Then(AddOne("MAT", "101"), {kEsc, "y"}));
    ASSERT_EQ(out.code, 0);
    EXPECT_FALSE(rig.HasJournal());
    EXPECT_TRUE(rig.Kept().empty());
    EXPECT_TRUE(out.notes.empty());
  }
}

TEST(Recovery, AFailedSaveKeepsTheJournalAndSaysSo) {
  Rig rig;
  // FailOn picks a call by its number within the session, so one more or one fewer rename before
  // the save would move the fault to another file.
  dos::FaultyFileOps faulty(dos::SystemFileOps());
  // The first rename makes the journal; the second would put the saved CLASS25 in place.
  faulty.FailOn(dos::FaultyFileOps::Call::Rename, 2, EACCES);
  const Outcome failed = rig.Run(Then(AddOne("MAT", "101"), {"S"}), &faulty);
  EXPECT_EQ(failed.code, 5);
  EXPECT_EQ(failed.message, "Disk Error has occurred!!! (CLASS25: Permission denied); the unsaved changes are kept in " +
                                rig.JournalPath() + " and offered at the next start");
  ASSERT_TRUE(rig.HasJournal());
  // This start runs without the injected fault and still counts one class added, so the failed
  // save neither damaged the journal nor changed what it is measured against.
  EXPECT_EQ(rig.Run(KeyScript{}).screen.Text(12, 18, 35), "1 class added, 0 changed, 0 deleted");
}

TEST(Recovery, AStateFolderThatCannotBeWrittenIsSaidOnceAndPelvarGoesOn) {
  Rig rig;
  // A plain file in the folder's place makes the journal fail with "Not a directory" even for a
  // superuser, whom missing permissions would not stop.
  rig.state.WriteFile("pelvar", "a file where the folder should be");
  const std::string warning = "Unsaved work cannot be protected: no recovery journal can be written.";
  const auto warned = [&](const console::Screen& s) { return s.Text(25, 1, static_cast<int>(warning.size())) == warning; };
  // On the first main screen, not on the one after the class was added.
  const Outcome added = rig.Run(AddOne("MAT", "101"));
  // The warning is looked for in all frames because a later main screen no longer has it; the
  // check on the final screen below shows that it is not repeated.
  EXPECT_TRUE(std::any_of(added.frames.begin(), added.frames.end(), warned));
  EXPECT_EQ(added.screen.Text(1, 9, 9), "Main Menu");
  EXPECT_FALSE(warned(added.screen));

  const Outcome saved = rig.Run(Then(AddOne("MAT", "101"), {"S"}));
  ASSERT_EQ(saved.code, 0);
  ASSERT_EQ(saved.notes.size(), 1u);
  EXPECT_EQ(saved.notes[0], "unsaved work was not protected: no recovery journal can be written in " + rig.folder +
                                ": Not a directory");
  EXPECT_EQ(rig.Class25().size(), classdb::kRecordSize) << "the save itself works";
}

}  // namespace

namespace {

struct CommandResult {
  int code;
  std::string out, err;
};

// Runs the recover command without any screen. The views point into args, which is a copy that
// lives until the function returns. Without dir the command works on the rig's own grades folder;
// with it, on another one, but still with the rig's state folder.
CommandResult Recover(const Rig& rig, std::vector<std::string> args, const testsupport::ScenarioDir* dir = nullptr) {
  std::vector<std::string_view> views{"recover"};
  for (const std::string& a : args) views.push_back(a);
  std::ostringstream out, err;
  cli::CommandOptions options;
  options.state_folder = rig.folder;
  const int code = cli::RunCommand(views, (dir != nullptr ? *dir : rig.dir).path().string(), out, err, options);
  return CommandResult{code, out.str(), err.str()};
}

// A session killed after adding a class, whose journal was then set aside with N.
std::string KeptAfterAnAdd(const Rig& rig, std::string_view number) {
  rig.Run(AddOne("MAT", number));
  rig.Run(KeyScript{"n", kEsc, "y"});
  const std::vector<std::string> kept = rig.Kept();
  // An empty string stands for no kept journal, so a caller can test for it instead of reading the
  // back of an empty vector.
  return kept.empty() ? std::string() : kept.back();
}

TEST(RecoverCommand, ListsTheKeptJournalsAndPutsOneBack) {
  Rig rig;
  const std::string kept = KeptAfterAnAdd(rig, "101");
  ASSERT_FALSE(kept.empty());
  EXPECT_TRUE(rig.Class25().empty());

  const CommandResult list = Recover(rig, {"--list"});
  EXPECT_EQ(list.code, 0);
  EXPECT_EQ(list.out, kept + "\n  " + journal::DatabasePath(rig.dir.path().string()) +
                          ", last change 1989-09-06 09:00: 1 class added, 0 changed, 0 deleted\n");

  const CommandResult back = Recover(rig, {kept});
  EXPECT_EQ(back.code, 0) << back.err;
  EXPECT_EQ(back.out, "1 class restored from " + kept + " (1 class added, 0 changed, 0 deleted in that session)\n");
  const auto class25 = rig.Class25();
  // The assertion guards the next step: the span takes kRecordSize bytes from the data whatever
  // the vector's real size.
  ASSERT_EQ(class25.size(), classdb::kRecordSize);
  EXPECT_EQ(classdb::ClassRecord::Decode(std::span<const std::uint8_t, classdb::kRecordSize>(class25.data(), classdb::kRecordSize))
                .CourseName.str(),
            "Calculus I");
  // Run a second time, the command finds the same classes in CLASS25 and reports that instead of
  // restoring. It can do so because a restore leaves the kept journal in its place.
  EXPECT_EQ(Recover(rig, {kept}).out, "CLASS25 holds these classes already\n");
}

TEST(RecoverCommand, RefusesAnotherFoldersJournalOrAChangedClass25UnlessForced) {
  Rig rig;
  const std::string kept = KeptAfterAnAdd(rig, "101");
  testsupport::ScenarioDir elsewhere;
  const CommandResult foreign = Recover(rig, {kept}, &elsewhere);
  EXPECT_EQ(foreign.code, 1);
  EXPECT_EQ(foreign.err, "pelvar: recover: " + kept + " is the journal of " +
                             journal::DatabasePath(rig.dir.path().string()) + ", not of " +
                             journal::DatabasePath(elsewhere.path().string()) + " (--force restores it here)\n");
  EXPECT_FALSE(elsewhere.Exists("CLASS25"));
  // The same journal is used for the refusal, for this forced restore and for the checks below, so
  // neither a refusal nor a restore may consume it.
  EXPECT_EQ(Recover(rig, {kept, "--force"}, &elsewhere).code, 0);
  EXPECT_TRUE(elsewhere.Exists("CLASS25"));

  // CLASS25 saved since with another class: its class would go.
  rig.Run(Then(AddOne("ENG", "202"), {"S"}));
  const auto saved = rig.Class25();
  const CommandResult changed = Recover(rig, {kept});
  EXPECT_EQ(changed.code, 1);
  EXPECT_EQ(changed.err, "pelvar: recover: CLASS25 was changed after the changes in " + kept +
                             " were made; --force puts them in place of its classes\n");
  EXPECT_EQ(rig.Class25(), saved);
  EXPECT_EQ(Recover(rig, {kept, "--force"}).code, 0);
  EXPECT_NE(rig.Class25(), saved);
}

TEST(RecoverCommand, ChecksEveryClassAsImportDoesAndRefusesADamagedFile) {
  Rig rig;
  // A CLASS25 holding a class no screen makes (12 credits), kept by a session that added one.
  classdb::ClassRecord odd;
  odd.SectionName = "ODD";
  odd.CourseNumber = numbers::Real48::Of(7);
  odd.Credits = 12;
  const classdb::RecordImage image = odd.Encode(false);
  rig.dir.WriteFile("CLASS25", image);
  // The session loads the odd class and adds MAT after it, so the journal lists two classes and
  // the error names class 1.
  const std::string kept = KeptAfterAnAdd(rig, "101");
  const CommandResult checked = Recover(rig, {kept});
  EXPECT_EQ(checked.code, 1);
  EXPECT_EQ(checked.err, kept + ": class 1: credits: \"12\" is not a whole number from 0 to 9\n"
                                "pelvar: recover: nothing restored; CLASS25 is unchanged\n");
  // One class out of range stops the whole restore: MAT is valid, yet it is not written either,
  // and the file keeps its bytes.
  EXPECT_EQ(rig.Class25(), std::vector<std::uint8_t>(image.begin(), image.end()));

  rig.dir.WriteFile("bad.journal", "not one");
  const CommandResult damaged = Recover(rig, {(rig.dir.path() / "bad.journal").string()});
  EXPECT_EQ(damaged.code, 1);
  EXPECT_EQ(damaged.err, "pelvar: recover: " + (rig.dir.path() / "bad.journal").string() + ": not a pelvar journal\n");
  EXPECT_EQ(Recover(rig, {}).err, "pelvar: recover: a journal FILE to recover, or --list, is needed\n");
}

}  // namespace

namespace {

TEST(Recovery, CLASS25RewrittenInPlaceIsFirstHeldWholeInTheJournal) {
  Rig rig;
  // This session ends with a save, so its journal is gone and the next one starts with nothing
  // unsaved.
  rig.Run(Then(AddOne("MAT", "101"), {"S"}));
  const auto saved = rig.Class25();
  // A second name for CLASS25: the save rewrites the file itself, and fails half-way.
  fs::create_hard_link(rig.dir.File("CLASS25"), rig.dir.File("copy"));
  dos::FaultyFileOps faulty(dos::SystemFileOps());
  faulty.FailOn(dos::FaultyFileOps::Call::Write, 2, ENOSPC);  // the journal's, then CLASS25's
  const Outcome failed = rig.Run(KeyScript{"S"}, &faulty);
  EXPECT_NE(failed.code, 0);
  ASSERT_TRUE(rig.HasJournal()) << "no change was made, yet the journal holds the list";
  std::ifstream in(rig.JournalPath(), std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  const journal::ReadResult read = journal::ReadJournal(bytes);
  // The contents are optional, and the lines below read through them, so a journal that cannot be
  // read must end the test here.
  ASSERT_TRUE(read.contents);
  EXPECT_EQ(read.contents->list.size(), 1u);
  EXPECT_EQ(journal::ClassCount(read.contents->list), 1u);
  EXPECT_NE(failed.message.find("the unsaved changes are kept in " + rig.JournalPath()), std::string::npos)
      << failed.message;
}

}  // namespace
