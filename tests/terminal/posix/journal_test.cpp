// The recovery journal on the real pelvar in a pseudo-terminal: killed at random moments
// (PELVAR_CHAOS_RUNS runs, a few by default), ended by SIGHUP and SIGTERM, failing to
// save. Each time the next start gives back every change whose screen had finished.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bench/pty_harness.h"
#include "classdb/classdb.h"
#include "support/support.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Drives the real program by keys and keeps a model of the classes it should hold, so that the
// CLASS25 it finally saves can be compared with the model. Add, Delete and ChangeGrade each pair
// the keys of a change with the model after it, and PtySession sends them and waits for each
// screen. The tests then end the program in some way, start it again through RestartAndSave with
// the same folders, and read the file back. Without PELVAR_BIN_DIR the path is empty and the tests
// are skipped.
std::string Pelvar() {
  const char* dir = std::getenv("PELVAR_BIN_DIR");
  return dir != nullptr ? std::string(dir) + "/app/pelvar" : std::string();
}

// A class as the test follows it.
struct Class {
  std::string section;
  int number;
  std::string grade;
  friend bool operator==(const Class&, const Class&) = default;
};
using Model = std::vector<Class>;

std::string Describe(const Model& m) {
  std::string s;
  for (const Class& c : m) s += c.section + " " + std::to_string(c.number) + " " + c.grade + "; ";
  return s.empty() ? "(none)" : s;
}

// The classes of the CLASS25 in dir.
Model ReadClass25(const std::string& dir) {
  std::ifstream in(dir + "/CLASS25", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  Model m;
  // A shorter rest at the end is ignored, and a file that cannot be opened gives an empty model.
  for (std::size_t at = 0; at + classdb::kRecordSize <= bytes.size(); at += classdb::kRecordSize) {
    classdb::RecordImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(bytes[at + i]);
    const classdb::ClassRecord r = classdb::ClassRecord::Decode(image);
    if (r.CourseNumber.IsZero()) continue;  // the empty database's placeholder
    // The cast drops decimals, which is enough for the whole course numbers used here.
    m.push_back(Class{r.SectionName.str(), static_cast<int>(r.CourseNumber.ToDouble()), r.Grade.str()});
  }
  return m;
}

// pelvar in a pseudo-terminal of its own, with everything it wrote kept.
class PtySession {
 public:
  PtySession(const std::string& dir, const std::vector<std::string>& env) : p_(Pelvar(), {}, dir, env) {}
  // Sends keys and waits until marker has been written since (the screen that takes
  // the next keys), or, without a marker, until the program has gone quiet.
  bool Step(const std::string& keys, const std::string& marker) {
    p_.Send(keys);
    return Await(marker);
  }
  bool Await(const std::string& marker) {
    if (marker.empty()) {
      out_ += p_.ReadUntilQuiet(150ms, 5s);
      return true;
    }
    const auto got = p_.ReadUntil(marker, 10s);
    // When the marker does not come, what was read is not added to out_, so the output in a
    // failure message ends with the step before.
    if (!got) return false;
    out_ += *got;
    out_ += p_.ReadUntilQuiet(20ms, 1s);  // the rest of the frame
    return true;
  }
  // Everything still to be read, once the program has ended.
  void Drain() { out_ += p_.ReadFor(100ms); }
  const std::string& Output() const { return out_; }
  bench::PtyProcess& Process() { return p_; }

 private:
  bench::PtyProcess p_;
  std::string out_;
};

// One step of an operation: keys, and what shows once they have been taken.
struct Step {
  std::string keys;
  std::string marker;
};
// A change made through the screens, as keys and as its effect on the model. The place where it
// counts as complete is kept apart from the last step, because a screen may follow that only waits
// for a key.
struct Operation {
  std::vector<Step> steps;
  std::string done;  // what the screen shows once the change is complete,
  std::size_t done_step = 0;  // after the keys of this step
  Model after;
};

constexpr const char* kMainMenu = "Main Menu";

Operation Add(Model m, const std::string& section, int number, const std::string& grade) {
  Operation op;
  // The second step fills the whole form at once: one class, semester, section, number, teacher,
  // credits, grade and course name. No Enter follows the credits, as the grade comes directly
  // after the 3.
  op.steps = {{"U", "How many classes for this Semester:"},
              {"1\rFall 1989\r" + section + "\r" + std::to_string(number) + "\rSmith\r3" + grade + "\rCourse\r",
               kMainMenu}};
  op.done = kMainMenu;
  // The main menu was also on the screen before the operation, so only its return after the form's
  // keys shows that the class was added.
  op.done_step = 1;
  // Grades are typed in lower case and expected back in capitals: "b+" is compared as "B+".
  std::string upper = grade;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The new class is expected at the end of the file, and the comparison of models depends on the
  // order.
  m.push_back(Class{section, number, upper});
  op.after = std::move(m);
  return op;
}

Operation Delete(Model m, std::size_t at) {
  Operation op;
  const Class c = m[at];
  op.steps = {{"D", "to Delete or <Esc>"},
              {"d", "Enter the Course Number that you Wish to Delete:"},
              {std::to_string(c.number) + "\r" + c.section + "\r", "Deleted..........Press Any Key"},
              {"k", kMainMenu}};
  op.done = "Deleted..........Press Any Key";
  // The deletion is complete with the message of step 2. The last key only leaves that message, so
  // a kill during step 3 must still find the class gone.
  op.done_step = 2;
  m.erase(m.begin() + static_cast<std::ptrdiff_t>(at));
  op.after = std::move(m);
  return op;
}

Operation ChangeGrade(Model m, std::size_t at, const std::string& grade) {
  Operation op;
  // This refers into m, so the new grade set below reaches op.after when m is moved there.
  Class& c = m[at];
  op.steps = {{"C", "Class Name"},
              {"g", "Please enter the Course Number (or <Esc>):"},
              {std::to_string(c.number) + "\r" + c.section + "\r" + grade + "\r", "Change the Grade for a Course."},
              {"q", kMainMenu}};
  op.done = "Change the Grade for a Course.";
  // Step 2 enters the course and the grade, and the menu line that comes back afterwards marks the
  // change as complete.
  op.done_step = 2;
  c.grade = grade;
  for (char& ch : c.grade) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  op.after = std::move(m);
  return op;
}

// A session of operations on the three classes of the starting CLASS25, all on the first
// listing page.
std::vector<Operation> Script(std::mt19937& rng, const Model& start, int count) {
  std::vector<Operation> ops;
  Model m = start;
  static const char* kSections[] = {"MAT", "ENG", "ART"};
  static const char* kGrades[] = {"a", "b+", "c-", "d"};
  for (int i = 0; i < count; ++i) {
    const std::size_t kind = rng() % 3;
    // Starting from three classes, the model stays between one and nine: with one left the next
    // operation must be an add, and at nine a draw for an add becomes a grade change.
    if ((kind == 0 && m.size() < 9) || m.size() < 2) {
      // Numbers from 200 up differ from the starting 101 to 103 and from each other, so a number
      // names one class only.
      ops.push_back(Add(m, kSections[rng() % 3], 200 + i, kGrades[rng() % 4]));
    } else if (kind == 1) {
      ops.push_back(Delete(m, rng() % m.size()));
    } else {
      ops.push_back(ChangeGrade(m, rng() % m.size(), kGrades[rng() % 4]));
    }
    // Each operation is built on the result of the one before, so the script holds only when it is
    // played in order.
    m = ops.back().after;
  }
  return ops;
}

class JournalOnTheRealProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Pelvar().empty()) GTEST_SKIP() << "PELVAR_BIN_DIR is not set";
    // The three classes written here are those of kStart, which the models begin with.
    bench::WriteClassDatabase(dir_.path().string(), 3);
  }
  // The journals go to a temporary folder of their own, so a test sees no others and leaves none
  // in the user's state folder.
  std::vector<std::string> Env() const { return {"XDG_STATE_HOME=" + state_.path().string()}; }
  std::string Dir() const { return dir_.path().string(); }
  std::vector<fs::path> Journals() const {
    std::vector<fs::path> found;
    // The folder may not exist yet, and iterating over a missing one would throw.
    if (fs::exists(state_.path() / "pelvar")) {
      for (const auto& e : fs::directory_iterator(state_.path() / "pelvar")) found.push_back(e.path());
    }
    return found;
  }
  // Starts pelvar again: answers Y when it offers changes back, then saves. What it
  // showed first.
  std::string RestartAndSave() {
    PtySession again(Dir(), Env());
    std::string first;
    // The program may fall quiet before its first screen is complete, so this looks again until
    // either the question or the main menu has appeared.
    for (int i = 0; i < 200; ++i) {
      again.Await("");
      if (again.Output().find("Restore them (Y/N)") != std::string::npos ||
          again.Output().find(kMainMenu) != std::string::npos) {
        break;
      }
    }
    // This is copied before the answer is sent, so it holds the offer and not the screens after
    // it.
    first = again.Output();
    if (first.find("Restore them (Y/N)") != std::string::npos) {
      EXPECT_TRUE(again.Step("y", kMainMenu));
    }
    // The save also ends the program, so after Wait the file can be read.
    again.Process().Send("S");
    again.Process().Wait();
    return first;
  }

  testsupport::ScenarioDir dir_;
  testsupport::ScenarioDir state_;
};

// This must agree with what bench::WriteClassDatabase writes for three classes, in the same order.
const Model kStart{{"ENG", 101, "A-"}, {"ENG", 102, "A-"}, {"ENG", 103, "A-"}};

TEST_F(JournalOnTheRealProgram, KilledAtRandomMomentsLosesNoFinishedChange) {
  const char* runs_text = std::getenv("PELVAR_CHAOS_RUNS");
  // Text that is not a number gives 0 from atoi, and then no run takes place.
  const int runs = runs_text != nullptr ? std::atoi(runs_text) : 3;
  int ahead = 0;
  for (int run = 0; run < runs; ++run) {
    // The seed depends only on the run's number, so a run draws the same operations, the same step
    // and the same delay each time: run 0 uses 17 and run 1 uses 7936. The exact moment of the
    // kill still varies with the machine.
    std::mt19937 rng(static_cast<unsigned>(run) * 7919u + 17u);
    bench::WriteClassDatabase(Dir(), 3);
    for (const fs::path& j : Journals()) fs::remove(j);
    const std::vector<Operation> ops = Script(rng, kStart, 6);
    // The run plays operations 0 to k - 1 in full, then the steps before s of operation k, and
    // kills the program up to 20 ms after the keys of step s.
    const std::size_t k = rng() % ops.size();
    const std::size_t s = rng() % ops[k].steps.size();
    const auto delay = std::chrono::microseconds(static_cast<long>(rng() % 20000));
    SCOPED_TRACE("run " + std::to_string(run) + ": killed in operation " + std::to_string(k) + ", step " +
                 std::to_string(s) + ", " + std::to_string(delay.count()) + " us after its keys");

    PtySession session(Dir(), Env());
    ASSERT_TRUE(session.Await(kMainMenu));
    for (std::size_t i = 0; i < k; ++i) {
      for (const Step& step : ops[i].steps) ASSERT_TRUE(session.Step(step.keys, step.marker)) << session.Output();
    }
    // For a deletion, whose done_step is 2, a kill in step 3 sets this inside the loop and a kill
    // in step 2 sets it after the loop. In steps 0 and 1 it stays npos, and the change cannot
    // count as done.
    std::size_t from = std::string::npos;  // where the output after the change's keys begins
    for (std::size_t i = 0; i < s; ++i) {
      if (i == ops[k].done_step) from = session.Output().size();
      ASSERT_TRUE(session.Step(ops[k].steps[i].keys, ops[k].steps[i].marker)) << session.Output().substr(session.Output().size() > 600 ? session.Output().size() - 600 : 0);
    }
    if (s == ops[k].done_step) from = session.Output().size();
    // The keys are sent without waiting for their marker, so that the kill can fall anywhere in
    // their handling.
    session.Process().Send(ops[k].steps[s].keys);
    std::this_thread::sleep_for(delay);
    kill(session.Process().Pid(), SIGKILL);
    session.Process().Wait();
    // What the program wrote before it died may still be unread, and a finished screen in it must
    // count.
    session.Drain();
    const bool done = from != std::string::npos && session.Output().find(ops[k].done, from) != std::string::npos;

    RestartAndSave();
    const Model before = k == 0 ? kStart : ops[k - 1].after;
    const Model got = ReadClass25(Dir());
    if (done) {
      EXPECT_EQ(got, ops[k].after) << "got " << Describe(got) << "\nwanted " << Describe(ops[k].after);
    } else if (got == ops[k].after && got != before) {
      ++ahead;  // killed between the journal's write and the screen that shows it
    } else {
      EXPECT_EQ(got, before) << "got " << Describe(got) << "\nwanted " << Describe(before);
    }
    // Once the restarted program has saved, the journal has served its purpose and must be gone.
    for (const fs::path& left : Journals()) ADD_FAILURE() << "left after the save: " << left;
  }
  std::printf("chaos: %d runs, %d killed between a change's journal entry and its screen\n", runs, ahead);
}

TEST_F(JournalOnTheRealProgram, HangupAndTerminationKeepTheJournalAndPutTheTerminalBack) {
  struct Row {
    const char* name;
    int sig;
    bool close_terminal;
  };
  // In the last row no signal is sent by the test: closing the terminal's other end is what brings
  // the SIGHUP.
  for (const Row& row : {Row{"SIGTERM", SIGTERM, false}, Row{"SIGHUP", SIGHUP, false},
                         Row{"a closed terminal", SIGHUP, true}}) {
    SCOPED_TRACE(row.name);
    bench::WriteClassDatabase(Dir(), 3);
    PtySession session(Dir(), Env());
    ASSERT_TRUE(session.Await(kMainMenu));
    const Operation add = Add(kStart, "MAT", 300, "b");
    for (const Step& step : add.steps) ASSERT_TRUE(session.Step(step.keys, step.marker));
    if (row.close_terminal) {
      session.Process().Hangup();
    } else {
      kill(session.Process().Pid(), row.sig);
    }
    const int status = session.Process().Wait();
    // The program must still die of the signal after its clean-up, so that its parent sees the
    // real cause and not a normal exit.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), row.sig);
    // With the terminal closed there is nowhere left to read the last messages from, so only the
    // restart below is checked.
    if (!row.close_terminal) {
      session.Drain();
      // This sequence leaves the alternate screen, which gives the user's earlier screen back.
      EXPECT_NE(session.Output().find("\x1b[?1049l"), std::string::npos) << "the terminal put back";
      EXPECT_NE(session.Output().find("the unsaved changes are kept in " + Journals().at(0).string() +
                                      " and offered at the next start"),
                std::string::npos);
    }
    const std::string offered = RestartAndSave();
    EXPECT_NE(offered.find("1 class added, 0 changed, 0 deleted"), std::string::npos);
    EXPECT_EQ(ReadClass25(Dir()), add.after);
  }
}

TEST_F(JournalOnTheRealProgram, AFailedSaveKeepsTheJournalForTheNextStart) {
  const auto original = fs::path(Dir()) / "CLASS25";
  // The bytes are read before the session starts, so that the same file can be put back for the
  // restart.
  const std::string saved_bytes = [&] {
    std::ifstream in(original, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }();
  PtySession session(Dir(), Env());
  ASSERT_TRUE(session.Await(kMainMenu));
  const Operation add = Add(kStart, "MAT", 300, "b");
  for (const Step& step : add.steps) ASSERT_TRUE(session.Step(step.keys, step.marker));
  // Something else puts a folder where CLASS25 was: the save cannot rename its file there.
  fs::remove(original);
  fs::create_directory(original);
  session.Process().Send("S");
  const int status = session.Process().Wait();
  session.Drain();
  // A failed save ends in an ordinary exit with an error status, not in a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  const auto journals = Journals();
  ASSERT_EQ(journals.size(), 1u);
  EXPECT_NE(session.Output().find("Disk Error has occurred!!!"), std::string::npos);
  EXPECT_NE(session.Output().find("; the unsaved changes are kept in " + journals[0].string() +
                                  " and offered at the next start"),
            std::string::npos)
      << session.Output();

  fs::remove(original);
  // The stream is a temporary and is closed at the end of the statement, so the file is complete
  // before the program starts again.
  std::ofstream(original, std::ios::binary) << saved_bytes;
  const std::string offered = RestartAndSave();
  EXPECT_NE(offered.find("1 class added, 0 changed, 0 deleted"), std::string::npos);
  // The file is a new one with the old contents, and that must not be taken for a change made by
  // someone else.
  EXPECT_EQ(offered.find("CLASS25 was changed"), std::string::npos);
  EXPECT_EQ(ReadClass25(Dir()), add.after);
}

TEST_F(JournalOnTheRealProgram, AStateFolderThatCannotBeWrittenIsSaidAndTheSessionGoesOn) {
  // /dev/null is not a folder, so nothing can be created below it, whatever rights the user has.
  PtySession session(Dir(), {"XDG_STATE_HOME=/dev/null"});
  ASSERT_TRUE(session.Await(kMainMenu));
  EXPECT_NE(session.Output().find("Unsaved work cannot be protected: no recovery journal can be written."),
            std::string::npos);
  const Operation add = Add(kStart, "MAT", 300, "b");
  for (const Step& step : add.steps) ASSERT_TRUE(session.Step(step.keys, step.marker));
  session.Process().Send("S");
  const int status = session.Process().Wait();
  session.Drain();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The warning is repeated in what the program writes up to its end, with the path and the
  // system's reason, though the save worked and the status is 0.
  EXPECT_NE(session.Output().find("pelvar: unsaved work was not protected: no recovery journal can be written in "
                                  "/dev/null/pelvar: Not a directory"),
            std::string::npos);
  EXPECT_EQ(ReadClass25(Dir()), add.after);
}

}  // namespace
