// String formatting: padding, numbers through picture masks, stored strings.
#include "ui/format.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace {

using numbers::Real48;

// One row of the mask table: name only labels a failure, and expected is the whole returned
// string, blanks and surrounding text included.
struct MaskCase {
  const char* name;
  const char* mask;
  Real48 value;
  const char* expected;
};

// Builds the value from decimal text, not from a double, so a case can depend on how Real48 itself
// holds a fraction it cannot represent exactly. 2.675 ends up just below the tie and so prints as
// 2.67.
Real48 Dec(const char* text) { return Real48::Decimal(text); }

TEST(FormatNumber, MaskTable) {
  const MaskCase cases[] = {
      {"empty mask", "", Real48::Of(5), ""},
      {"no picture character", "abc", Real48::Of(5), "abc"},
      {"gpa rounds", "#.##", Real48::Of(3.456), "3.46"},
      {"gpa whole", "#.##", Real48::Of(4), "4.00"},
      {"gpa overflow", "#.##", Real48::Of(12.5), "*.**"},
      {"listing", "####.##", Real48::Of(101), " 101.00"},
      {"listing negative floats minus", "####.##", Real48::Of(-5), "  -5.00"},
      {"listing overflow", "####.##", Real48::Of(12345), "****.**"},
      {"clock zero fill", "@@", Real48::Of(5), "05"},
      {"thousands", "#,###.##", Real48::Of(1234.5), "1,234.50"},
      {"comma in leading blanks", "#,###.##", Real48::Of(5), "    5.00"},
      {"comma as decimal point", "#,###", Real48::Of(1.5), "1,500"},
      {"trailing minus negative", "###.##-", Real48::Of(-2.5), "  2.50-"},
      {"trailing minus positive", "###.##-", Real48::Of(2.5), "  2.50 "},
      {"leading plus", "+##", Real48::Of(5), "+ 5"},
      {"leading plus negative", "+##", Real48::Of(-5), "- 5"},
      {"overflow keeps sign places", "+#.#-", Real48::Of(-12), "-*.*-"},
      {"dollar", "$###.##", Real48::Of(5), "  $5.00"},
      {"dollar needs its column", "$###.##", Real48::Of(1234), "****.**"},
      {"dollar and floating minus", "$###.##", Real48::Of(-5), " -$5.00"},
      {"zero fill drops dollar", "@$##", Real48::Of(7), "0007"},
      {"asterisk fill", "*##.##", Real48::Of(5), "**5.00"},
      {"asterisk fills separators", "*,***.##", Real48::Of(5), "****5.00"},
      {"floating minus needs a column", "##", Real48::Of(-12), "**"},
      {"floating minus fits", "##", Real48::Of(-5), "-5"},
      {"text around the field stays", "Total: ##.##", Real48::Of(3), "Total:  3.00"},
      {"rest after field stays", "##% done.", Real48::Of(7), " 7% done."},
      // Rounding is on the exact binary value, ties away from zero.
      {"tie rounds up", "#.##", Real48::Of(0.125), "0.13"},
      {"tie 2.5 gives 3, not 2", "#", Real48::Of(2.5), "3"},
      {"negative tie away from zero", "##.##-", Real48::Of(-0.125), " 0.13-"},
      {"truncated decimal stays below", "#.##", Dec("2.675"), "2.67"},
      {"half cent below tie", "#.##", Dec("0.005"), "0.00"},
      {"tiny value", "#.##", Real48::Of(std::ldexp(1.0, -100)), "0.00"},
      {"beyond 64 bits exact", "@@@@@@@@@@@@@@@@@@@@@@", Real48::Of(std::ldexp(1.0, 70)),
       "1180591620717411303424"},
      {"zero", "##.#", Real48{}, " 0.0"},
  };
  // The checks are EXPECT, not ASSERT, so one wrong row is reported under its name and the
  // remaining rows still run.
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui::FormatNumber(c.mask, c.value), c.expected) << "mask \"" << c.mask << '"';
  }
}

TEST(Strings, NumberPadUpper) {
  EXPECT_EQ(ui::NumberToText(-5), "-5");
  EXPECT_EQ(ui::NumberToText(0), "0");
  // The lowest int is written as a subtraction because 2147483648 does not fit a 32-bit int before
  // the minus is applied. It has no positive counterpart, so negating it first would overflow.
  EXPECT_EQ(ui::NumberToText(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(ui::PadWith("ab", '.', 5), "ab...");
  EXPECT_EQ(ui::PadWith("0123456789", '.', 5), "0123456789");  // never cut
  EXPECT_EQ(ui::PadRight("", 3), "   ");
  // The brace and the backquote are the ASCII neighbours of z and a, so they catch a range that is
  // off by one. The byte 0x81 shows that characters above ASCII are left alone.
  EXPECT_EQ(ui::UpperCase("az{`AZ\x81"), "AZ{`AZ\x81");
}

TEST(StoredString, CountsExactBytesAndReleases) {
  console::AllocationGate gate;
  {
    ui::StoredString s = ui::StoreString(gate, "Fall 1989");
    ASSERT_TRUE(s);
    // Nine characters plus one further byte make 10.
    EXPECT_EQ(gate.InUse(), 10u);
    EXPECT_EQ(ui::FetchString(s), "Fall 1989");
    // Moving hands over the same allocation: the count stays at 10 and only the new owner gives
    // the bytes back when the block ends.
    ui::StoredString moved = std::move(s);
    EXPECT_EQ(ui::FetchString(moved), "Fall 1989");
    EXPECT_EQ(ui::FetchString(s), "");  // NOLINT: moved-from is none
    EXPECT_EQ(gate.InUse(), 10u);
  }
  EXPECT_EQ(gate.InUse(), 0u);

  // A stored empty string still owns one byte and tests true. That sets it apart from a refused or
  // default-made one, although all of them fetch as empty text.
  ui::StoredString empty = ui::StoreString(gate, "");
  EXPECT_TRUE(empty);
  EXPECT_EQ(gate.InUse(), 1u);
  empty.Reset();
  EXPECT_EQ(gate.InUse(), 0u);

  // The count starts at this call: the two strings stored earlier do not matter, and the very next
  // request is the one refused.
  gate.FailRequest(1);
  ui::StoredString refused = ui::StoreString(gate, "x");
  EXPECT_FALSE(refused);
  EXPECT_EQ(gate.InUse(), 0u);
  EXPECT_EQ(ui::FetchString(refused), "");
  EXPECT_EQ(ui::FetchString(ui::StoredString{}), "");
}

}  // namespace
