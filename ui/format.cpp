// The string routines: integers and reals as text, padding, upper-casing, and stored
// strings.
#include "ui/format.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {
namespace {

constexpr std::size_t kMaxShort = 255;

// An unsigned integer of any size, 32-bit limbs least significant first. Enough to
// write a Real48 (at most 2^127, down to 2^-167) exactly in decimal.
class BigUnsigned {
 public:
  explicit BigUnsigned(std::uint64_t v) {
    while (v != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(v));
      v >>= 32;
    }
  }

  void MulSmall(std::uint32_t m) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t t = std::uint64_t{limb} * m + carry;
      limb = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void AddOne() {
    for (auto& limb : limbs_) {
      if (++limb != 0) return;
    }
    limbs_.push_back(1);
  }

  bool Bit(std::size_t index) const {
    const std::size_t limb = index / 32;
    return limb < limbs_.size() && ((limbs_[limb] >> (index % 32)) & 1u) != 0;
  }

  void ShiftLeft(std::size_t bits) {
    if (limbs_.empty()) return;
    const std::size_t whole = bits / 32;
    const unsigned part = static_cast<unsigned>(bits % 32);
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

  void ShiftRight(std::size_t bits) {
    const std::size_t whole = bits / 32;
    if (whole >= limbs_.size()) {
      limbs_.clear();
      return;
    }
    limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(whole));
    const unsigned part = static_cast<unsigned>(bits % 32);
    if (part != 0) {
      for (std::size_t i = 0; i < limbs_.size(); ++i) {
        const std::uint32_t high = i + 1 < limbs_.size() ? limbs_[i + 1] << (32 - part) : 0;
        limbs_[i] = (limbs_[i] >> part) | high;
      }
    }
    Trim();
  }

  std::string ToDecimal() const {
    if (limbs_.empty()) return "0";
    std::vector<std::uint32_t> work = limbs_;
    std::string digits;  // least significant first
    while (!work.empty()) {
      std::uint64_t rem = 0;
      for (std::size_t i = work.size(); i-- > 0;) {
        const std::uint64_t cur = (rem << 32) | work[i];
        work[i] = static_cast<std::uint32_t>(cur / 1000000000u);
        rem = cur % 1000000000u;
      }
      while (!work.empty() && work.back() == 0) work.pop_back();
      for (int k = 0; k < 9; ++k) {
        digits.push_back(static_cast<char>('0' + rem % 10));
        rem /= 10;
        if (work.empty() && rem == 0) break;
      }
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
  }

 private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

bool IsPicture(char c) { return std::string_view("#@*$-+,.").find(c) != std::string_view::npos; }
bool IsDigitPosition(char c) { return c == '#' || c == '@' || c == '*' || c == '$'; }

}  // namespace

std::string NumberToText(std::int32_t n) { return std::to_string(n); }

std::string FixedText(classdb::Real48 value, int decimals) {
  decimals = std::clamp(decimals, 0, static_cast<int>(kMaxShort));
  // |value| = mantissa * 2^exponent exactly; a double holds every Real48.
  int exp2 = 0;
  const double frac = std::frexp(std::fabs(value.ToDouble()), &exp2);
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(frac, 53));
  exp2 -= 53;

  // round(mantissa * 2^exp2 * 10^decimals), ties away from zero.
  BigUnsigned n(mantissa);
  for (int i = 0; i < decimals; ++i) n.MulSmall(10);
  if (exp2 >= 0) {
    n.ShiftLeft(static_cast<std::size_t>(exp2));
  } else {
    const auto drop = static_cast<std::size_t>(-exp2);
    const bool round_up = n.Bit(drop - 1);  // the dropped part is at least one half
    n.ShiftRight(drop);
    if (round_up) n.AddOne();
  }

  std::string digits = n.ToDecimal();
  const auto d = static_cast<std::size_t>(decimals);
  if (digits.size() < d + 1) digits.insert(0, d + 1 - digits.size(), '0');
  if (d > 0) digits.insert(digits.size() - d, 1, '.');
  return digits;
}

std::string FormatNumber(std::string_view mask, classdb::Real48 value) {
  std::string out(mask);
  const std::size_t first = out.find_first_of("#@*$-+,.");
  if (first == std::string::npos) return out;  // also the empty mask
  std::size_t last = first;  // one past the field
  while (last < out.size() && IsPicture(out[last])) ++last;

  const bool negative = value.IsNegative();
  char fill = ' ';
  bool dollar = false;
  bool sign_in_mask = false;
  std::size_t decimal_pos = std::string::npos;
  for (std::size_t i = first; i < last; ++i) {
    switch (out[i]) {
      case '*': fill = '*'; break;
      case '@': fill = '0'; break;
      case '$': dollar = true; break;
      case '+':
      case '-': sign_in_mask = true; break;
      case ',':
      case '.': decimal_pos = i; break;
      default: break;
    }
  }
  if (fill == '0') dollar = false;

  std::size_t digits = 0;
  std::size_t decimals = 0;
  for (std::size_t i = first; i < last; ++i) {
    if (!IsDigitPosition(out[i])) continue;
    ++digits;
    if (decimal_pos != std::string::npos && i > decimal_pos) ++decimals;
  }
  if (decimals > 0) ++digits;

  const bool floating_minus = negative && !sign_in_mask && fill == ' ';
  const std::size_t needed = (dollar ? 1u : 0u) + (floating_minus ? 1u : 0u);

  std::string text = FixedText(value, static_cast<int>(decimals));
  if (text.size() < digits) text.insert(0, digits - text.size(), ' ');
  std::size_t lead = text.find_first_not_of(' ');
  if (lead == std::string::npos) lead = text.size();

  if (text.size() > digits || lead < needed) {
    for (std::size_t i = first; i < last; ++i) {
      char& c = out[i];
      if (IsDigitPosition(c)) {
        c = '*';
      } else if (c == '+') {
        c = negative ? '-' : '+';
      } else if (c == '-') {
        c = negative ? '-' : ' ';
      }
    }
    return out;
  }

  // Indices into text below are 1-based, as lead and j count characters.
  const std::size_t first_significant = lead + 1;
  for (std::size_t i = 0; i < lead; ++i) text[i] = fill;
  if (dollar) {
    text[lead - 1] = '$';
    --lead;
  }
  if (floating_minus) text[lead - 1] = '-';

  std::size_t j = text.size();
  for (std::size_t i = last; i-- > first;) {
    char& c = out[i];
    bool digit = IsDigitPosition(c);
    if ((c == ',' || c == '.') && decimal_pos != std::string::npos && i < decimal_pos &&
        j < first_significant) {
      digit = true;  // inside the leading fill: the separator is filled too
    }
    if (digit) {
      if (j > 0) {
        c = text[j - 1];
        --j;
        if (j > 0 && text[j - 1] == '.') --j;  // the mask keeps its own separators
      } else {
        c = fill;
      }
    } else if (c == '+') {
      c = negative ? '-' : '+';
    } else if (c == '-') {
      c = negative ? '-' : ' ';
    }
  }
  return out;
}

std::string PadWith(std::string_view s, char ch, std::size_t len) {
  std::string out(s);
  if (out.size() < len) out.append(len - out.size(), ch);
  return out;
}

std::string PadRight(std::string_view s, std::size_t len) { return PadWith(s, ' ', len); }

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperChar(c);
  return out;
}

// ---------------------------------------------------------------- stored strings

StoredString::StoredString(StoredString&& other) noexcept
    : gate_(std::exchange(other.gate_, nullptr)), block_(std::move(other.block_)) {
  other.block_.clear();
}

StoredString& StoredString::operator=(StoredString&& other) noexcept {
  if (this != &other) {
    Reset();
    gate_ = std::exchange(other.gate_, nullptr);
    block_ = std::move(other.block_);
    other.block_.clear();
  }
  return *this;
}

StoredString::~StoredString() { Reset(); }

void StoredString::Reset() {
  if (gate_ != nullptr) gate_->Release(block_.size());
  gate_ = nullptr;
  block_.clear();
}

StoredString StoreString(console::AllocationGate& gate, std::string_view s) {
  s = s.substr(0, std::min(s.size(), kMaxShort));
  StoredString stored;
  if (!gate.TryAllocate(s.size() + 1)) return stored;
  stored.gate_ = &gate;
  stored.block_.reserve(s.size() + 1);
  stored.block_.push_back(static_cast<std::uint8_t>(s.size()));
  for (char c : s) stored.block_.push_back(static_cast<std::uint8_t>(c));
  return stored;
}

std::string FetchString(const StoredString& stored) {
  if (!stored) return "";
  const std::size_t len = stored.block_[0];
  return std::string(reinterpret_cast<const char*>(stored.block_.data() + 1), len);
}

}  // namespace ui
