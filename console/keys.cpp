// PC key codes: the keys characters make, and key names for test messages.
#include "console/keys.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <ostream>

namespace console {

namespace {

// Converts characters, Alt combinations and named keys to 16-bit key codes, and turns codes back
// into readable text. The conversions are lookups in constant tables with no state kept between
// calls, so they may be called in any order. Typed characters and Alt letters share one table of
// letter scan codes, which the output operator searches in reverse to name Alt letters. Named keys
// take their codes from a separate table inside NamedKeyCode.
struct KeyName {
  std::uint16_t code;
  const char* name;
};

// Searched before the general rules when printing, so 1C0Dh comes out as Enter and not as Ctrl-M,
// which its character 13 would otherwise give.
constexpr KeyName kKeyNames[] = {
    {0x011B, "Esc"},        {0x1C0D, "Enter"},      {0x0E08, "Backspace"},
    {0x0F09, "Tab"},        {0x0F00, "Shift-Tab"},  {0x4700, "Home"},
    {0x4800, "Up"},         {0x4900, "PgUp"},       {0x4B00, "Left"},
    {0x4D00, "Right"},      {0x4F00, "End"},        {0x5000, "Down"},
    {0x5100, "PgDn"},       {0x5200, "Ins"},        {0x5300, "Del"},
    {0x7300, "Ctrl-Left"},  {0x7400, "Ctrl-Right"}, {0x7500, "Ctrl-End"},
    {0x7700, "Ctrl-Home"},
};

// Scan codes of the letters a..z on a PC keyboard.
constexpr std::uint8_t kLetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// Scan codes of the other printable keys, unshifted and shifted characters alike.
struct CharScan {
  char ch;
  std::uint8_t scan;
};
constexpr CharScan kPunctScan[] = {
    {'1', 0x02}, {'!', 0x02}, {'2', 0x03}, {'@', 0x03}, {'3', 0x04}, {'#', 0x04},
    {'4', 0x05}, {'$', 0x05}, {'5', 0x06}, {'%', 0x06}, {'6', 0x07}, {'^', 0x07},
    {'7', 0x08}, {'&', 0x08}, {'8', 0x09}, {'*', 0x09}, {'9', 0x0A}, {'(', 0x0A},
    {'0', 0x0B}, {')', 0x0B}, {'-', 0x0C}, {'_', 0x0C}, {'=', 0x0D}, {'+', 0x0D},
    {'[', 0x1A}, {'{', 0x1A}, {']', 0x1B}, {'}', 0x1B}, {';', 0x27}, {':', 0x27},
    {'\'', 0x28}, {'"', 0x28}, {'`', 0x29}, {'~', 0x29}, {'\\', 0x2B}, {'|', 0x2B},
    {',', 0x33}, {'<', 0x33}, {'.', 0x34}, {'>', 0x34}, {'/', 0x35}, {'?', 0x35},
    {' ', 0x39},
};

// The scan code is widened to int before the shift, so no bits are lost: 1Eh and 61h make 1E61h.
constexpr KeyCode Make(std::uint8_t scan, std::uint8_t ch) {
  return KeyCode{static_cast<std::uint16_t>((scan << 8) | ch)};
}

}  // namespace

// The special control characters must be tested first: 8, 9, 10 and 13 also lie in the 1..26 range
// below and would get the scan codes of letters.
KeyCode CharKey(std::uint8_t ch) {
  switch (ch) {
    // The result, 0300h, has character 0 and so counts as extended, yet stays distinct from kNone.
    case 0: return Make(0x03, 0);  // Ctrl-2 is how a keyboard types NUL
    case 8: return keys::kBackspace;
    case 9: return keys::kTab;
    case 10: return Make(0x1C, 10);  // Ctrl-Enter
    case 13: return keys::kEnter;
    case 27: return keys::kEsc;
    case 28: return Make(0x2B, 28);   // Ctrl-backslash
    case 29: return Make(0x1B, 29);   // Ctrl-]
    case 30: return Make(0x07, 30);   // Ctrl-6
    case 31: return Make(0x0C, 31);   // Ctrl-minus
    case 127: return Make(0x0E, 127);  // Ctrl-Backspace
    default: break;
  }
  // Control characters count from Ctrl-A = 1: 3 takes entry 2, giving 2E03h.
  if (ch >= 1 && ch <= 26) return Make(kLetterScan[ch - 1], ch);
  if (ch >= 'a' && ch <= 'z') return Make(kLetterScan[ch - 'a'], ch);
  if (ch >= 'A' && ch <= 'Z') return Make(kLetterScan[ch - 'A'], ch);
  for (const CharScan& p : kPunctScan) {
    if (static_cast<std::uint8_t>(p.ch) == ch) return Make(p.scan, ch);
  }
  // Reached by bytes from 128 up, so E9h gives 00E9h.
  return Make(0, ch);  // typed with Alt and the keypad: no scan code
}

// The cast matters because tolower is undefined for negative values other than EOF. A character
// that is not a letter gives kNone, not nullopt as in AltDigitKey.
KeyCode AltLetterKey(char letter) {
  const int lower = std::tolower(static_cast<unsigned char>(letter));
  if (lower < 'a' || lower > 'z') return keys::kNone;
  return Make(kLetterScan[lower - 'a'], 0);
}

std::optional<KeyCode> AltDigitKey(char c) {
  // The digits 1 to 9 have consecutive scan codes, so '3' gives 7A00h and '9' gives 8000h.
  if (c >= '1' && c <= '9') return KeyCode{static_cast<std::uint16_t>((0x78 + (c - '1')) << 8)};
  if (c == '0') return KeyCode{0x8100};
  if (c == '-') return KeyCode{0x8200};
  if (c == '=') return KeyCode{0x8300};
  return std::nullopt;
}

KeyCode NamedKeyCode(NamedKey key, int mods) {
  struct Codes {
    std::uint16_t plain, shift, ctrl, alt;
  };
  // Indexed directly by the NamedKey value with no range check, so rows must stay in enum order
  // and a new key needs its row at the same position.
  static constexpr std::array<Codes, 23> kTable{{
      {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
      {0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
      {0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
      {0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
      {0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
      {0x4000, 0x5900, 0x6300, 0x6D00},  // F6
      {0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
      {0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
      {0x4300, 0x5C00, 0x6600, 0x7000},  // F9
      {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
      {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
      {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
      {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
      {0x5000, 0x5000, 0x9100, 0xA000},  // Down
      {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
      {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
      {0x4700, 0x4700, 0x7700, 0x9700},  // Home
      {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
      {0x4900, 0x4900, 0x8400, 0x9900},  // Page Up
      {0x5100, 0x5100, 0x7600, 0xA100},  // Page Down
      {0x5200, 0x5200, 0x9200, 0xA200},  // Insert
      {0x5300, 0x5300, 0x9300, 0xA300},  // Delete
      {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab (Shift-Tab 0F00)
  }};
  const Codes& c = kTable[static_cast<std::size_t>(key)];
  // The order of these tests sets the precedence: Up with Ctrl and Alt together (mods 6) gives
  // 9800h.
  if (mods & keymods::kAlt) return KeyCode{c.alt};
  if (mods & keymods::kCtrl) return KeyCode{c.ctrl};
  if (mods & keymods::kShift) return KeyCode{c.shift};
  return KeyCode{c.plain};
}

std::ostream& operator<<(std::ostream& os, KeyCode key) {
  for (const KeyName& k : kKeyNames) {
    if (k.code == key.code) return os << k.name;
  }
  const std::uint8_t ch = key.Char();
  const std::uint8_t scan = key.Scan();
  if (key.IsExtended()) {
    // The subtraction yields an int, so a number is printed: scan 40h gives F6. F11 and F12 lie
    // outside these ranges and print in hex.
    if (scan >= 0x3B && scan <= 0x44) return os << "F" << (scan - 0x3B + 1);
    if (scan >= 0x54 && scan <= 0x5D) return os << "Shift-F" << (scan - 0x54 + 1);
    if (scan >= 0x5E && scan <= 0x67) return os << "Ctrl-F" << (scan - 0x5E + 1);
    if (scan >= 0x68 && scan <= 0x71) return os << "Alt-F" << (scan - 0x68 + 1);
    for (int i = 0; i < 26; ++i) {
      if (scan != 0 && kLetterScan[i] == scan) return os << "Alt-" << static_cast<char>('A' + i);
    }
  } else if (ch >= 0x20 && ch < 0x7F) {
    // The scan code is ignored here, so 1E61h and 0061h both print as 'a'.
    return os << '\'' << static_cast<char>(ch) << '\'';
  } else if (ch >= 1 && ch <= 26) {
    // Ctrl-Enter (1C0Ah) has no entry in the name table and therefore prints as Ctrl-J.
    return os << "Ctrl-" << static_cast<char>('A' + ch - 1);
  }
  // Four hex digits, the prefix and the terminator need 7 bytes. Formatting here leaves the
  // stream's own flags unchanged.
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(key.code));
  return os << buf;
}

}  // namespace console
