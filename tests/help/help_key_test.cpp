// The F1 key in front of the keyboard service.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "help/help.h"
#include "help_rig.h"
#include "ui/entry.h"

namespace {

using console::KeyCode;
using console::ScriptStep;
namespace keys = console::keys;
using helptest::Rig;

// A rig with the help key installed, as start-up does it.
struct KeyRig : Rig {
  // Puts the F1 hook in front of the rig's keyboard service, using the help record that the base
  // rig has already opened. The tests then type a script, read keys through the console and look
  // at the frames it presented.
  KeyRig() { help::InstallHelpKey(help, Record(), keys::kF1, steps); }
  dos::ExitSteps steps;
};

// Looks only at the cell in row 3, column 41, the window's upper left corner, for the frame
// character and colour that help has there.
bool HelpShown(const console::Screen& s) { return s.At(3, 41).ch == 0xD5 && s.Attr(3, 41) == 0x71; }

// How many times a help window came up over the frames presented.
int Showings(const std::vector<console::Screen>& frames) {
  int n = 0;
  bool was = false;
  for (const console::Screen& s : frames) {
    const bool is = HelpShown(s);
    // Counts changes from not shown to shown, so help that stays up over several frames is one
    // showing: off, on, on, off, on gives 2.
    if (is && !was) ++n;
    was = is;
  }
  return n;
}

TEST(HelpKey, ReadsThroughTheHook) {
  struct Case {
    const char* name;
    std::uint16_t topic;
    bool return_after_help;
    std::vector<ScriptStep> keys;
    KeyCode result;
    int showings;
  };
  const KeyCode x = console::CharKey('x');
  // Without return_after_help the hook goes on reading after help until another key comes, and
  // that key is the result. With it the waiting read ends at once with key word 0, even when there
  // is no topic to show.
  const Case cases[] = {
      {"F1 shows help, then the next key is read", 2, false, {keys::kF1, keys::kEsc, x}, x, 1},
      {"F1 twice shows help twice", 2, false, {keys::kF1, keys::kEsc, keys::kF1, keys::kEsc, x}, x, 2},
      {"F1 inside help is ignored", 2, false, {keys::kF1, keys::kF1, keys::kEsc, x}, x, 1},
      {"F1 without a topic is consumed", 0, false, {keys::kF1, x}, x, 0},
      {"after help the waiting read gets key word 0", 1, true, {keys::kF1, keys::kEsc}, keys::kNone, 1},
      {"key word 0 also without a topic", 0, true, {keys::kF1}, keys::kNone, 0},
      {"Shift-F1 is not the hot key", 2, false, {keys::kShiftF1}, keys::kShiftF1, 0},
      {"Ctrl-F1 is not the hot key", 2, false, {keys::kCtrlF1}, keys::kCtrlF1, 0},
      {"Alt-F1 is not the hot key", 1, true, {keys::kAltF1}, keys::kAltF1, 0},
      {"other keys pass unchanged", 2, false, {keys::kEsc}, keys::kEsc, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyRig rig;
    rig.help.CurrentHelpTopic = c.topic;
    rig.help.ReturnAfterHelp = c.return_after_help;
    rig.Type(c.keys);
    EXPECT_EQ(rig.con.ReadKeyCode(), c.result);
    // No scripted key may be left over, which proves that help took its own keys, the second F1
    // among them.
    EXPECT_TRUE(rig.backend.Script().Empty());
    EXPECT_EQ(Showings(rig.backend.Frames()), c.showings);
    EXPECT_FALSE(rig.help.HelpKeyBusy);
    EXPECT_TRUE(rig.windows.WindowStack.empty());
  }
}

TEST(HelpKey, F1InsideHelpChangesNothingOnScreen) {
  KeyRig rig;
  rig.help.CurrentHelpTopic = 6;
  rig.Type({keys::kF1, keys::kF1, keys::kEsc, console::CharKey('x')});
  rig.con.ReadKeyCode();
  const auto& f = rig.backend.Frames();
  // One frame for each of the four keys: the plain screen, help, help after the second F1, and the
  // screen after Esc.
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[2], f[1]);
}

TEST(HelpKey, MainMenuReadSeesCharacterThree) {
  KeyRig rig;
  rig.help.CurrentHelpTopic = 1;
  rig.help.ReturnAfterHelp = true;
  rig.Type({keys::kF1, keys::kEsc});
  // The key word 0 that ends the read after help reaches a caller of ReadKeyChar as character 3.
  EXPECT_EQ(rig.con.ReadKeyChar(), 3);
}

TEST(HelpKey, ScreenAndCursorAreAsBeforeAfterHelp) {
  KeyRig rig;
  rig.Scribble();
  rig.con.SetActiveWindow(2, 2, 40, 12);
  rig.con.SetTextAttr(0x1E);
  rig.con.MoveCursorAbs(21, 33);
  rig.con.FullBlockCursor();
  // Taken after the window, colour and cursor have been set to values of the test's own, so that
  // help has something to put back. Topic 3 has two pages, so PageDown makes help draw again
  // before it closes.
  const console::Screen before = rig.con.GetScreen();
  const console::CursorState cursor = rig.con.Cursor();
  const console::Rect window = rig.con.ActiveWindow();
  rig.help.CurrentHelpTopic = 3;
  rig.Type({keys::kF1, keys::kPageDown, keys::kEsc, console::CharKey('x')});
  EXPECT_EQ(rig.con.ReadKeyCode(), console::CharKey('x'));
  EXPECT_EQ(rig.con.GetScreen(), before);
  EXPECT_EQ(rig.backend.Frames().back(), before) << "as presented to the read after help";
  EXPECT_EQ(rig.con.Cursor(), cursor);
  // The cursor is checked in the backend as well as in the console, since the two could differ
  // after help.
  EXPECT_EQ(rig.backend.SnapshotCursor(), cursor);
  EXPECT_EQ(rig.con.ActiveWindow(), window);
  EXPECT_EQ(rig.con.TextAttr(), 0x1E);
}

TEST(HelpKey, F1AtAnEntryFieldGivesTheFieldTheNextKey) {
  KeyRig rig;
  ui::Entry entry{rig.con, {}, {}};
  ui::InitEntry(entry);
  rig.help.CurrentHelpTopic = 2;
  // Ctrl-P would enter the next key literally, so F1 reaching the field would show.
  rig.Type({std::string("ab"), keys::kF1, keys::kEsc, std::string("c"), console::CharKey(16),
            keys::kF1, keys::kEsc, std::string("d\r")});
  std::string text;
  // Starts at 9 so that the 0 expected below can only come from EditLine.
  std::uint8_t aborted = 9;
  ui::EditLine(entry, "Name: ", 5, 10, 10, 0x1A, 0x0E, 0x4F, aborted, text);
  // Neither F1 reached the field: the second came right after Ctrl-P, and the next key to be taken
  // literally was still the d.
  EXPECT_EQ(text, "abcd");
  EXPECT_EQ(aborted, 0);
  EXPECT_EQ(Showings(rig.backend.Frames()), 2);
  EXPECT_TRUE(rig.backend.Script().Empty());
}

TEST(HelpKey, F1InsideTheTopicIndexShowsTopicOneOnTop) {
  KeyRig rig;
  rig.help.CurrentHelpTopic = 1;
  rig.Type({keys::kDown, keys::kF1, keys::kEsc, keys::kDown, keys::kEnter});
  // Starts on topic 1; the two Down keys, one before and one after help, lead to topic 3. The
  // index thus keeps its place while help is open above it.
  EXPECT_EQ(help::PickHelpTopic(rig.help, 50, 2, 14, 1), 3);
  const auto& f = rig.backend.Frames();
  ASSERT_EQ(f.size(), 5u);
  EXPECT_TRUE(HelpShown(f[2]));
  EXPECT_NE(f[2].Row(3).find(" Moving Around the Main Menu "), std::string::npos);
  EXPECT_EQ(f[3], f[1]) << "the index comes back as it was";
}

// ---------------------------------------------------------------- install and remove

TEST(HelpKey, InstallsOnlyWithRoomForItsStack) {
  Rig rig;
  dos::ExitSteps steps;
  // Leaves room for one byte less than the hook's stack, so the installation has to give up.
  rig.con.Memory().SetLimit(rig.con.Memory().InUse() + help::kHelpKeyStackSize - 1);
  help::InstallHelpKey(rig.help, rig.Record(), keys::kF1, steps);
  EXPECT_FALSE(rig.help.HelpKeyInstalled);
  // A failed installation registers no exit step either, so there is nothing to undo later.
  EXPECT_EQ(steps.Count(), 0u);
  rig.help.CurrentHelpTopic = 2;
  rig.Type({keys::kF1});
  EXPECT_EQ(rig.con.ReadKeyCode(), keys::kF1) << "an ordinary key";
}

TEST(HelpKey, SecondInstallOnlyChangesTheKeyAndRecord) {
  KeyRig rig;
  const std::size_t memory = rig.con.Memory().InUse();
  help::InstallHelpKey(rig.help, rig.Record(), keys::kF2, rig.steps);
  // Still one step and the same memory: the second call reuses the hook that is in place, and F1
  // becomes an ordinary key again.
  EXPECT_EQ(rig.steps.Count(), 1u);
  EXPECT_EQ(rig.con.Memory().InUse(), memory);
  rig.help.CurrentHelpTopic = 2;
  rig.Type({keys::kF1, keys::kF2, keys::kEsc, console::CharKey('x')});
  EXPECT_EQ(rig.con.ReadKeyCode(), keys::kF1);
  EXPECT_EQ(rig.con.ReadKeyCode(), console::CharKey('x'));
  EXPECT_EQ(Showings(rig.backend.Frames()), 1);
}

TEST(HelpKey, RemovePutsThePreviousServiceBack) {
  struct Case {
    const char* name;
    bool by_exit_steps;
  };
  for (const Case c : {Case{"RemoveHelpKey", false}, Case{"the exit steps", true}}) {
    SCOPED_TRACE(c.name);
    Rig rig;
    dos::ExitSteps steps;
    // A service of the test's own before the hook: it must be the one in force after.
    int own_reads = 0;
    rig.con.ReplaceKeyboardService([&] {
      ++own_reads;
      // Calls the base service directly; ReadKeyCode would come back into this function without
      // end.
      return rig.con.BaseReadKey();
    });
    const std::size_t memory = rig.con.Memory().InUse();
    help::InstallHelpKey(rig.help, rig.Record(), keys::kF1, steps);
    // Apart from its stack the hook takes no console memory, so removing it must bring the count
    // back to the earlier figure.
    EXPECT_EQ(rig.con.Memory().InUse(), memory + help::kHelpKeyStackSize);
    EXPECT_EQ(steps.Count(), 1u);
    if (c.by_exit_steps) {
      steps.RunAll();
    } else {
      help::RemoveHelpKey(rig.help);
    }
    // By now the hook is gone in both cases, and a further call must change nothing.
    help::RemoveHelpKey(rig.help);  // safe a second time
    EXPECT_FALSE(rig.help.HelpKeyInstalled);
    EXPECT_EQ(steps.Count(), 0u);
    EXPECT_EQ(rig.con.Memory().InUse(), memory);
    // With a topic set, a hook left behind would show help and swallow the F1 that the next read
    // expects.
    rig.help.CurrentHelpTopic = 2;
    rig.Type({keys::kF1});
    EXPECT_EQ(rig.con.ReadKeyCode(), keys::kF1);
    EXPECT_EQ(own_reads, 1);
  }
}

TEST(HelpKey, HelpStateGoingFirstLeavesNoHookBehind) {
  console::HeadlessBackend backend;
  console::Console con(backend);
  ui::Windows windows(con);
  dos::ExitSteps steps;
  {
    // The help state lives only in this inner block, while the console and the exit steps outlive
    // it. Its end must take the hook off and withdraw the exit step, or both would still refer to
    // a state that is gone.
    help::Help state(con, windows);
    ASSERT_EQ(help::OpenHelpData(con, help::BuiltInHelpBlock(), 41, 3, 16, state.HelpHandle), 0);
    help::InstallHelpKey(state, state.HelpHandle.get(), keys::kF1, steps);
  }
  EXPECT_EQ(steps.Count(), 0u);
  // Running the steps now must not touch the destroyed state, and F1 below has to come through as
  // an ordinary key.
  steps.RunAll();
  backend.Script().Add(keys::kF1);
  EXPECT_EQ(con.ReadKeyCode(), keys::kF1);
  EXPECT_EQ(con.Memory().InUse(), 0u);
}

}  // namespace
