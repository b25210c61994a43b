// Numbers as the records hold them: the 6-byte real of course numbers and all
// arithmetic, and its exact decimal text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace numbers {

// The 6-byte real of course numbers and all arithmetic. Byte 0 the exponent biased
// by 129 (0 means zero); bytes 1-5, least significant first, a 39-bit fraction in
// their lower 39 bits; the top bit of byte 5 the sign. Every Real48 is a double.
class Real48 {
 public:
  using Bytes = std::array<std::uint8_t, 6>;
  constexpr Real48() = default;  // zero
  static Real48 FromBytes(const Bytes& bytes);
  const Bytes& GetBytes() const { return bytes_; }

  // Exact.
  double ToDouble() const;
  // Rounded to the nearest Real48 (ties to even); nullopt when too large. Values too
  // small to represent become zero.
  static std::optional<Real48> FromDouble(double value);
  // From decimal text (sign, digits, optional point and digits, optional exponent):
  // the exact value with its fraction truncated to 39 bits, computed in integer
  // arithmetic, never through a rounded double. nullopt for malformed text or a
  // value too large. (3.7 gives 3.69999999999709...)
  static std::optional<Real48> FromDecimal(std::string_view text);
  // A value that is known to fit (program constants, small integers).
  static Real48 Of(double value) { return *FromDouble(value); }
  static Real48 Decimal(std::string_view text) { return *FromDecimal(text); }
  // The shortest decimal text (no exponent) that FromDecimal reads back to this very
  // value: a typed 101.01 gives "101.01", a stored 0.125 "0.125".
  std::string ShortestDecimal() const;

  bool IsZero() const { return bytes_[0] == 0; }
  bool IsNegative() const { return !IsZero() && (bytes_[5] & 0x80) != 0; }

  // Arithmetic rounds each result to the nearest Real48.
  friend Real48 operator+(Real48 a, Real48 b);
  friend Real48 operator-(Real48 a, Real48 b);
  friend Real48 operator*(Real48 a, Real48 b);
  friend Real48 operator/(Real48 a, Real48 b);
  // Bit-for-bit equality (every zero is the same zero).
  friend bool operator==(const Real48& a, const Real48& b);
  friend bool operator<(const Real48& a, const Real48& b) { return a.ToDouble() < b.ToDouble(); }

 private:
  Bytes bytes_{};
};

// The magnitude of value written with `decimals` decimals (0 to 255), rounded half
// away from zero on the exact value, no sign and no leading blanks (0 with 2 decimals
// gives "0.00").
std::string FixedText(Real48 value, int decimals);

}  // namespace numbers
