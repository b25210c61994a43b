// Keys, code page 437, the screen model, the virtual clock and the test helpers.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "console/backends.h"
#include "console/console.h"
#include "support/support.h"

namespace console {
namespace {

using std::chrono::milliseconds;

// Decodes one UTF-8 sequence that must fill the whole string; -1 when it does not.
long DecodeSingle(std::string_view s) {
  if (s.empty()) return -1;
  const auto b0 = static_cast<unsigned char>(s[0]);
  const std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : 0;
  if (len == 0 || s.size() != len) return -1;
  long cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : (b0 & 0x0F);
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

TEST(Cp437, EveryByteIsOneDistinctGlyph) {
  std::set<long> seen;
  for (int b = 1; b < 256; ++b) {
    const long cp = DecodeSingle(Cp437ToUtf8(static_cast<std::uint8_t>(b)));
    ASSERT_GT(cp, 0) << "byte " << b;
    seen.insert(cp);
  }
  EXPECT_EQ(seen.size(), 255u);
  EXPECT_EQ(Cp437ToUtf8(0), " ");  // NUL shows as a blank

  struct Known {
    std::uint8_t byte;
    const char* glyph;
  };
  const Known known[] = {
      {0x01, "☺"}, {0x10, "►"}, {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"}, {0x80, "Ç"},
      {0x9B, "¢"}, {0xB3, "│"}, {0xC9, "╔"}, {0xCD, "═"}, {0xD5, "╒"}, {0xDB, "█"},
      {0xE1, "ß"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Known& k : known) EXPECT_EQ(Cp437ToUtf8(k.byte), k.glyph) << int{k.byte};
}

// Stored text to UTF-8 and back: every byte survives, and only what the code page
// has comes back.
TEST(Cp437, TextToUtf8AndBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = Cp437TextToUtf8(all);
  EXPECT_EQ(utf8.substr(0, 4), std::string("\0\u263A", 4));  // 00h stays U+0000
  EXPECT_EQ(Utf8TextToCp437(utf8), all);
  EXPECT_EQ(Cp437TextToUtf8("M\x81ller"), "Müller");

  const struct {
    const char* name;
    std::string text;
    const char* problem;  // nullptr: converts
    std::string cp437;
  } cases[] = {
      {"accented letters", "Müller Ça", nullptr, "M\x81ller \x80\x61"},
      {"a line feed", "a\nb", "U+000A is not a code page 437 character", ""},
      {"DEL", "\x7f", "U+007F is not a code page 437 character", ""},
      {"CJK", "中", "U+4E2D is not a code page 437 character", ""},
      {"an emoji (four bytes)", "\xF0\x9F\x98\x80", "U+1F600 is not a code page 437 character", ""},
      {"a lone continuation byte", "a\x80", "not UTF-8 text", ""},
      {"overlong", "\xC0\xAF", "not UTF-8 text", ""},
      {"a surrogate", "\xED\xA0\x80", "not UTF-8 text", ""},
      {"cut short", "\xE2\x94", "not UTF-8 text", ""},
      {"Latin-1, not UTF-8", "M\xFCller", "not UTF-8 text", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    const auto r = Utf8TextToCp437(c.text, &problem);
    if (c.problem == nullptr) {
      EXPECT_EQ(r, c.cp437);
    } else {
      EXPECT_FALSE(r.has_value());
      EXPECT_EQ(problem, c.problem);
    }
  }
  EXPECT_EQ(CodePointToUtf8(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

TEST(Screen, TextDumpAndAttributes) {
  Screen s;
  s.At(1, 1) = Cell{0xC9, 0x1F};
  s.At(1, 2) = Cell{0xCD, 0x1F};
  s.At(3, 5) = Cell{'x', 0x4E};
  s.At(3, 6) = Cell{0, 0x07};  // a NUL is a trailing blank too
  s.At(25, 80) = Cell{0xFF, 0x07};
  EXPECT_EQ(s.Text(1, 1, 3), "╔═ ");
  EXPECT_EQ(s.Chars(1, 1, 2), "\xC9\xCD");
  EXPECT_EQ(s.Chars(1, 79, 5), "  ");  // clipped at the edge
  EXPECT_EQ(s.Row(2), std::string(80, ' '));
  const std::string dump = s.Dump();
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 25);
  EXPECT_EQ(dump.substr(0, dump.find('\n', 10) + 1), "╔═\n\n    x\n");
  EXPECT_EQ(dump.substr(dump.size() - 82), std::string(79, ' ') + "\u00A0\n");
  EXPECT_EQ(s.AttrDump(1).substr(0, 6), "1F1F07");
  EXPECT_EQ(s.AttrDump(3).size(), 160u);
  EXPECT_EQ(s.AttrDump(3).substr(8, 4), "4E07");
}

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

TEST(KeyScript, TextBecomesSingleKeysAndStepsKeepTheirOrder) {
  KeyScript script{"a\r", keys::kF1, Idle{milliseconds{0}}, Idle{milliseconds{20}}};
  script.Add(std::string("Z"));
  ASSERT_EQ(script.Remaining(), 5u);  // the empty idle is no step
  auto& steps = script.Steps();
  EXPECT_EQ(std::get<KeyCode>(steps[0]), CharKey('a'));
  EXPECT_EQ(std::get<KeyCode>(steps[1]), keys::kEnter);
  EXPECT_EQ(std::get<KeyCode>(steps[2]), keys::kF1);
  EXPECT_EQ(std::get<Idle>(steps[3]).duration, milliseconds{20});
  EXPECT_EQ(std::get<KeyCode>(steps[4]), CharKey('Z'));
}

TEST(HeadlessBackend, PresentSleepAndFrames) {
  HeadlessBackend backend;
  Screen s;
  s.At(2, 2).ch = 'q';
  backend.Present(s, CursorState{3, 4, 0x20, 0});
  backend.RecordFrames(true);
  s.At(2, 3).ch = 'r';
  backend.Present(s, CursorState{});
  backend.Sleep(milliseconds{55});
  backend.Sleep(milliseconds{-5});
  EXPECT_EQ(backend.Presents(), 2);
  ASSERT_EQ(backend.Frames().size(), 1u);
  EXPECT_EQ(backend.Frames()[0].Chars(2, 2, 2), "qr");
  EXPECT_EQ(backend.Snapshot(), s);
  EXPECT_EQ(backend.Slept(), milliseconds{55});
  EXPECT_EQ(backend.Clock().Monotonic(), milliseconds{55});
}

TEST(VirtualClock, StartsOnAKnownMorningAndWrapsAtMidnight) {
  VirtualClock clock;
  const dos::Date d = clock.Today();
  EXPECT_EQ(d.year, 1989);
  EXPECT_EQ(d.month, 9);
  EXPECT_EQ(d.day, 6);
  EXPECT_EQ(d.day_of_week, 3);
  auto now = [&clock] {
    const dos::TimeOfDay t = clock.Now();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second, t.hundredths);
    return std::string(buf);
  };
  EXPECT_EQ(now(), "09:00:00.00");
  clock.Advance(milliseconds{61'239});
  EXPECT_EQ(now(), "09:01:01.23");
  clock.SetTime(23, 59, 59, 50);
  EXPECT_EQ(now(), "23:59:59.50");
  EXPECT_EQ(clock.Monotonic(), milliseconds{61'239});  // setting the time leaves it
  clock.Advance(milliseconds{600});
  EXPECT_EQ(now(), "00:00:00.10");
  EXPECT_THROW(clock.SetTime(24, 0, 0), std::invalid_argument);
}

TEST(ScenarioDir, HoldsFilesAndIsRemoved) {
  std::filesystem::path where;
  {
    testsupport::ScenarioDir dir;
    where = dir.path();
    EXPECT_TRUE(std::filesystem::is_directory(where));
    EXPECT_FALSE(dir.Exists("CLASS25"));
    EXPECT_FALSE(dir.ReadFile("CLASS25").has_value());
    const std::vector<std::uint8_t> bytes{0x83, 0x00, 0xFF};
    dir.WriteFile("CLASS25", bytes);
    EXPECT_TRUE(dir.Exists("CLASS25"));
    EXPECT_EQ(dir.ReadFile("CLASS25"), bytes);
    dir.WriteFile("CLASS25", "ab");  // replaces
    EXPECT_EQ(dir.ReadFile("CLASS25"), (std::vector<std::uint8_t>{'a', 'b'}));
    std::filesystem::create_directory(dir.File("sub"));
    dir.WriteFile("sub/x", "1");
    EXPECT_FALSE(dir.ReadFile("sub").has_value());
    testsupport::ScenarioDir other;
    EXPECT_NE(other.path(), where);
  }
  EXPECT_FALSE(std::filesystem::exists(where));
}

}  // namespace
}  // namespace console
