// The code page 437 table and text converted between it and UTF-8.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "text/text.h"

namespace text {
namespace {

TEST(Cp437, EveryByteIsOneDistinctGlyph) {
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 shows as a blank, the glyph of 20h, so it could neither be distinct
  // nor map back to itself.
  for (int b = 1; b < 256; ++b) {
    const std::string_view glyph = Cp437ToUtf8(static_cast<std::uint8_t>(b));
    const Utf8Char one = DecodeUtf8(glyph);
    ASSERT_EQ(one.status, Utf8Char::Status::Ok) << "byte " << b;
    // The decoded length must cover the whole glyph, so a table entry holding two characters fails
    // here.
    ASSERT_EQ(one.length, glyph.size()) << "byte " << b;
    ASSERT_GT(one.code_point, 0u) << "byte " << b;
    EXPECT_EQ(Cp437CodePoint(static_cast<std::uint8_t>(b)), one.code_point);
    EXPECT_EQ(UnicodeToCp437(one.code_point), b);
    seen.insert(one.code_point);
  }
  EXPECT_EQ(seen.size(), 255u);
  EXPECT_EQ(Cp437ToUtf8(0), " ");  // NUL shows as a blank

  struct Known {
    std::uint8_t byte;
    const char* glyph;
  };
  // Fixed pairs pin the table to the real code page: the loop above would also pass if two glyphs
  // had swapped places in both directions.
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
  // The explicit length 4 counts the NUL and the three bytes of U+263A; without it the string
  // would end at the NUL. Unlike the single-glyph lookup, text keeps 00h, or the round trip below
  // would return 20h.
  EXPECT_EQ(utf8.substr(0, 4), std::string("\0\u263A", 4));  // 00h stays U+0000
  EXPECT_EQ(Utf8TextToCp437(utf8), all);
  EXPECT_EQ(Cp437TextToUtf8("M\x81ller"), "Müller");

  // Refusals come in two kinds: well-formed UTF-8 outside the code page names its code point,
  // while malformed bytes get one general message.
  const struct {
    const char* name;
    std::string text;
    const char* problem;  // nullptr: converts
    // Compared only when the text converts. The first case spells its last letter \x61 because an
    // "a" straight after \x80 would be read as another hex digit.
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
      // An empty result compares unequal to the string, so a wrongly refused text fails here
      // without being dereferenced.
      EXPECT_EQ(r, c.cp437);
    } else {
      EXPECT_FALSE(r.has_value());
      EXPECT_EQ(problem, c.problem);
    }
  }
  // Encoding is not limited to the code page: the emoji refused above still becomes its four
  // bytes.
  EXPECT_EQ(CodePointToUtf8(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace text
