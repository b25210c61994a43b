// An unsigned integer of any size, for exact decimal work on Real48 values (internal
// to numbers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace numbers {

// 32-bit limbs, least significant first; no leading zero limbs.
class BigUnsigned {
 public:
  explicit BigUnsigned(std::uint64_t v = 0);
  bool IsZero() const { return limbs_.empty(); }
  // this * mul + add.
  void MulAdd(std::uint32_t mul, std::uint32_t add);
  void Add(std::uint32_t v) { MulAdd(1, v); }
  int BitLength() const;
  bool Bit(std::size_t index) const;
  void ShiftLeft(std::size_t bits);
  void ShiftRight(std::size_t bits);
  BigUnsigned Shifted(std::size_t bits) const {
    BigUnsigned r = *this;
    r.ShiftLeft(bits);
    return r;
  }
  friend bool operator>=(const BigUnsigned& a, const BigUnsigned& b);
  // Requires *this >= b.
  void Subtract(const BigUnsigned& b);
  std::string ToDecimal() const;

 private:
  void Trim();
  std::vector<std::uint32_t> limbs_;
};

}  // namespace numbers
