// Real48 conversions and arithmetic, and its exact fixed-point text.
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "numbers/numbers.h"

namespace {

using numbers::Real48;

// Writes the bytes in stored order, exponent byte first, so 1 reads "81 00 00 00 00 00" and can be
// compared with the tables as plain text.
std::string Hex(const Real48::Bytes& b) {
  std::string s;
  // Room for exactly a blank, two hex digits and the terminator.
  char buf[4];
  for (std::uint8_t v : b) {
    std::snprintf(buf, sizeof buf, s.empty() ? "%02X" : " %02X", v);
    s += buf;
  }
  return s;
}

// Expected bytes worked out with exact rational arithmetic: the value with its
// fraction cut (not rounded) to 39 bits.
TEST(Real48, FromDecimalTruncatesTheExactValue) {
  // The first byte is the exponent, 0x81 for 1, so 4 = 2^2 has 0x83. The top bit of the last byte
  // is the sign, which is why 3.7 and -3.7 differ only in 6C and EC.
  struct Case {
    const char* text;
    const char* bytes;  // nullptr: rejected
    // The exact value the bytes hold, not the typed one: 3.7 cut to 39 bits is
    // 3.69999999999708961695.
    double value;
  } cases[] = {
      {"4.0", "83 00 00 00 00 00", 4.0},
      {"4", "83 00 00 00 00 00", 4.0},
      {"0", "00 00 00 00 00 00", 0.0},
      {"-0.00", "00 00 00 00 00 00", 0.0},
      {"1", "81 00 00 00 00 00", 1.0},
      {"-1", "81 00 00 00 00 80", -1.0},
      {"+.5", "80 00 00 00 00 00", 0.5},
      {"2.5E-1", "7F 00 00 00 00 00", 0.25},
      {"101.01", "87 51 B8 1E 05 4A", 101.00999999989289790392},
      {"3.7", "82 CC CC CC CC 6C", 3.69999999999708961695},
      {"-3.7", "82 CC CC CC CC EC", -3.69999999999708961695},
      {"0.1", "7D CC CC CC CC 4C", 0.09999999999990905053},
      {" 0.1 ", "7D CC CC CC CC 4C", 0.09999999999990905053},
      {"1E38", "FF B5 50 99 76 16", 9.999999999999182e+37},
      {"1.7e+38", "FF 66 3C 9E C9 7F", 1.6999999999984682e+38},
      {"3E-39", "01 FF 27 1E AB 02", 2.9999999999996433e-39},  // near the smallest
      {"2.9E-39", "00 00 00 00 00 00", 0.0},                     // below it: zero
      {"1E-99999999999", "00 00 00 00 00 00", 0.0},
      {"1.8E38", nullptr, 0},  // above the largest
      {"1E63", nullptr, 0},
      {"1E99999999999", nullptr, 0},
      {"", nullptr, 0},
      {".", nullptr, 0},
      {"-", nullptr, 0},
      {"1E", nullptr, 0},
      {"1E+", nullptr, 0},
      {"1.2.3", nullptr, 0},
      {"12a", nullptr, 0},
      {"1 2", nullptr, 0},
      {"0x10", nullptr, 0},
      {"--1", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    const auto r = Real48::FromDecimal(c.text);
    if (c.bytes == nullptr) {
      EXPECT_FALSE(r.has_value());
      // A rejected text has no value, so the checks below must not look into r.
      continue;
    }
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(Hex(r->GetBytes()), c.bytes);
    // Exact comparison works because a double's 53 significant bits hold all 40 of a Real48.
    EXPECT_EQ(r->ToDouble(), c.value);
    // Every Real48 is a double: back through FromDouble unchanged.
    EXPECT_EQ(Real48::FromDouble(r->ToDouble()), r);
  }
  // A long run of digits without an exponent is also held to the range: 300 ones are about
  // 1.1E299.
  EXPECT_FALSE(Real48::FromDecimal(std::string(300, '1')).has_value());
}

TEST(Real48, ShortestDecimalReadsBackToTheSameValue) {
  const struct {
    const char* typed;
    const char* shortest;
  } cases[] = {
      {"101.01", "101.01"}, {"0.125", "0.125"}, {"3.7", "3.7"},     {"-3.7", "-3.7"},
      {"1234.56", "1234.56"}, {"-999.99", "-999.99"}, {"0", "0"}, {"7", "7"},
      {"1E30", "1000000000000000000000000000000"},  {"0.1", "0.1"}, {"99.99", "99.99"},
      {"1.7e38", "170000000000000000000000000000000000000"}, {"3E-39", "0.000000000000000000000000000000000000003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const Real48 v = Real48::Decimal(c.typed);
    // 101.01 is stored slightly low, yet prints as typed because those digits cut to the same
    // bytes. Large and small values are written out in full, never with an exponent.
    EXPECT_EQ(v.ShortestDecimal(), c.shortest);
  }
  // Any value at all, not only typed ones: back to the same bytes. A value between
  // two decimals (rounded from a double) needs more digits, but never more than 13.
  std::uint64_t seed = 12345;
  for (int i = 0; i < 500; ++i) {
    // Unsigned overflow wraps, so the sequence is the same in every run and a failing value comes
    // up again.
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    Real48::Bytes b{};
    // Takes bits 8 to 55 of the seed. The lowest byte is left out because in such a generator it
    // repeats after at most 256 steps, fewer than the 500 values tried.
    for (int k = 0; k < 6; ++k) b[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(seed >> (8 * k + 8));
    // An exponent byte of 0 would make the value zero whatever the other bytes hold.
    if (b[0] == 0) b[0] = 1;
    const Real48 v = Real48::FromBytes(b);
    const std::string text = v.ShortestDecimal();
    SCOPED_TRACE(Hex(b) + " as " + text);
    // FromDecimal gives an optional; an empty one differs from any value, so a rejected text fails
    // here too.
    ASSERT_EQ(Real48::FromDecimal(text), v);
    std::string digits;
    for (char ch : text) {
      if (ch >= '0' && ch <= '9') digits.push_back(ch);
    }
    // Zeros at either end only place the decimal point and are not counted: 0.00125 leaves 125,
    // and 1700 leaves 17. Zeros between other digits stay.
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    EXPECT_LE(digits.size(), 13u);
  }
  // Neighbouring values here are about 3.6E-12 apart. Twelve decimals are the fewest that land
  // between this value, 3.70000000000073, and the next, 3.70000000000437.
  EXPECT_EQ(Real48::Of(3.7).ShortestDecimal(), "3.700000000001");
}

TEST(Real48, FromDoubleRoundsToNearestTiesToEven) {
  struct Case {
    const char* name;
    double value;
    const char* bytes;  // nullptr: too large
  } cases[] = {
      // 3.7 rounds up where the decimal conversion cuts down.
      {"3.7", 3.7, "82 CD CC CC CC 6C"},
      {"0.1", 0.1, "7D CD CC CC CC 4C"},
      {"tie to even (down)", 1.0 + std::ldexp(1.0, -40), "81 00 00 00 00 00"},
      {"tie to even (up)", 1.0 + 3 * std::ldexp(1.0, -40), "81 02 00 00 00 00"},
      {"rounds into the next binade", 2.0 - std::ldexp(1.0, -45), "82 00 00 00 00 00"},
      {"negative", -4.0, "83 00 00 00 00 80"},
      {"negative zero", -0.0, "00 00 00 00 00 00"},
      {"underflow", 1e-40, "00 00 00 00 00 00"},
      {"largest", std::ldexp(2.0 - std::ldexp(1.0, -39), 126), "FF FF FF FF FF 7F"},
      {"rounds above the largest", std::ldexp(2.0 - std::ldexp(1.0, -45), 126), nullptr},
      {"too large", 1e39, nullptr},
      {"infinity", INFINITY, nullptr},
      {"NaN", NAN, nullptr},
  };
  // The last bit of 1.0 is worth 2^-39, so adding 2^-40 is a tie and goes down to the even 00.
  // Adding 3 * 2^-40 is one and a half units and goes up to 02. Rounding up past the largest value
  // would need an exponent above FF, so it is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Real48::FromDouble(c.value);
    if (c.bytes == nullptr) {
      EXPECT_FALSE(r.has_value());
    } else {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(Hex(r->GetBytes()), c.bytes);
    }
  }
  EXPECT_EQ(Real48::Of(3.7).ToDouble(), 3.70000000000072759576);
  // The two are neighbours: rounding ends in CD, cutting in CC.
  EXPECT_NE(Real48::Of(3.7), Real48::Decimal("3.7"));
}

TEST(Real48, ArithmeticEqualityAndOrder) {
  EXPECT_EQ(Real48::Of(4) * Real48::Of(3) + Real48::Of(3.5), Real48::Of(15.5));
  EXPECT_EQ(Real48::Of(1) - Real48::Of(1), Real48{});
  EXPECT_EQ((Real48::Of(10) / Real48::Of(4)).ToDouble(), 2.5);
  // Real48 has no infinity or NaN to return, so both failures are thrown.
  EXPECT_THROW(Real48::Of(1) / Real48{}, std::domain_error);
  EXPECT_THROW(Real48::Decimal("1E38") * Real48::Of(10), std::overflow_error);
  // Any exponent-0 image is zero.
  EXPECT_EQ(Real48::FromBytes({0, 1, 2, 3, 4, 0x85}), Real48{});
  EXPECT_TRUE(Real48::Of(-1) < Real48{});
  EXPECT_TRUE(Real48::Of(-1).IsNegative());
  EXPECT_FALSE(Real48{}.IsNegative());
}

TEST(FixedText, NoLeadingBlanksAndExactRounding) {
  EXPECT_EQ(numbers::FixedText(Real48{}, 2), "0.00");
  EXPECT_EQ(numbers::FixedText(Real48::Of(-3.5), 0), "4");  // absolute value
  // The stored value is 3.69999999999708...; one decimal rounds it back to 3.7, while thirteen
  // show the part lost in the conversion.
  EXPECT_EQ(numbers::FixedText(Real48::Decimal("3.7"), 1), "3.7");
  EXPECT_EQ(numbers::FixedText(Real48::Decimal("3.7"), 13), "3.6999999999971");
}

}  // namespace
