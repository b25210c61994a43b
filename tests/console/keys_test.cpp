// The keys characters make, menu key values, key names and the queue of keys.
#include <gtest/gtest.h>

#include <sstream>

#include "console/keys.h"

namespace console {
namespace {

TEST(Keys, CharKeyGivesUsKeyboardScanCodes) {
  struct Case {
    const char* name;
    std::uint8_t ch;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"a", 'a', 0x1E61},          {"A", 'A', 0x1E41},        {"z", 'z', 0x2C7A},
      {"m", 'm', 0x326D},          {"1", '1', 0x0231},        {"0", '0', 0x0B30},
      {"!", '!', 0x0221},          {"space", ' ', 0x3920},    {"/", '/', 0x352F},
      {"?", '?', 0x353F},          {"quote", '"', 0x2822},    {"backslash", '\\', 0x2B5C},
      {"~", '~', 0x297E},          {"Enter", 13, 0x1C0D},     {"Esc", 27, 0x011B},
      {"Backspace", 8, 0x0E08},    {"Tab", 9, 0x0F09},        {"Ctrl-A", 1, 0x1E01},
      {"Ctrl-Y", 25, 0x1519},      {"Ctrl-R", 18, 0x1312},    {"Ctrl-Q", 17, 0x1011},
      {"high byte", 0xE1, 0x00E1}, {"NUL as Ctrl-2", 0, 0x0300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CharKey(c.ch).code, c.code);
  }
  EXPECT_EQ(AltLetterKey('x'), KeyCode{0x2D00});
  EXPECT_EQ(AltLetterKey('X'), KeyCode{0x2D00});
  EXPECT_EQ(AltLetterKey('a'), KeyCode{0x1E00});
  EXPECT_EQ(AltLetterKey('1'), keys::kNone);
  EXPECT_EQ(ToMenuKeyChar(keys::kAltF1), menukeys::kAltF1);
  // Enhanced keys above scan code 7Fh keep bit 7 instead of wrapping onto Enter or Esc.
  EXPECT_EQ(ToMenuKeyChar(KeyCode{0x8D00}), 0x8D);  // Ctrl-Up
  EXPECT_EQ(ToMenuKeyChar(KeyCode{0x9B00}), 0x9B);  // Alt-Left
}

TEST(Keys, PrintNames) {
  struct Case {
    KeyCode key;
    const char* text;
  };
  const Case cases[] = {
      {keys::kF1, "F1"},         {keys::kF10, "F10"},        {keys::kShiftF1, "Shift-F1"},
      {keys::kCtrlF1, "Ctrl-F1"}, {keys::kAltF1, "Alt-F1"},  {keys::kEsc, "Esc"},
      {keys::kEnter, "Enter"},   {keys::kUp, "Up"},          {keys::kPageDown, "PgDn"},
      {keys::kCtrlRight, "Ctrl-Right"}, {keys::kShiftTab, "Shift-Tab"},
      {AltLetterKey('x'), "Alt-X"}, {CharKey('a'), "'a'"},  {CharKey(25), "Ctrl-Y"},
      {KeyCode{0x8500}, "0x8500"}, {KeyCode{0}, "0x0000"},   {KeyCode{0x00E1}, "0x00E1"},
  };
  for (const Case& c : cases) {
    std::ostringstream os;
    os << c.key;
    EXPECT_EQ(os.str(), c.text);
  }
}

// Keys come out in the order they went in, whether the queue empties between them or,
// as in a long paste read slowly, stays full long enough to be compacted.
TEST(Keys, KeyQueueIsFirstInFirstOut) {
  KeyQueue queue;
  std::uint16_t in = 0, out = 0;
  for (int round = 0; round < 3000; ++round) {
    queue.Push(KeyCode{in++});
    queue.Push(KeyCode{in++});
    ASSERT_EQ(queue.Front().code, out);
    queue.Pop();
    ++out;
  }
  while (!queue.Empty()) {
    ASSERT_EQ(queue.Front().code, out++);
    queue.Pop();
  }
  EXPECT_EQ(out, in);
  queue.Push(KeyCode{7});
  queue.Clear();
  EXPECT_TRUE(queue.Empty());
}

}  // namespace
}  // namespace console
