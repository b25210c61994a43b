// The string routines: integers and reals as text, padding, upper-casing, and stored
// strings.
#include "ui/format.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {
namespace {

// Lays numbers into picture masks, pads and upper-cases text, and keeps strings in blocks counted
// by a memory gate. FormatNumber scans the mask, gets the digits from FixedText and fills them in
// from the right. StoreString asks the gate for the bytes before it builds a block, and
// StoredString returns the same count once, through Reset, with a move passing that duty on.
constexpr std::size_t kMaxShort = 255;

bool IsPicture(char c) { return std::string_view("#@*$-+,.").find(c) != std::string_view::npos; }
bool IsDigitPosition(char c) { return c == '#' || c == '@' || c == '*' || c == '$'; }

}  // namespace

std::string NumberToText(std::int32_t n) { return std::to_string(n); }

std::string FormatNumber(std::string_view mask, numbers::Real48 value) {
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
      // The last comma or point wins, so in "#,###.##" the point marks the decimals and the comma
      // only groups. In "#,###" the comma itself is the decimal mark, with three decimals after
      // it.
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
  // From here digits counts characters of text, and the decimal point in it takes one.
  if (decimals > 0) ++digits;

  const bool floating_minus = negative && !sign_in_mask && fill == ' ';
  const std::size_t needed = (dollar ? 1u : 0u) + (floating_minus ? 1u : 0u);

  std::string text = FixedText(value, static_cast<int>(decimals));
  if (text.size() < digits) text.insert(0, digits - text.size(), ' ');
  std::size_t lead = text.find_first_not_of(' ');
  if (lead == std::string::npos) lead = text.size();

  // Too many characters, or no free blanks for the dollar and the minus, fill the digit positions
  // with stars: "##" gives "**" for 123 and for -12.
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
  // The dollar goes right before the number and the minus before the dollar: "$####" with -5 gives
  // "  -$5".
  if (dollar) {
    text[lead - 1] = '$';
    --lead;
  }
  if (floating_minus) text[lead - 1] = '-';

  std::size_t j = text.size();
  // Works from the right so that the last digits line up. "#,###.##" with 12.5 takes 50, keeps its
  // point, takes 12, and blanks the comma because only fill is left.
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
        // Separators filled above use up characters of text too, so it can run out before the mask
        // does.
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
  // Without this test a self-move would release the block and lose the string.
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
  // Must come before the clear, since the block's size is the count to return. A null gate makes a
  // second Reset harmless; a gate in use has to outlive the handle.
  if (gate_ != nullptr) gate_->Release(block_.size());
  gate_ = nullptr;
  block_.clear();
}

StoredString StoreString(console::AllocationGate& gate, std::string_view s) {
  // The length is kept in one byte, which holds 255 at most.
  s = s.substr(0, std::min(s.size(), kMaxShort));
  StoredString stored;
  if (!gate.TryAllocate(s.size() + 1)) return stored;
  // Set only once the gate has agreed, so a refused string stays none and releases nothing.
  stored.gate_ = &gate;
  stored.block_.reserve(s.size() + 1);
  stored.block_.push_back(static_cast<std::uint8_t>(s.size()));
  for (char c : s) stored.block_.push_back(static_cast<std::uint8_t>(c));
  return stored;
}

std::string_view StoredText(const StoredString& stored) {
  // None has no length byte to read. A stored empty string is different: its block is one byte,
  // holding 0.
  if (!stored) return {};
  const std::size_t len = stored.block_[0];
  return std::string_view(reinterpret_cast<const char*>(stored.block_.data() + 1), len);
}

std::string FetchString(const StoredString& stored) { return std::string(StoredText(stored)); }

}  // namespace ui
