// F1 at every kind of key wait of the program: the help for that screen pops up, and
// after Esc the screen is exactly as it was and the wait goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "classdb/classdb.h"
#include "console/headless.h"
#include "support/support.h"

namespace {

namespace keys = console::keys;
using console::ScriptStep;

// Screen and cursor are kept together because closing the help has to restore both.
struct Shot {
  console::Screen screen;
  console::CursorState cursor;
};

// Runs pelvar on the keys until it waits for one more, and takes the screen then.
Shot RunUntilWaiting(const testsupport::ScenarioDir& dir, const std::vector<ScriptStep>& steps) {
  console::KeyScript script;
  for (const ScriptStep& s : steps) script.Add(s);
  console::HeadlessBackend backend(std::move(script));
  // Running out of keys is the normal end here: the exception is thrown at the next key wait,
  // which leaves the screen of that wait in the backend. A program that quits by itself fails this
  // check.
  EXPECT_THROW(app::RunPelvar(backend, dir.path().string()), console::ScriptExhausted);
  return {backend.Snapshot(), backend.SnapshotCursor()};
}

void WriteThreeClasses(const testsupport::ScenarioDir& dir) {
  std::vector<std::uint8_t> bytes;
  for (int i = 1; i <= 3; ++i) {
    classdb::ClassRecord r;
    r.SectionName = "MAT";
    // The numbers are 101 to 103. The in-place edit case types 101 and mat to reach the first
    // class, so a change here must be carried over to its keys.
    r.CourseNumber = numbers::Real48::Of(100 + i);
    r.Grade = "B";
    r.Credits = 3;
    r.CourseName = "Course " + std::to_string(i);
    r.Semester = "Fall 1989";
    r.ListIndex = static_cast<std::uint32_t>(i);
    // The argument is true for the first two records and false for the third, telling whether
    // another one follows.
    const classdb::RecordImage image = r.Encode(i < 3);
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  dir.WriteFile("CLASS25", bytes);
}

TEST(HelpEverywhere, F1ShowsTheScreensTopicAndEscPutsTheScreenBack) {
  struct Wait {
    const char* name;
    std::vector<ScriptStep> keys;  // to reach the wait
    const char* title;             // the topic F1 shows there
  };
  // Each key list must stop exactly at the wait it names. In the delete case, D opens the listing
  // and d leaves its page prompt for the course number question. The credits case ends after the
  // teacher's name, as the next question takes a single digit.
  const Wait waits[] = {
      {"main menu with its clock", {}, " Moving Around the Main Menu "},
      {"regular listing", {"V"}, " View Regular Function "},
      {"extended listing", {"E"}, " View Extended Function "},
      {"the count field", {"U"}, " Update Function "},
      {"the credits key", {"U", "1\r", "Fall 1990\r", "ENG\r", "205\r", "Jones\r"}, " Update Function "},
      {"the delete page prompt", {"D"}, " Delete a Class "},
      {"the delete course number", {"D", "d"}, " Delete a Class "},
      {"the change menu", {"C"}, " Change information Function "},
      {"an in-place edit", {"C", "g", "101\r", "mat\r"}, " Change information Function "},
      {"the G.P.A. report", {"G"}, " Grade Point Function "},
      {"the quit question", {keys::kEsc}, " Quit Function "},
      {"the topic index", {keys::kAltF1}, " Moving Around the Main Menu "},
      {"a topic shown from the index", {keys::kAltF1, keys::kDown, keys::kEnter}, " Moving Around the Main Menu "},
  };
  for (const Wait& w : waits) {
    SCOPED_TRACE(w.name);
    // Each case gets its own directory, so files left by one case cannot affect the next.
    testsupport::ScenarioDir dir;
    WriteThreeClasses(dir);
    // A run cannot go on after its script has ended, so each of the three shots starts the program
    // again and replays the keys: without help, with F1, and with F1 and Esc.
    const Shot before = RunUntilWaiting(dir, w.keys);

    std::vector<ScriptStep> with_help = w.keys;
    with_help.push_back(keys::kF1);
    const Shot help = RunUntilWaiting(dir, with_help);
    // The corner at row 3, column 41 shows that the help box is open, apart from which topic it
    // holds.
    EXPECT_EQ(help.screen.Text(3, 41, 1), "╒") << help.screen.Dump();
    // The title is looked for anywhere in columns 41 to 80, so its exact place in the box's top
    // line is left open.
    EXPECT_NE(help.screen.Text(3, 41, 40).find(w.title), std::string::npos) << help.screen.Dump();

    with_help.push_back(keys::kEsc);
    const Shot after = RunUntilWaiting(dir, with_help);
    // The whole screen is compared, so a single cell left over from the help box fails the case.
    EXPECT_TRUE(after.screen == before.screen) << "before:\n" << before.screen.Dump() << "after:\n"
                                               << after.screen.Dump();
    EXPECT_EQ(after.cursor, before.cursor);
  }
}

}  // namespace
