// Small string routines every screen shares: integers as text, reals through a picture
// mask, padding, upper-casing, and strings kept in exactly-sized counted blocks.
// Strings are code page 437 bytes; results never exceed 255 characters where the
// inputs do not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/memory_gate.h"
#include "numbers/numbers.h"

namespace ui {

// Decimal digits with a leading minus for negatives, no blanks.
std::string NumberToText(std::int32_t n);

// The mask with its numeric field (the first run of "#@*$-+,." characters) filled in
// with value, rounded half away from zero on the exact value.
std::string FormatNumber(std::string_view mask, numbers::Real48 value);

// s followed by copies of ch up to len characters; never shortens s.
std::string PadWith(std::string_view s, char ch, std::size_t len);
std::string PadRight(std::string_view s, std::size_t len);

// a-z to A-Z; every other byte unchanged.
// One character with a-z turned into A-Z; every other byte unchanged.
char UpperChar(char c);
std::string UpperCase(std::string_view s);

// The magnitude of value with `decimals` decimals, exact (numbers::FixedText). Shared
// by FormatNumber and the real field (which puts the minus sign in front itself).
using numbers::FixedText;

// A string held in a block of exactly length + 1 bytes counted against the memory
// gate; the bytes are given back when the handle goes. An empty handle is "none".
class StoredString {
 public:
  StoredString() = default;  // none
  StoredString(StoredString&& other) noexcept;
  StoredString& operator=(StoredString&& other) noexcept;
  StoredString(const StoredString&) = delete;
  StoredString& operator=(const StoredString&) = delete;
  ~StoredString();

  explicit operator bool() const { return gate_ != nullptr; }
  // Bytes counted for the block (length + 1), 0 for none.
  std::size_t Size() const { return block_.size(); }
  // Gives the bytes back now; the handle becomes none.
  void Reset();

 private:
  friend StoredString StoreString(console::AllocationGate& gate, std::string_view s);
  friend std::string_view StoredText(const StoredString& stored);
  console::AllocationGate* gate_ = nullptr;
  std::vector<std::uint8_t> block_;  // length byte, then the characters
};

// Cuts s to 255 characters; none (and nothing counted) when the gate refuses.
StoredString StoreString(console::AllocationGate& gate, std::string_view s);
// The stored string, or "" for none.
std::string FetchString(const StoredString& stored);
// The same without a copy, valid while the handle holds it.
std::string_view StoredText(const StoredString& stored);

}  // namespace ui
