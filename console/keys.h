// Keys as a PC keyboard gives them: 16-bit key codes, the named keys, and the 8-bit
// menu keys with their sets.
#pragma once

#include <array>
#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <vector>

namespace console {

// A 16-bit key value: low byte the character, high byte the scan code; a character of
// 0 marks an extended key.
struct KeyCode {
  std::uint16_t code = 0;
  constexpr std::uint8_t Char() const { return static_cast<std::uint8_t>(code & 0xFF); }
  constexpr std::uint8_t Scan() const { return static_cast<std::uint8_t>(code >> 8); }
  constexpr bool IsExtended() const { return Char() == 0; }
  friend constexpr bool operator==(KeyCode, KeyCode) = default;
};
std::ostream& operator<<(std::ostream& os, KeyCode key);

// The key a character makes on a PC keyboard (its scan code beside it): 'a' gives
// 1E61h, Enter (13) 1C0Dh, Esc (27) 011Bh, Backspace (8) 0E08h.
KeyCode CharKey(std::uint8_t ch);
// Alt plus a letter (either case): 00h with the letter's scan code, e.g. Alt-X 2D00h.
KeyCode AltLetterKey(char letter);
// Alt with a digit, '-' or '=' (Alt-1 7800h .. Alt-0 8100h, Alt-- 8200h, Alt-= 8300h);
// nullopt for any other character.
std::optional<KeyCode> AltDigitKey(char c);

// The keys that are named rather than typed: what terminals send sequences for and
// consoles give virtual-key codes for.
enum class NamedKey : std::uint8_t {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Up, Down, Right, Left, Home, End, PageUp, PageDown, Insert, Delete, Tab,
};
// Modifier bits of a named key, in xterm's order (its parameter is 1 + the bits).
namespace keymods {
inline constexpr int kShift = 1;
inline constexpr int kAlt = 2;
inline constexpr int kCtrl = 4;
}  // namespace keymods
// The one key table of every back end: the code a PC keyboard gives for the key
// alone and with Shift, Ctrl or Alt (enhanced keyboard codes; Alt wins over Ctrl over
// Shift, as in the BIOS; Shift on a cursor key gives the plain key).
KeyCode NamedKeyCode(NamedKey key, int mods);

// Keys waiting to be read, first in, first out: a vector read from the front and
// begun again once read through, so that keys taken as they come allocate nothing
// and always run the same code (a deque takes a new block every 256 keys).
class KeyQueue {
 public:
  bool Empty() const { return next_ == keys_.size(); }
  KeyCode Front() const { return keys_[next_]; }
  void Push(KeyCode key) { keys_.push_back(key); }
  void Pop() {
    if (++next_ == keys_.size()) {
      Clear();
    } else if (next_ >= kCompactAt && 2 * next_ >= keys_.size()) {
      // Never empty for long (a long paste read slowly): the read part goes.
      keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(next_));
      next_ = 0;
    }
  }
  void Clear() {
    keys_.clear();
    next_ = 0;
  }

 private:
  static constexpr std::size_t kCompactAt = 1024;
  std::vector<KeyCode> keys_;
  std::size_t next_ = 0;
};

namespace keys {
inline constexpr KeyCode kNone{0x0000};
inline constexpr KeyCode kEsc{0x011B};
inline constexpr KeyCode kEnter{0x1C0D};
inline constexpr KeyCode kBackspace{0x0E08};
inline constexpr KeyCode kTab{0x0F09};
inline constexpr KeyCode kShiftTab{0x0F00};
inline constexpr KeyCode kF1{0x3B00};
inline constexpr KeyCode kF2{0x3C00};
inline constexpr KeyCode kF3{0x3D00};
inline constexpr KeyCode kF4{0x3E00};
inline constexpr KeyCode kF5{0x3F00};
inline constexpr KeyCode kF6{0x4000};
inline constexpr KeyCode kF7{0x4100};
inline constexpr KeyCode kF8{0x4200};
inline constexpr KeyCode kF9{0x4300};
inline constexpr KeyCode kF10{0x4400};
inline constexpr KeyCode kShiftF1{0x5400};
inline constexpr KeyCode kCtrlF1{0x5E00};
inline constexpr KeyCode kAltF1{0x6800};
inline constexpr KeyCode kHome{0x4700};
inline constexpr KeyCode kUp{0x4800};
inline constexpr KeyCode kPageUp{0x4900};
inline constexpr KeyCode kLeft{0x4B00};
inline constexpr KeyCode kRight{0x4D00};
inline constexpr KeyCode kEnd{0x4F00};
inline constexpr KeyCode kDown{0x5000};
inline constexpr KeyCode kPageDown{0x5100};
inline constexpr KeyCode kInsert{0x5200};
inline constexpr KeyCode kDelete{0x5300};
inline constexpr KeyCode kCtrlLeft{0x7300};
inline constexpr KeyCode kCtrlRight{0x7400};
inline constexpr KeyCode kCtrlEnd{0x7500};
inline constexpr KeyCode kCtrlHome{0x7700};
}  // namespace keys

// The 8-bit form of a key used by menus, choice fields and the pick list: the
// character, or for an extended key its scan code + 128. Bit 7 is set rather than
// added, so that the enhanced keys with scan codes of 80h and up (Ctrl-Up 8D00h) never
// wrap round onto Enter or Esc.
using MenuKeyChar = std::uint8_t;
constexpr MenuKeyChar ToMenuKeyChar(KeyCode key) {
  return key.IsExtended() ? static_cast<MenuKeyChar>(key.Scan() | 0x80) : key.Char();
}
namespace menukeys {
inline constexpr MenuKeyChar kEnter = 13;
inline constexpr MenuKeyChar kEsc = 27;
inline constexpr MenuKeyChar kHome = 199;
inline constexpr MenuKeyChar kUp = 200;
inline constexpr MenuKeyChar kLeft = 203;
inline constexpr MenuKeyChar kRight = 205;
inline constexpr MenuKeyChar kEnd = 207;
inline constexpr MenuKeyChar kDown = 208;
inline constexpr MenuKeyChar kPageDown = 209;
inline constexpr MenuKeyChar kAltF1 = 232;
}  // namespace menukeys

// A 256-bit set of MenuKeyChar values.
class MenuKeySet {
 public:
  MenuKeySet() = default;
  MenuKeySet(std::initializer_list<MenuKeyChar> members) {
    for (MenuKeyChar m : members) Add(m);
  }
  void Add(MenuKeyChar m) { bits_[m / 64] |= (std::uint64_t{1} << (m % 64)); }
  bool Contains(MenuKeyChar m) const { return (bits_[m / 64] >> (m % 64)) & 1u; }
  friend bool operator==(const MenuKeySet&, const MenuKeySet&) = default;

 private:
  std::array<std::uint64_t, 4> bits_{};
};

}  // namespace console
