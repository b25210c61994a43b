// The main screen and the main menu loop, through the whole program on the headless
// back end.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/app.h"
#include "console/headless.h"
#include "support/support.h"

namespace {

using console::KeyScript;
namespace keys = console::keys;

struct Outcome {
  std::optional<int> code;  // none: still waiting for a key when the script ran out
  console::Screen screen;
  int bells = 0;
  std::string message;
};

Outcome RunPelvar(const testsupport::ScenarioDir& dir, KeyScript script, app::RunOptions options = {}) {
  console::HeadlessBackend backend(std::move(script));
  Outcome out;
  options.final_message = &out.message;
  try {
    out.code = app::RunPelvar(backend, dir.path().string(), options);
  } catch (const console::ScriptExhausted&) {
  }
  out.screen = backend.Snapshot();
  out.bells = backend.Bells();
  return out;
}

TEST(MainScreen, TextsPositionsAndAttributes) {
  testsupport::ScenarioDir dir;
  const Outcome r = RunPelvar(dir, KeyScript{});
  ASSERT_FALSE(r.code.has_value());
  const console::Screen& s = r.screen;
  struct Row {
    const char* name;
    int row, col;
    std::string text;
    std::uint8_t attr;
  };
  const Row rows[] = {
      {"title left", 1, 9, "Main Menu", 0x1B},
      {"title right", 1, 54, "Pelvar Version 2.51", 0x1B},
      {"notice 1", 1, 25, "Your classes and G.P.A.", 0x1F},
      {"notice 2", 2, 27, "Kept by the student", 0x1F},
      {"notice 3", 2, 57, "Free software", 0x1B},
      {"date", 20, 53, "Wednesday  September-06-1989", 0x1A},
      {"notice 4", 23, 59, "Made for any student", 0x1E},
      {"esc hint", 20, 15, "<Esc> Quits", 0x1E},
      {"f1 hint", 21, 1, "<F1> for Help", 0x1D},
      {"index hint", 22, 1, "<Alt-F1> for Help Index", 0x1B},
      {"clock", 18, 65, "09:00:00am", 0x1A},
      {"first item, highlighted", 4, 1, "Update the Database", 0x0A},
      {"help line", 24, 1, "This option allows one to add a number of classes to the Database.", 0x1F},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(s.Text(row.row, row.col, static_cast<int>(row.text.size())), row.text);
    EXPECT_EQ(s.Attr(row.row, row.col), row.attr);
  }
  // The other items show their hot letter in 1Bh on 1Ch.
  EXPECT_EQ(s.Text(6, 1, 4), "View");
  EXPECT_EQ(s.Attr(6, 1), 0x1B);
  EXPECT_EQ(s.Attr(6, 2), 0x1C);
  EXPECT_EQ(s.Attr(8, 9), 0x1B);  // the E of Extended
  // The screen is blue where nothing is written.
  EXPECT_EQ(s.Attr(12, 75), 0x17);
}

TEST(MainScreen, DateLine) {
  struct Case {
    const char* name;
    dos::Date date;
    const char* text;
  };
  const Case cases[] = {
      {"day before the 10th", {1989, 5, 1, 1}, "Monday  May-01-1989"},
      {"longest", {1989, 9, 27, 3}, "Wednesday  September-27-1989"},
      {"today", {2026, 12, 20, 0}, "Sunday  December-20-2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::FormatDateLine(c.date), c.text);
  }
}

TEST(MainMenu, EscAsksAndNoKeepsTheScreenThenSaveEndsWithoutAQuestion) {
  testsupport::ScenarioDir dir;
  Outcome r = RunPelvar(dir, KeyScript{keys::kDown, keys::kEsc});
  EXPECT_EQ(r.screen.Text(24, 1, 24), "  Confirm no Save (Y/N) ");
  EXPECT_EQ(r.screen.Attr(24, 1), 0x1A);
  EXPECT_EQ(r.screen.Attr(24, 75), 0x1A);
  EXPECT_GE(r.bells, 1);

  // No: back to the menu, highlight where it was, screen not cleared; then Save.
  r = RunPelvar(dir, KeyScript{keys::kDown, keys::kEsc, "n"});
  EXPECT_EQ(r.screen.Attr(6, 1), 0x0A) << r.screen.Dump();  // still on the second item
  EXPECT_EQ(r.screen.Text(24, 1, 30), "Here one may view certain aspe");

  r = RunPelvar(dir, KeyScript{keys::kDown, keys::kEsc, "n", "s"});
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(dir.ReadFile("CLASS25")->size(), 107u);  // the placeholder
  // Shutdown leaves a cleared blue screen.
  EXPECT_EQ(r.screen.Text(1, 1, 20), std::string(20, ' '));
  EXPECT_EQ(r.screen.Attr(1, 1), 0x17);
}

TEST(MainMenu, HelpIndexEscShowsNothingAndEnterShowsTheTopic) {
  testsupport::ScenarioDir dir;
  Outcome r = RunPelvar(dir, KeyScript{keys::kAltF1});
  EXPECT_NE(r.screen.Dump().find("Topics"), std::string::npos) << r.screen.Dump();

  r = RunPelvar(dir, KeyScript{keys::kAltF1, keys::kEsc});
  EXPECT_EQ(r.screen.Dump().find("Topics"), std::string::npos) << r.screen.Dump();
  EXPECT_EQ(r.screen.Text(4, 1, 19), "Update the Database");

  r = RunPelvar(dir, KeyScript{keys::kAltF1, keys::kDown, keys::kEnter});
  EXPECT_NE(r.screen.Dump().find("Update Function"), std::string::npos) << r.screen.Dump();

  r = RunPelvar(dir, KeyScript{keys::kAltF1, keys::kDown, keys::kEnter, keys::kEsc, "q", "y"});
  EXPECT_EQ(r.code, 0);
}

TEST(MainMenu, F1ShowsTheMainMenuTopicAndTheMenuGoesOn) {
  testsupport::ScenarioDir dir;
  Outcome r = RunPelvar(dir, KeyScript{keys::kF1});
  EXPECT_NE(r.screen.Dump().find("Moving Around the Main Menu"), std::string::npos) << r.screen.Dump();
  r = RunPelvar(dir, KeyScript{keys::kF1, keys::kEsc, keys::kDown});
  EXPECT_EQ(r.screen.Dump().find("Moving Around the Main Menu"), std::string::npos);
  EXPECT_EQ(r.screen.Attr(6, 1), 0x0A);  // the Down after help reached the menu
}

// With no memory for the menus, the menu answers at once; the loop must still let the
// user leave instead of spinning.
TEST(MainMenu, AFailedMenuLeadsToTheQuitQuestion) {
  testsupport::ScenarioDir dir;
  app::RunOptions options;
  options.configure_memory = [](console::AllocationGate& gate) { gate.FailFrom(1); };
  Outcome r = RunPelvar(dir, KeyScript{}, options);
  EXPECT_EQ(r.screen.Text(24, 1, 24), "  Confirm no Save (Y/N) ");
  r = RunPelvar(dir, KeyScript{"y"}, options);
  EXPECT_EQ(r.code, 0);
}

// The message stays on the screen; the line left for standard error also names the
// file and the reason.
TEST(DiskErrorEnd, MessageOnTheScreenAndItsCauseInTheLastLine) {
  std::string truncated(107, '\0');
  truncated[103] = 1;  // promises a successor that is not there
  const struct {
    const char* name;
    bool directory;
    int code;
    const char* line;
  } cases[] = {
      {"truncated chain", false, 100, "Disk Error has occurred!!! (CLASS25: Read past the end of the file)"},
      {"directory named CLASS25", true, 5, "Disk Error has occurred!!! (CLASS25: Is a directory)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScenarioDir dir;
    if (c.directory) {
      std::filesystem::create_directory(dir.File("CLASS25"));
    } else {
      dir.WriteFile("CLASS25", truncated);
    }
    const Outcome r = RunPelvar(dir, KeyScript{});
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.screen.Text(12, 25, 26), "Disk Error has occurred!!!");
    EXPECT_EQ(r.message, c.line);
    if (c.directory) {
      EXPECT_TRUE(std::filesystem::is_directory(dir.File("CLASS25")));
    } else {
      EXPECT_EQ(dir.ReadFile("CLASS25")->size(), 107u);  // left as it was
    }
  }
}

// A warning that matters (no lock could be taken) has a screen of its own before the
// main menu, and stays until a key is pressed.
TEST(MainScreen, WarningIsReadBeforeTheMenu) {
  testsupport::ScenarioDir dir;
  app::RunOptions options;
  options.warning = {"First line of it.", "A second, longer line of the warning."};
  const Outcome waiting = RunPelvar(dir, KeyScript{}, options);
  ASSERT_FALSE(waiting.code.has_value());
  EXPECT_EQ(waiting.screen.Text(11, 32, 17), "First line of it.");
  EXPECT_EQ(waiting.screen.Text(12, 22, 37), "A second, longer line of the warning.");
  EXPECT_EQ(waiting.screen.Text(14, 35, 13), "Press Any Key");
  EXPECT_EQ(waiting.screen.Text(4, 1, 19), std::string(19, ' '));
  EXPECT_EQ(waiting.bells, 1);

  const Outcome after = RunPelvar(dir, KeyScript{"x"}, options);
  ASSERT_FALSE(after.code.has_value());
  EXPECT_EQ(after.screen.Text(4, 1, 19), "Update the Database");
  EXPECT_EQ(after.screen.Text(11, 32, 17), std::string(17, ' '));
}

}  // namespace
