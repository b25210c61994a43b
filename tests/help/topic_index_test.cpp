// The topic index on the pick list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help/help.h"
#include "help_rig.h"

namespace {

using console::KeyCode;
using console::ScriptStep;
namespace keys = console::keys;
using helptest::Rig;

// Drives the topic index with scripted keys and checks the topic number it returns, what it draws,
// and that the screen comes back. PickHelpTopic returns the number of the topic under the bar on
// Enter and 0 on Esc or when it cannot open. The first test follows the result through a table of
// key sequences, the second compares the frame recorded at each key read, and the third makes the
// call fail before any key is read.
constexpr KeyCode kCtrlM{0x320D};

TEST(PickHelpTopic, KeyTableOnTheElevenTopics) {
  struct Case {
    const char* name;
    std::vector<ScriptStep> keys;
    std::uint16_t topic;
  };
  // The bar starts on topic 1, so nine Downs reach topic 10. Page Down goes to the last topic
  // first and wraps to topic 1 only when pressed there; Page Up does the same the other way.
  const Case cases[] = {
      {"opens on topic 1", {keys::kEnter}, 1},
      {"Enter on Converting", {keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown,
                               keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kEnter}, 10},
      {"Esc gives 0 wherever the bar is", {keys::kDown, keys::kDown, keys::kEsc}, 0},
      {"Ctrl-M counts as Enter", {keys::kDown, kCtrlM}, 2},
      {"Up on the first wraps to the last", {keys::kUp, keys::kEnter}, 11},
      {"Down on the last wraps to the first", {keys::kEnd, keys::kDown, keys::kEnter}, 1},
      {"Left is Up", {keys::kLeft, keys::kEnter}, 11},
      {"Right is Down", {keys::kRight, keys::kEnter}, 2},
      {"Right on the last", {keys::kEnd, keys::kRight, keys::kEnter}, 1},
      {"Page Down to the last", {keys::kPageDown, keys::kEnter}, 11},
      {"Page Down on the last", {keys::kPageDown, keys::kPageDown, keys::kEnter}, 1},
      {"Page Up on the first", {keys::kPageUp, keys::kEnter}, 11},
      {"Page Up to the first", {keys::kDown, keys::kDown, keys::kPageUp, keys::kEnter}, 1},
      {"Home and End", {keys::kEnd, keys::kHome, keys::kEnter}, 1},
      {"letters do not select", {std::string("cV"), keys::kEnter}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh rig for each case, so that no keys or bar position carry over.
    Rig rig;
    rig.Type(c.keys);
    EXPECT_EQ(help::PickHelpTopic(rig.help, 50, 2, 14, 1), c.topic);
    // An index that closed too early, on a letter for instance, would leave keys in the script
    // even if the number happened to match.
    EXPECT_TRUE(rig.backend.Script().Empty());
  }
}

TEST(PickHelpTopic, DrawsTheIndexAndPutsTheScreenBack) {
  Rig rig;
  rig.Scribble();
  rig.con.MoveCursorAbs(7, 7);
  const console::Screen before = rig.con.GetScreen();
  const console::CursorState cursor = rig.con.Cursor();
  // Two keys give two frames: the bar on topic 1, then on topic 2 once Down has acted.
  rig.Type({keys::kDown, keys::kEsc});
  EXPECT_EQ(help::PickHelpTopic(rig.help, 50, 2, 14, 1), 0);

  const auto& f = rig.backend.Frames();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_NE(f[0].Row(2).find(" Topics "), std::string::npos);
  // The longest title with a blank on each side is 29 characters and fills columns 51 to 79
  // exactly, between frame columns 50 and 80. Shorter titles are padded to that width.
  EXPECT_EQ(f[0].Chars(3, 51, 29), " Moving Around the Main Menu ");
  EXPECT_EQ(f[0].Chars(4, 51, 29), std::string(" Update Function") + std::string(13, ' '));
  // Topic n stands on row n + 2, so the eleventh is on row 13 and the bottom frame on row 14.
  EXPECT_EQ(f[0].Chars(13, 51, 29), std::string(" Registering") + std::string(17, ' '));
  EXPECT_EQ(f[0].Chars(14, 50, 1), "\xD4") << "no taller than the eleven topics";
  EXPECT_EQ(f[0].Chars(2, 80, 1), "\xB8") << "right edge at column 80";
  // The row under the frame must still show the scribbled pattern.
  EXPECT_EQ(f[0].At(15, 50), before.At(15, 50));
  EXPECT_EQ(f[0].Attr(3, 51), 0x1F);
  // The bar runs the full inner width, so its last cell is checked as well as its first.
  EXPECT_EQ(f[0].Attr(3, 79), 0x1F);
  EXPECT_EQ(f[0].Attr(4, 51), 0x30);
  EXPECT_EQ(f[1].Attr(3, 51), 0x30) << "the bar moved off";
  EXPECT_EQ(f[1].Attr(4, 51), 0x1F);
  EXPECT_FALSE(rig.backend.SnapshotCursor().Visible());

  EXPECT_EQ(rig.con.GetScreen(), before);
  EXPECT_EQ(rig.con.Cursor(), cursor);
  EXPECT_TRUE(rig.windows.WindowStack.empty());
}

TEST(PickHelpTopic, GivesNothingWithoutHelpOrMemory) {
  Rig rig;
  // Memory still works at this point, so the null record alone must be the reason for the 0.
  EXPECT_EQ(help::PickHelpTopic(rig.con, rig.windows, rig.help.pick_list, nullptr, 50, 2, 14, 1), 0);
  const std::size_t memory = rig.con.Memory().InUse();
  rig.con.Memory().FailFrom(1);
  EXPECT_EQ(help::PickHelpTopic(rig.help, 50, 2, 14, 1), 0);
  EXPECT_EQ(rig.con.Memory().InUse(), memory);
  // Covers both calls above, since they share the rig.
  EXPECT_TRUE(rig.backend.Frames().empty()) << "no key was read";
}

}  // namespace
