// A Real48 as fixed-point decimal text, exact: what every figure on the screens and in
// the reports is written with.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "numbers/big_unsigned.h"
#include "numbers/numbers.h"

namespace numbers {

std::string FixedText(Real48 value, int decimals) {
  decimals = std::clamp(decimals, 0, 255);
  // |value| = mantissa * 2^exponent exactly; a double holds every Real48.
  int exp2 = 0;
  const double frac = std::frexp(std::fabs(value.ToDouble()), &exp2);
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(frac, 53));
  exp2 -= 53;

  // round(mantissa * 2^exp2 * 10^decimals), ties away from zero.
  BigUnsigned n(mantissa);
  for (int i = 0; i < decimals; ++i) n.MulAdd(10, 0);
  if (exp2 >= 0) {
    n.ShiftLeft(static_cast<std::size_t>(exp2));
  } else {
    const auto drop = static_cast<std::size_t>(-exp2);
    const bool round_up = n.Bit(drop - 1);  // the dropped part is at least one half
    n.ShiftRight(drop);
    if (round_up) n.Add(1);
  }

  std::string digits = n.ToDecimal();
  const auto d = static_cast<std::size_t>(decimals);
  if (digits.size() < d + 1) digits.insert(0, d + 1 - digits.size(), '0');
  if (d > 0) digits.insert(digits.size() - d, 1, '.');
  return digits;
}

}  // namespace numbers
