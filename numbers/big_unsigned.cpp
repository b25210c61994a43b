// The big unsigned integer under Real48's exact decimal conversions.
#include "numbers/big_unsigned.h"

#include <algorithm>

namespace numbers {

// Zero leaves limbs_ empty, which is the one form of zero that IsZero and the other methods test
// for.
BigUnsigned::BigUnsigned(std::uint64_t v) {
  while (v != 0) {
    limbs_.push_back(static_cast<std::uint32_t>(v));
    v >>= 32;
  }
}

void BigUnsigned::MulAdd(std::uint32_t mul, std::uint32_t add) {
  std::uint64_t carry = add;
  for (auto& limb : limbs_) {
    // Cannot overflow: (2^32 - 1) * (2^32 - 1) + (2^32 - 1) is still below 2^64, and the carry
    // again fits 32 bits.
    const std::uint64_t t = std::uint64_t{limb} * mul + carry;
    limb = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  // For a zero number the loop does nothing, and add becomes the first limb.
  if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
}

// Full limbs below the top count 32 bits each, then the top limb's own bits: limbs {0, 5} give 32
// + 3 = 35.
int BigUnsigned::BitLength() const {
  if (limbs_.empty()) return 0;
  int bits = static_cast<int>(limbs_.size() - 1) * 32;
  for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++bits;
  return bits;
}

// Bits past the top limb read as 0, so a caller may ask for an index far above the number.
bool BigUnsigned::Bit(std::size_t index) const {
  const std::size_t limb = index / 32;
  return limb < limbs_.size() && ((limbs_[limb] >> (index % 32)) & 1u) != 0;
}

void BigUnsigned::ShiftLeft(std::size_t bits) {
  // Zero must stay empty: the insert below would otherwise give it leading zero limbs.
  if (limbs_.empty()) return;
  const std::size_t whole = bits / 32;
  const unsigned part = static_cast<unsigned>(bits % 32);
  // A part of 0 is left out, since shifting a 32-bit limb by 32 is undefined. A shift by 40 moves
  // the bits by 8 here and adds one zero limb below.
  if (part != 0) {
    std::uint32_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint32_t next = limb >> (32 - part);
      limb = (limb << part) | carry;
      carry = next;
    }
    if (carry != 0) limbs_.push_back(carry);
  }
  limbs_.insert(limbs_.begin(), whole, 0);
}

void BigUnsigned::ShiftRight(std::size_t bits) {
  const std::size_t whole = bits / 32;
  if (whole >= limbs_.size()) {
    limbs_.clear();
    return;
  }
  limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(whole));
  const unsigned part = static_cast<unsigned>(bits % 32);
  if (part != 0) {
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      // Going upward, limb i + 1 has not been shifted yet, so its low bits are still there to
      // take.
      const std::uint32_t high = i + 1 < limbs_.size() ? limbs_[i + 1] << (32 - part) : 0;
      limbs_[i] = (limbs_[i] >> part) | high;
    }
  }
  Trim();
}

bool operator>=(const BigUnsigned& a, const BigUnsigned& b) {
  // More limbs means a larger number only because no number keeps leading zero limbs.
  if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() > b.limbs_.size();
  for (std::size_t i = a.limbs_.size(); i-- > 0;) {
    if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] > b.limbs_[i];
  }
  return true;
}

void BigUnsigned::Subtract(const BigUnsigned& b) {
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < limbs_.size(); ++i) {
    // At its lowest t is 0 - 1 - (2^32 - 1) = -2^32, so adding 2^32 once always brings it back
    // into a limb's range.
    std::int64_t t = std::int64_t{limbs_[i]} - borrow - (i < b.limbs_.size() ? std::int64_t{b.limbs_[i]} : 0);
    borrow = t < 0 ? 1 : 0;
    if (t < 0) t += std::int64_t{1} << 32;
    limbs_[i] = static_cast<std::uint32_t>(t);
  }
  Trim();
}

std::string BigUnsigned::ToDecimal() const {
  if (limbs_.empty()) return "0";
  std::vector<std::uint32_t> work = limbs_;
  std::string digits;  // least significant first
  while (!work.empty()) {
    std::uint64_t rem = 0;
    for (std::size_t i = work.size(); i-- > 0;) {
      // rem is below 10^9, so cur fits 64 bits and its quotient fits one limb.
      const std::uint64_t cur = (rem << 32) | work[i];
      work[i] = static_cast<std::uint32_t>(cur / 1000000000u);
      rem = cur % 1000000000u;
    }
    while (!work.empty() && work.back() == 0) work.pop_back();
    for (int k = 0; k < 9; ++k) {
      digits.push_back(static_cast<char>('0' + rem % 10));
      rem /= 10;
      // Inner groups keep all nine digits, zeros included; only the last group stops early.
      // 1000000007 gives 7 and eight zeros, then a single 1.
      if (work.empty() && rem == 0) break;
    }
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

void BigUnsigned::Trim() {
  while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

}  // namespace numbers
