// The 6-byte real: exact conversion to double, rounding from double, and truncating
// conversion from decimal text in integer arithmetic.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstdint>
#include <stdexcept>

#include "numbers/big_unsigned.h"
#include "numbers/numbers.h"

namespace numbers {

namespace {

constexpr int kBias = 129;
constexpr int kFractionBits = 39;
constexpr std::uint64_t kHidden = std::uint64_t{1} << kFractionBits;  // the implicit 1

// Packs an exponent byte (1-255), a 40-bit mantissa with its top bit set, and a sign.
Real48::Bytes Pack(int exponent, std::uint64_t mantissa, bool negative) {
  const std::uint64_t fraction = mantissa - kHidden;
  Real48::Bytes b{};
  b[0] = static_cast<std::uint8_t>(exponent);
  for (std::size_t i = 0; i < 5; ++i) b[1 + i] = static_cast<std::uint8_t>(fraction >> (8 * i));
  if (negative) b[5] |= 0x80;
  return b;
}

// floor(a / b) for a quotient known to be below 2^41.
std::uint64_t Quotient(BigUnsigned a, const BigUnsigned& b) {
  std::uint64_t q = 0;
  for (int bit = 40; bit >= 0; --bit) {
    const BigUnsigned shifted = b.Shifted(static_cast<std::size_t>(bit));
    if (a >= shifted) {
      a.Subtract(shifted);
      q |= std::uint64_t{1} << bit;
    }
  }
  return q;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

double CheckedResult(double value) {
  const auto r = Real48::FromDouble(value);
  // An overflow is a run-time error: a clear exception, never a wrong value.
  if (!r) throw std::overflow_error("Real48 arithmetic overflow");
  return value;
}

}  // namespace

Real48 Real48::FromBytes(const Bytes& bytes) {
  Real48 r;
  r.bytes_ = bytes;
  return r;
}

double Real48::ToDouble() const {
  if (IsZero()) return 0.0;
  std::uint64_t fraction = 0;
  for (std::size_t i = 5; i-- > 0;) fraction = (fraction << 8) | bytes_[1 + i];
  fraction &= kHidden - 1;
  // 40 significant bits and an exponent well inside double's range: exact.
  const double magnitude = std::ldexp(static_cast<double>(kHidden + fraction), bytes_[0] - kBias - kFractionBits);
  return (bytes_[5] & 0x80) != 0 ? -magnitude : magnitude;
}

std::optional<Real48> Real48::FromDouble(double value) {
  if (std::isnan(value) || std::isinf(value)) return std::nullopt;
  if (value == 0.0) return Real48{};
  const bool negative = value < 0;
  int exp2 = 0;
  const double m = std::frexp(std::fabs(value), &exp2);  // m in [0.5, 1)
  // 40 bits of mantissa; the scaled value is exact in a double, so the rounding
  // below is done by hand and does not depend on the FPU's rounding mode.
  const double scaled = std::ldexp(m, kFractionBits + 1);
  const double whole = std::floor(scaled);
  const double rest = scaled - whole;
  auto mantissa = static_cast<std::uint64_t>(whole);
  if (rest > 0.5 || (rest == 0.5 && (mantissa & 1) != 0)) ++mantissa;
  int exponent = exp2 - 1 + kBias;
  if (mantissa == kHidden << 1) {
    mantissa = kHidden;
    ++exponent;
  }
  if (exponent > 255) return std::nullopt;
  if (exponent < 1) return Real48{};
  return FromBytes(Pack(exponent, mantissa, negative));
}

std::optional<Real48> Real48::FromDecimal(std::string_view text) {
  // No field holds more than a short string; longer text is not a number we take,
  // and the limit keeps the big-number work small.
  if (text.size() > 255) return std::nullopt;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  BigUnsigned digits;
  long significant = 0;  // digits counted from the first non-zero one
  long scale = 0;        // value = digits * 10^scale
  bool any_digit = false;
  for (; i < n && IsDigit(text[i]); ++i) {
    any_digit = true;
    if (significant > 0 || text[i] != '0') {
      digits.MulAdd(10, static_cast<std::uint32_t>(text[i] - '0'));
      ++significant;
    }
  }
  if (i < n && text[i] == '.') {
    for (++i; i < n && IsDigit(text[i]); ++i) {
      any_digit = true;
      if (significant > 0 || text[i] != '0') {
        digits.MulAdd(10, static_cast<std::uint32_t>(text[i] - '0'));
        ++significant;
      }
      --scale;
    }
  }
  if (!any_digit) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    if (i >= n || !IsDigit(text[i])) return std::nullopt;
    long exponent = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
      // Beyond this any value overflows or vanishes; keep counting digits only.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    scale += exp_negative ? -exponent : exponent;
  }
  while (i < n && IsBlank(text[i])) ++i;
  if (i != n) return std::nullopt;
  if (digits.IsZero()) return Real48{};

  // The value lies in [10^(order-1), 10^order). The largest Real48 is below 1.8e38
  // and the smallest above 2.9e-39, so these bounds decide without big numbers.
  const long order = significant + scale;
  if (order - 1 >= 39) return std::nullopt;
  if (order <= -39) return Real48{};

  BigUnsigned num = digits;
  BigUnsigned den(1);
  for (long k = 0; k < scale; ++k) num.MulAdd(10, 0);
  for (long k = 0; k < -scale; ++k) den.MulAdd(10, 0);

  // Find s with 2^39 <= floor(num * 2^s / den) < 2^40; the first guess lands in
  // [2^39, 2^41).
  int s = kFractionBits + 1 - (num.BitLength() - den.BitLength());
  std::uint64_t q = 0;
  for (;;) {
    const BigUnsigned a = s >= 0 ? num.Shifted(static_cast<std::size_t>(s)) : num;
    const BigUnsigned b = s >= 0 ? den : den.Shifted(static_cast<std::size_t>(-s));
    q = Quotient(a, b);
    if (q >= kHidden << 1) {
      --s;
    } else if (q < kHidden) {
      ++s;
    } else {
      break;
    }
  }
  // value = q * 2^-s = (1 + f / 2^39) * 2^(39 - s)
  const int exponent = kFractionBits - s + kBias;
  if (exponent > 255) return std::nullopt;
  if (exponent < 1) return Real48{};
  return FromBytes(Pack(exponent, q, negative));
}

namespace {

// Decimal digits d1 d2 ... dn times 10^(exponent - n + 1), written out without an
// exponent and without trailing fraction zeros.
std::string PlainDecimal(std::string digits, int exponent) {
  const int n = static_cast<int>(digits.size());
  std::string out;
  if (exponent >= n - 1) {
    out = digits + std::string(static_cast<std::size_t>(exponent - n + 1), '0');
  } else if (exponent >= 0) {
    out = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
          digits.substr(static_cast<std::size_t>(exponent + 1));
  } else {
    out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

}  // namespace

std::string Real48::ShortestDecimal() const {
  if (IsZero()) return "0";
  const double magnitude = std::fabs(ToDouble());
  const std::string sign = IsNegative() ? "-" : "";
  // FromDecimal truncates, so the text wanted is the shortest decimal in
  // [value, next Real48 up). At each precision the smallest candidate at or above the
  // value is the nearest one or the one after it; FromDecimal decides.
  for (int precision = 1; precision <= 25; ++precision) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, magnitude);
    std::string digits;
    const char* p = buf;
    for (; *p != 'e'; ++p) {
      if (*p != '.') digits.push_back(*p);
    }
    int exponent = std::atoi(p + 1);
    for (int step = 0; step < 2; ++step) {
      const std::string text = sign + PlainDecimal(digits, exponent);
      if (const auto back = FromDecimal(text); back && *back == *this) return text;
      // The next decimal of this precision up.
      std::size_t i = digits.size();
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i == 0) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
      } else {
        ++digits[i - 1];
      }
    }
  }
  // Thirteen significant digits always pin a 40-bit value down.
  throw std::logic_error("Real48::ShortestDecimal: no decimal found");
}

// Through double: both operands are exact doubles, and the values the program
// computes with (course numbers, credits times quality points, their sums) are small
// enough that the double result is exact or within one rounding of it before the
// final rounding to 40 bits.
Real48 operator+(Real48 a, Real48 b) { return Real48::Of(CheckedResult(a.ToDouble() + b.ToDouble())); }
Real48 operator-(Real48 a, Real48 b) { return Real48::Of(CheckedResult(a.ToDouble() - b.ToDouble())); }
Real48 operator*(Real48 a, Real48 b) { return Real48::Of(CheckedResult(a.ToDouble() * b.ToDouble())); }
Real48 operator/(Real48 a, Real48 b) {
  if (b.IsZero()) throw std::domain_error("Real48 division by zero");
  return Real48::Of(CheckedResult(a.ToDouble() / b.ToDouble()));
}

bool operator==(const Real48& a, const Real48& b) {
  if (a.IsZero() || b.IsZero()) return a.IsZero() && b.IsZero();
  return a.bytes_ == b.bytes_;
}

}  // namespace numbers
