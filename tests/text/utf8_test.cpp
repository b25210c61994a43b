// The UTF-8 codec: what it reads at the start of some bytes, and what it writes.
#include <gtest/gtest.h>

#include <string>

#include "text/text.h"

namespace text {
namespace {

using Status = Utf8Char::Status;

// Malformed input drops the longest start that could have begun a character, so
// the byte that broke it is read again as the start of the next one.
TEST(Utf8, DecodesTheFirstCharacter) {
  const struct {
    const char* name;
    std::string bytes;
    Utf8Char want;
  } cases[] = {
      {"ASCII", "ab", {Status::Ok, U'a', 1}},
      {"NUL", std::string(1, '\0'), {Status::Ok, 0, 1}},
      {"two bytes", "\xC3\xA9x", {Status::Ok, U'\u00E9', 2}},
      {"the first two bytes", "\xC2\x80", {Status::Ok, 0x80, 2}},
      {"three bytes", "\xE2\x95\x94", {Status::Ok, U'\u2554', 3}},
      {"just below the surrogates", "\xED\x9F\xBF", {Status::Ok, 0xD7FF, 3}},
      {"four bytes", "\xF0\x9F\x98\x80", {Status::Ok, U'\U0001F600', 4}},
      {"the last code point", "\xF4\x8F\xBF\xBF", {Status::Ok, 0x10FFFF, 4}},
      {"a stray continuation", "\x80" "a", {Status::Malformed, 0, 1}},
      {"an overlong lead", "\xC0\xAF", {Status::Malformed, 0, 1}},
      {"a lead past U+10FFFF", "\xF5\x80\x80\x80", {Status::Malformed, 0, 1}},
      {"a lead without its continuation", "\xC3" "a", {Status::Malformed, 0, 1}},
      {"overlong three bytes", "\xE0\x80\xAF", {Status::Malformed, 0, 1}},
      {"a surrogate", "\xED\xA0\x80", {Status::Malformed, 0, 1}},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", {Status::Malformed, 0, 1}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {Status::Malformed, 0, 1}},
      {"broken in the third byte", "\xE2\x94" "a", {Status::Malformed, 0, 2}},
      {"broken in the fourth byte", "\xF0\x9F\x98" "a", {Status::Malformed, 0, 3}},
      {"nothing", "", {Status::Incomplete, 0, 0}},
      {"a lead alone", "\xE2", {Status::Incomplete, 0, 1}},
      {"cut short", "\xF0\x9F\x98", {Status::Incomplete, 0, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Utf8Char got = DecodeUtf8(c.bytes);
    EXPECT_EQ(got.status, c.want.status);
    EXPECT_EQ(got.code_point, c.want.code_point);
    EXPECT_EQ(got.length, c.want.length);
  }
}

// Every code point that UTF-8 can carry comes back from its bytes.
TEST(Utf8, EncodesWhatItDecodes) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string bytes = CodePointToUtf8(cp);
    const Utf8Char back = DecodeUtf8(bytes);
    ASSERT_EQ(back.status, Status::Ok) << static_cast<unsigned>(cp);
    ASSERT_EQ(back.code_point, cp);
    ASSERT_EQ(back.length, bytes.size());
  }
  EXPECT_EQ(CodePointToUtf8(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

// What reaches a terminal from outside: every control character and every byte that
// is no UTF-8 shown escaped, all other text as it is.
TEST(Utf8, EscapeControlsForTheTerminal) {
  const struct {
    const char* name;
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain text and backslashes", "Gr\xC3\xBC\xC3\x9F" "e \\x1b", "Gr\xC3\xBC\xC3\x9F" "e \\x1b"},
      {"C0 controls", std::string("\x1B]2;x\x07\n\0", 8), "\\u001B]2;x\\u0007\\u000A\\u0000"},
      {"DEL", "a\x7F", "a\\u007F"},
      {"C1 in UTF-8", "\xC2\x80\xC2\x9B\xC2\x9F\xC2\xA0", "\\u0080\\u009B\\u009F\xC2\xA0"},
      {"C1 as bytes and other bytes that are no UTF-8", "\x9B\xFF\xC3", "\\x9B\\xFF\\xC3"},
      {"a broken character", "\xE2\x94" "a", "\\xE2\\x94a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeControls(c.bytes), c.shown);
  }
}

}  // namespace
}  // namespace text
