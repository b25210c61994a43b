// The recovery journal: what it records reads back exactly, a torn or damaged file is
// told apart, and the file lives where and as it should.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/headless.h"
#include "journal/journal.h"
#include "support/support.h"

namespace {

using classdb::ClassList;
using classdb::ClassRecord;
using journal::Counts;

// Takes the recovery journal through its life: prepared, begun, recorded to, read back, cut short,
// damaged, set aside, resumed and failing to write. The helpers build class lists from numbers,
// and Rig holds a journal in a folder of its own with a clock the test sets. The order is Prepare,
// which makes the folder, then Begin, which is given a loader for the base list, then Record after
// each change to the list. The tests then read the file's bytes with ReadJournal and compare the
// images of the lists, or the reason for refusal.
ClassRecord Class(int number, std::string_view teacher = "Smith") {
  ClassRecord r;
  r.SectionName = "MAT";
  r.CourseNumber = numbers::Real48::Of(number);
  r.TeacherName = teacher;
  r.Credits = 3;
  r.Grade = "A";
  r.CourseName = "Course " + std::to_string(number);
  r.Semester = "Fall 1989";
  return r;
}

// The first class goes in through ReplaceHead because the list is still an empty database; the
// others are appended. With no numbers the list stays empty.
ClassList ListOf(const std::vector<int>& numbers) {
  ClassList list;
  for (int n : numbers) {
    if (list.IsEmptyDatabase()) {
      list.ReplaceHead(Class(n));
    } else {
      list.AppendClass(Class(n));
    }
  }
  return list;
}

// The base a program reads again from CLASS25: here the list as it is now.
journal::Journal::BaseLoader From(const ClassList& loaded) {
  // The images are copied when From is called, not when the loader runs, so later changes to the
  // list do not reach the base.
  return [images = journal::Images(loaded)] { return std::optional(images); };
}

// A file that cannot be read comes back as no bytes, which ReadJournal refuses, so the test fails
// at its own check.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::string reason;
  return journal::ReadFileBytes(path, reason).value_or(std::vector<std::uint8_t>{});
}

// The order of the members matters: the journal is built from the clock and the folder, and the
// folder's path from dir, so each must be declared before what uses it.
struct Rig {
  testsupport::ScenarioDir dir;
  console::VirtualClock clock;
  std::string folder = (dir.path() / "state" / "pelvar").string();
  journal::Journal j{dos::SystemFileOps(), clock, folder, "/home/ann/grades/CLASS25"};
  Rig() { EXPECT_TRUE(j.Prepare()); }
  // A function that returns a value cannot use the ASSERT macros, so a refused journal is reported
  // here and the test goes on with empty contents.
  journal::Contents Read() {
    const journal::ReadResult r = journal::ReadJournal(FileBytes(j.Path()));
    EXPECT_TRUE(r.contents) << r.refusal;
    return r.contents.value_or(journal::Contents{});
  }
};

// Each case: the list loaded, then changes each followed by Record; what reads back is
// the list after the last change, counted against the loaded one.
struct Case {
  const char* name;
  std::vector<int> loaded;
  std::vector<std::function<void(ClassList&)>> changes;
  // Classes added, changed and deleted, in that order, as the net difference from the loaded list
  // and not as a tally of the steps.
  Counts counts;
};

// The position counts from 0 and must lie within the list. The classes after the gap are
// renumbered, which must not count as changes to them.
void DeleteAt(ClassList& list, std::size_t at) {
  list.Erase(std::next(list.begin(), static_cast<std::ptrdiff_t>(at)));
  list.RenumberClasses();
}

TEST(Journal, RecordsEveryChangeAndReadsBackTheLastList) {
  // In the mixed case class 1 is deleted, which makes class 2 the head, and its credits are
  // changed. Class 9 is added and then changed, and still counts just as added. Four changes thus
  // give the counts 1, 1, 1.
  const std::vector<Case> cases{
      {"first class of an empty database", {}, {[](ClassList& l) { l.ReplaceHead(Class(101)); }}, {1, 0, 0}},
      {"adds", {1, 2}, {[](ClassList& l) { l.AppendClass(Class(3)); }, [](ClassList& l) { l.AppendClass(Class(4)); }}, {2, 0, 0}},
      {"a delete in the middle renumbers the rest", {1, 2, 3, 4}, {[](ClassList& l) { DeleteAt(l, 1); }}, {0, 0, 1}},
      {"the last class deleted", {7}, {[](ClassList& l) { DeleteAt(l, 0); }}, {0, 0, 1}},
      {"a field changed twice is one class changed",
       {1, 2, 3},
       {[](ClassList& l) { std::next(l.begin())->TeacherName = "Jones"; },
        [](ClassList& l) { std::next(l.begin())->Grade = "B+"; }},
       {0, 1, 0}},
      {"a class added then changed is added",
       {1},
       {[](ClassList& l) { l.AppendClass(Class(2)); }, [](ClassList& l) { l.All().back().Credits = 4; }},
       {1, 0, 0}},
      {"mixed",
       {1, 2, 3},
       {[](ClassList& l) { DeleteAt(l, 0); }, [](ClassList& l) { l.Head().Credits = 1; },
        [](ClassList& l) { l.AppendClass(Class(9)); }, [](ClassList& l) { l.All().back().Grade = "C"; }},
       {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ClassList list = ListOf(c.loaded);
    // Must come before the first change, since From takes the list as it stands.
    rig.j.Begin(From(list));
    for (const auto& change : c.changes) {
      change(list);
      ASSERT_TRUE(rig.j.Record(list)) << rig.j.Error();
    }
    const journal::Contents got = rig.Read();
    EXPECT_EQ(got.list, journal::Images(list));
    // The base is built afresh from the numbers, because list itself has been changed by now.
    EXPECT_EQ(got.base, journal::Images(ListOf(c.loaded)));
    EXPECT_EQ(got.counts, c.counts);
    // This counts the recorded changes, unlike counts: a field changed twice gives 2 here but one
    // class changed there.
    EXPECT_EQ(got.changes, c.changes.size());
    EXPECT_EQ(got.database, "/home/ann/grades/CLASS25");
    // Turning the images into a list and back must lose nothing, as a restored list is made that
    // way.
    EXPECT_EQ(journal::Images(journal::ToClassList(got.list)), got.list);
  }
}

TEST(Journal, NothingIsWrittenUntilTheListChanges) {
  Rig rig;
  ClassList list = ListOf({1, 2});
  rig.j.Begin(From(list));
  // Recording an unchanged list succeeds without even creating the file.
  EXPECT_TRUE(rig.j.Record(list));
  EXPECT_FALSE(rig.j.Written());
  EXPECT_FALSE(std::filesystem::exists(rig.j.Path()));
  list.AppendClass(Class(3));
  EXPECT_TRUE(rig.j.Record(list));
  const auto size = std::filesystem::file_size(rig.j.Path());
  EXPECT_TRUE(rig.j.Record(list));  // no change, no entry
  EXPECT_EQ(std::filesystem::file_size(rig.j.Path()), size);
  rig.j.Remove();
  EXPECT_FALSE(std::filesystem::exists(rig.j.Path()));
}

TEST(Journal, AWriteCutShortAnywhereGivesTheListBeforeIt) {
  Rig rig;
  ClassList list = ListOf({1, 2, 3});
  rig.j.Begin(From(list));
  list.AppendClass(Class(4));
  rig.j.Record(list);
  const std::vector<classdb::RecordImage> before = journal::Images(list);
  // The length of the file with its first entry complete, which is where the second entry begins.
  const auto whole_before = FileBytes(rig.j.Path()).size();
  std::next(list.begin())->TeacherName = "Jones";
  rig.j.Record(list);
  const std::vector<std::uint8_t> bytes = FileBytes(rig.j.Path());
  // Tries each length from no byte of the second entry up to all but its last. Whatever is there
  // of that entry is left out and reported as torn, so a cut 5 bytes into it gives torn_bytes 5
  // and the list before it.
  for (std::size_t cut = whole_before; cut < bytes.size(); ++cut) {
    const journal::ReadResult r = journal::ReadJournal(std::span(bytes).first(cut));
    ASSERT_TRUE(r.contents) << cut;
    EXPECT_EQ(r.contents->list, before) << cut;
    EXPECT_EQ(r.contents->torn_bytes, cut - whole_before);
  }
  // A length the file system extended with zeros, and a flipped bit in the last entry.
  std::vector<std::uint8_t> zeros = bytes;
  zeros.resize(bytes.size() + 300, 0);
  // Zeros after the last whole entry must not pass for an entry, nor cost the one before them.
  EXPECT_EQ(journal::ReadJournal(zeros).contents->list, journal::Images(list));
  std::vector<std::uint8_t> flipped = bytes;
  flipped[bytes.size() - 20] ^= 0x04;
  // The damaged entry keeps its full length, so it has to be caught by its content; the reader
  // then falls back to the entry before it.
  EXPECT_EQ(journal::ReadJournal(flipped).contents->list, before);
}

TEST(Journal, ADamagedHeaderOrAnEntryPelvarNeverWroteIsRefused) {
  Rig rig;
  ClassList list = ListOf({1, 2});
  rig.j.Begin(From(list));
  list.AppendClass(Class(3));
  rig.j.Record(list);
  const std::vector<std::uint8_t> bytes = FileBytes(rig.j.Path());
  // An empty file is refused too, not read as a journal without entries.
  EXPECT_FALSE(journal::ReadJournal(std::vector<std::uint8_t>{}).contents);
  // Thirty bytes are fewer than the header takes.
  EXPECT_EQ(journal::ReadJournal(std::span(bytes).first(30)).refusal, "damaged (its header is cut short or wrong)");
  std::vector<std::uint8_t> header_flip = bytes;
  header_flip[40] ^= 1;
  EXPECT_EQ(journal::ReadJournal(header_flip).refusal, "damaged (its header fails its checksum)");
  std::vector<std::uint8_t> other = bytes;
  other[0] = 'X';
  // A wrong first byte gets a refusal of its own, not the one for a failed checksum.
  EXPECT_EQ(journal::ReadJournal(other).refusal, "not a pelvar journal");
}

TEST(Journal, AJournalOfAnotherDatabaseIsRefusedByName) {
  Rig rig;
  ClassList list = ListOf({1});
  rig.j.Begin(From(list));
  list.AppendClass(Class(2));
  rig.j.Record(list);
  // The same file found under the name of another database's journal.
  journal::Journal other(dos::SystemFileOps(), rig.clock, rig.folder, "/home/bob/grades/CLASS25");
  ASSERT_TRUE(other.Prepare());
  // The file name depends on the database path, so the copy is needed for the second journal to
  // find the file at all. The path stored inside must then give it away.
  std::filesystem::copy_file(rig.j.Path(), other.Path());
  journal::ReadResult r;
  // Look returns true for a refused journal as well; whether it can be used is told by contents.
  ASSERT_TRUE(other.Look(r));
  EXPECT_FALSE(r.contents);
  EXPECT_EQ(r.refusal, "the journal of another CLASS25 (/home/ann/grades/CLASS25)");
  ASSERT_TRUE(rig.j.Look(r));
  EXPECT_TRUE(r.contents);
}

TEST(Journal, IsSetAsideWithItsDate) {
  Rig rig;
  ClassList list = ListOf({1});
  rig.j.Begin(From(list));
  // Set after Begin and before Record, so the stamp read back must be the time of the entry. The
  // fourth number is the day of the week, Tuesday.
  rig.clock.SetDate({1989, 9, 5, 2});
  rig.clock.SetTime(14, 2, 33);
  list.AppendClass(Class(2));
  rig.j.Record(list);

  const journal::Contents got = rig.Read();
  EXPECT_EQ(got.last, (journal::Stamp{1989, 9, 5, 14, 2, 33}));
  const auto kept = rig.j.SetAside(got.last);
  ASSERT_TRUE(kept);
  // The journal's name ends in 16 hex digits and the 8 characters of ".journal", so the digits
  // start 24 from the end. The date and time go between those two parts.
  EXPECT_EQ(*kept, rig.folder + "/grades-" + rig.j.Path().substr(rig.j.Path().size() - 24, 16) +
                       ".1989-09-05-140233.journal");
  EXPECT_FALSE(std::filesystem::exists(rig.j.Path()));
  EXPECT_EQ(journal::KeptJournals(rig.folder), std::vector<std::string>{*kept});
  // A second one of the same second does not replace the first.
  list.AppendClass(Class(3));
  // SetAside took the first file away, so a new journal is begun. Giving it the same stamp makes
  // the two kept names collide.
  rig.j.Begin(From(ListOf({1})));
  rig.j.Record(list);
  const auto second = rig.j.SetAside(got.last);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *kept);
  EXPECT_EQ(journal::KeptJournals(rig.folder).size(), 2u);
}

TEST(Journal, ResumeStartsAnewFromTheLoadedListKeepingTheFirstDate) {
  Rig rig;
  ClassList loaded = ListOf({1, 2});
  rig.j.Begin(From(loaded));
  rig.clock.SetDate({1990, 1, 2, 2});
  ClassList list = ListOf({1, 2, 3});
  rig.j.Record(list);
  const journal::Contents first = rig.Read();
  // The next session restores it; CLASS25 was meanwhile changed to hold class 5 only.
  rig.clock.SetDate({1990, 1, 3, 3});
  ClassList now_loaded = ListOf({5});
  rig.j.Begin(From(now_loaded));
  ClassList restored = journal::ToClassList(first.list);
  // The journal is begun on class 5 alone, while the restored list holds classes 1, 2 and 3. After
  // Resume the base must be what was loaded now, the list what was restored, and the start date
  // that of the first session.
  ASSERT_TRUE(rig.j.Resume(first, restored));
  restored.AppendClass(Class(4));
  ASSERT_TRUE(rig.j.Record(restored));
  const journal::Contents got = rig.Read();
  EXPECT_EQ(got.base, journal::Images(now_loaded));
  EXPECT_EQ(got.list, journal::Images(restored));
  // The first session ran on the 2nd and the second on the 3rd, so the two days show which date
  // was carried over and which is new.
  EXPECT_EQ(got.began.day, 2);
  EXPECT_EQ(got.last.day, 3);
}

TEST(Journal, AWholeJournalLeftHalfWrittenByAKilledWriterIsRemoved) {
  Rig rig;
  const std::string name = journal::JournalFileName("/home/ann/grades/CLASS25");
  // Of these three, just the first has the full form: a dot, this journal's name, a number and
  // .new at the end. The other two differ from it in one way or another and must stay.
  for (const std::string& left : {"." + name + ".4242.new", "." + name + ".new.keep", std::string("other.journal")}) {
    std::ofstream(rig.folder + "/" + left) << "x";
  }
  // The rig already called Prepare once, before these files existed; this second call is the one
  // that meets them.
  ASSERT_TRUE(rig.j.Prepare());
  EXPECT_FALSE(std::filesystem::exists(rig.folder + "/." + name + ".4242.new"));
  EXPECT_TRUE(std::filesystem::exists(rig.folder + "/." + name + ".new.keep"));
  EXPECT_TRUE(std::filesystem::exists(rig.folder + "/other.journal"));
}

TEST(Journal, AFailedWriteIsReportedAndTheNextChangeWritesItWhole) {
  testsupport::ScenarioDir dir;
  console::VirtualClock clock;
  dos::FaultyFileOps faulty(dos::SystemFileOps());
  // The journal writes through the faulty operations, so a chosen call can be made to fail while
  // the others go to the real file system.
  journal::Journal j(faulty, clock, (dir.path() / "state").string(), "/g/CLASS25");
  ASSERT_TRUE(j.Prepare());
  ClassList list = ListOf({1});
  j.Begin(From(list));
  list.AppendClass(Class(2));
  ASSERT_TRUE(j.Record(list));
  faulty.FailOn(dos::FaultyFileOps::Call::Write, 1, 0);  // half of the entry written
  list.AppendClass(Class(3));
  EXPECT_FALSE(j.Record(list));
  EXPECT_NE(j.Error().find("cannot write"), std::string::npos);
  // Here the write goes through and the sync fails, which Record must report as a failure all the
  // same.
  faulty.FailOn(dos::FaultyFileOps::Call::Sync, 1, EIO);
  list.AppendClass(Class(4));
  EXPECT_FALSE(j.Record(list));
  list.AppendClass(Class(5));
  // The entries for classes 3 and 4 both failed, so this one success has to carry them too.
  // Against the base of class 1 alone, the list of five gives 4 added.
  ASSERT_TRUE(j.Record(list)) << j.Error();
  const journal::ReadResult r = journal::ReadJournal(FileBytes(j.Path()));
  ASSERT_TRUE(r.contents);
  EXPECT_EQ(r.contents->list, journal::Images(list));
  EXPECT_EQ(r.contents->counts, (Counts{4, 0, 0}));
  // The half entry of the first failure must not remain in the file.
  EXPECT_EQ(r.contents->torn_bytes, 0u);
}

TEST(Journal, AStateFolderThatCannotBeMadeSaysWhy) {
  testsupport::ScenarioDir dir;
  dir.WriteFile("file", "x");
  console::VirtualClock clock;
  // The parent of the wanted folder is an ordinary file, so making the folder fails and the
  // system's own text is passed on after the path.
  journal::Journal j(dos::SystemFileOps(), clock, (dir.path() / "file" / "pelvar").string(), "/g/CLASS25");
  EXPECT_FALSE(j.Prepare());
  EXPECT_EQ(j.Error(), (dir.path() / "file" / "pelvar").string() + ": Not a directory");
  ClassList list = ListOf({1});
  j.Begin(From(list));
  list.AppendClass(Class(2));
  // With no folder, Record returns false, and Begin before it can still be called.
  EXPECT_FALSE(j.Record(list));
}

TEST(StateFolder, EveryDatabaseHasAJournalNameOfItsOwn) {
  const std::string a = journal::JournalFileName("/home/ann/grades/CLASS25");
  // The name must not change between versions: a journal left by the last run is found by it.
  EXPECT_EQ(a, "grades-ec1330acf0aeb30c.journal");
  // Both folders are called grades, so the names differ in the hex digits alone, which must come
  // from the whole path.
  EXPECT_NE(a, journal::JournalFileName("/home/bob/grades/CLASS25"));
  // The readable part is the name of the folder holding the database, with the dot and the space
  // turned into underscores. A database directly under the root has no such name and gets "root".
  EXPECT_EQ(journal::JournalFileName("/x/my.grades 2/CLASS25").substr(0, 12), "my_grades_2-");
  EXPECT_EQ(journal::JournalFileName("/CLASS25").substr(0, 5), "root-");
}

}  // namespace
