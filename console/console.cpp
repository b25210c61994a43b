// The screen model, code page 437, keys, the memory gate and the Console itself.
#include "console/console.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <ostream>
#include <utility>

namespace console {

// ---------------------------------------------------------------- code page 437

namespace {

// Unicode code point of every code page 437 byte; the control range uses the glyphs
// of the PC character set, not the C0 controls.
constexpr std::array<char32_t, 256> kCp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00: NUL smileys suits bullet
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //     inverse bullet .. sun
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10: pointers, arrows, pilcrow
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //     arrows, right angle, triangles
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20: space and punctuation
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //     ( ) * + , - . /
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30: digits
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //     8 9 : ; < = > ?
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40: @ A-G
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //     H-O
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50: P-W
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //     X-Z [ \ ] ^ _
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60: ` a-g
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //     h-o
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70: p-w
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //     x-z { | } ~ house
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80: accented letters
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //     ê ë è ï î ì Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90: É æ Æ ô ö ò û ù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //     ÿ Ö Ü, currency signs
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0: á í ó ú ñ Ñ ª º
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //     ¿ ⌐ ¬ ½ ¼ ¡ « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0: shades, box drawing
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //     box drawing
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0: box drawing
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //     box drawing
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0: box drawing
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //     box drawing, blocks
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0: Greek, ß, µ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //     Greek, ∞, ∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0: maths signs
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //     ° ∙ · √ ⁿ ² ■ NBSP
};

struct Utf8Glyph {
  std::array<char, 4> bytes{};
  std::size_t size = 0;
};

constexpr Utf8Glyph EncodeUtf8(char32_t cp) {
  Utf8Glyph g;
  auto put = [&g](unsigned v) { g.bytes[g.size++] = static_cast<char>(v); };
  if (cp < 0x80) {
    put(static_cast<unsigned>(cp));
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> BuildGlyphs() {
  std::array<Utf8Glyph, 256> glyphs{};
  for (std::size_t i = 0; i < 256; ++i) glyphs[i] = EncodeUtf8(kCp437[i]);
  glyphs[0] = EncodeUtf8(U' ');  // NUL cells are blank on screen
  return glyphs;
}

constexpr std::array<Utf8Glyph, 256> kGlyphs = BuildGlyphs();

}  // namespace

std::string_view Cp437ToUtf8(std::uint8_t ch) {
  const Utf8Glyph& g = kGlyphs[ch];
  return std::string_view(g.bytes.data(), g.size);
}

std::string CodePointToUtf8(char32_t cp) {
  const Utf8Glyph g = EncodeUtf8(cp);
  return std::string(g.bytes.data(), g.size);
}

std::string Cp437TextToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\0') {
      out.push_back('\0');
    } else {
      out.append(Cp437ToUtf8(static_cast<std::uint8_t>(c)));
    }
  }
  return out;
}

namespace {

// The next code point of UTF-8 text at i (moved past it); nullopt for a malformed,
// overlong or surrogate sequence.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
  const std::uint8_t lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t least = 0;  // below this the sequence is overlong
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (i + length > text.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += length;
  return cp;
}

}  // namespace

std::optional<std::string> Utf8TextToCp437(std::string_view text, std::string* problem) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<char32_t> cp = DecodeUtf8(text, i);
    if (!cp) {
      if (problem != nullptr) *problem = "not UTF-8 text";
      return std::nullopt;
    }
    const auto* found = std::find(kCp437.begin(), kCp437.end(), *cp);
    if (found == kCp437.end()) {
      if (problem != nullptr) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(*cp));
        *problem = std::string(name) + " is not a code page 437 character";
      }
      return std::nullopt;
    }
    out.push_back(static_cast<char>(found - kCp437.begin()));
  }
  return out;
}

// ---------------------------------------------------------------- screen

std::string Screen::Chars(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len; ++c) {
    if (Inside(row, c)) out.push_back(static_cast<char>(At(row, c).ch));
  }
  return out;
}

std::string Screen::Text(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len; ++c) {
    if (Inside(row, c)) out.append(Cp437ToUtf8(At(row, c).ch));
  }
  return out;
}

std::string Screen::Dump() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    int last = kColumns;
    while (last >= 1 && (At(r, last).ch == ' ' || At(r, last).ch == 0)) --last;
    out.append(Text(r, 1, last));
    out.push_back('\n');
  }
  return out;
}

std::string Screen::AttrDump(int row) const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  if (row < 1 || row > kRows) return out;
  for (int c = 1; c <= kColumns; ++c) {
    const std::uint8_t a = At(row, c).attr;
    out.push_back(kHex[a >> 4]);
    out.push_back(kHex[a & 0x0F]);
  }
  return out;
}

// The shape is judged by the share of the cell the scan lines cover, so that both the
// 8-line colour cell and the 14-line monochrome cell come out right.
CursorState::Shape CursorState::GetShape() const {
  if (!Visible()) return Shape::Hidden;
  const int covered = end_line - start_line + 1;
  const int height = end_line + 1;
  if (covered * 4 <= height) return Shape::Underline;
  if (covered * 4 >= height * 3) return Shape::FullBlock;
  return Shape::HalfBlock;
}

// ---------------------------------------------------------------- keys

namespace {

struct NamedKey {
  std::uint16_t code;
  const char* name;
};

constexpr NamedKey kKeyNames[] = {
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

constexpr KeyCode Make(std::uint8_t scan, std::uint8_t ch) {
  return KeyCode{static_cast<std::uint16_t>((scan << 8) | ch)};
}

}  // namespace

KeyCode CharKey(std::uint8_t ch) {
  switch (ch) {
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
  if (ch >= 1 && ch <= 26) return Make(kLetterScan[ch - 1], ch);
  if (ch >= 'a' && ch <= 'z') return Make(kLetterScan[ch - 'a'], ch);
  if (ch >= 'A' && ch <= 'Z') return Make(kLetterScan[ch - 'A'], ch);
  for (const CharScan& p : kPunctScan) {
    if (static_cast<std::uint8_t>(p.ch) == ch) return Make(p.scan, ch);
  }
  return Make(0, ch);  // typed with Alt and the keypad: no scan code
}

KeyCode AltLetterKey(char letter) {
  const int lower = std::tolower(static_cast<unsigned char>(letter));
  if (lower < 'a' || lower > 'z') return keys::kNone;
  return Make(kLetterScan[lower - 'a'], 0);
}

std::ostream& operator<<(std::ostream& os, KeyCode key) {
  for (const NamedKey& k : kKeyNames) {
    if (k.code == key.code) return os << k.name;
  }
  const std::uint8_t ch = key.Char();
  const std::uint8_t scan = key.Scan();
  if (key.IsExtended()) {
    if (scan >= 0x3B && scan <= 0x44) return os << "F" << (scan - 0x3B + 1);
    if (scan >= 0x54 && scan <= 0x5D) return os << "Shift-F" << (scan - 0x54 + 1);
    if (scan >= 0x5E && scan <= 0x67) return os << "Ctrl-F" << (scan - 0x5E + 1);
    if (scan >= 0x68 && scan <= 0x71) return os << "Alt-F" << (scan - 0x68 + 1);
    for (int i = 0; i < 26; ++i) {
      if (scan != 0 && kLetterScan[i] == scan) return os << "Alt-" << static_cast<char>('A' + i);
    }
  } else if (ch >= 0x20 && ch < 0x7F) {
    return os << '\'' << static_cast<char>(ch) << '\'';
  } else if (ch >= 1 && ch <= 26) {
    return os << "Ctrl-" << static_cast<char>('A' + ch - 1);
  }
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(key.code));
  return os << buf;
}

// ---------------------------------------------------------------- memory gate

bool AllocationGate::TryAllocate(std::size_t bytes) {
  ++requests_;
  if (fail_at_ != 0 && requests_ == fail_at_) return false;
  if (fail_from_ != 0 && requests_ >= fail_from_) return false;
  if (limit_ && (in_use_ > *limit_ || bytes > *limit_ - in_use_)) return false;
  in_use_ += bytes;
  return true;
}

void AllocationGate::Release(std::size_t bytes) { in_use_ -= std::min(bytes, in_use_); }

// Only the limit shrinks the free block; a failure planned for a request is a fault of
// that request and is not announced here. Without a limit memory is unbounded.
std::size_t AllocationGate::LargestFree() const {
  if (!limit_) return std::numeric_limits<std::size_t>::max();
  return *limit_ > in_use_ ? *limit_ - in_use_ : 0;
}

// ---------------------------------------------------------------- console

namespace {
constexpr std::uint8_t kCursorHiddenLine = 0x20;

bool ValidRect(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= kColumns && bottom <= kRows && left <= right &&
         top <= bottom;
}
}  // namespace

Console::Console(ConsoleBackend& backend)
    : backend_(backend),
      mode_(backend.Mode()),
      keyboard_([this] { return BaseReadKey(); }) {
  // The text attribute is the one under the cursor; on a fresh screen that is 07h.
  text_attr_ = screen_.At(cursor_.row, cursor_.col).attr;
  ShowCursor();
}

void Console::PutText(std::string_view text, int row, int col, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (Screen::Inside(row, c)) screen_.At(row, c) = Cell{static_cast<std::uint8_t>(text[i]), attr};
  }
}

void Console::PutTextInWindow(std::string_view text, int row, int col, std::uint8_t attr) {
  const int r = window_.top + row - 1;
  if (r < window_.top || r > window_.bottom) return;
  const std::uint8_t mapped = MapAttr(attr);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = window_.left + col - 1 + static_cast<int>(i);
    if (c >= window_.left && c <= window_.right && Screen::Inside(r, c)) {
      screen_.At(r, c) = Cell{static_cast<std::uint8_t>(text[i]), mapped};
    }
  }
}

void Console::PutChars(std::string_view text, int row, int col) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (Screen::Inside(row, c)) screen_.At(row, c).ch = static_cast<std::uint8_t>(text[i]);
  }
}

// The header starts at left + 1 + (inner - length) / 2, so an odd spare column goes
// to the right of it.
void Console::DrawFrame(int left, int top, int right, int bottom, std::uint8_t frame_attr,
                        std::uint8_t header_attr, std::string_view header) {
  if (right <= left || bottom <= top) return;
  auto put = [this, frame_attr](int row, int col, std::uint8_t ch) {
    if (Screen::Inside(row, col)) screen_.At(row, col) = Cell{ch, frame_attr};
  };
  const auto [top_left, bottom_left, top_right, bottom_right, horizontal, vertical] = frame_;
  for (int c = left + 1; c < right; ++c) {
    put(top, c, horizontal);
    put(bottom, c, horizontal);
  }
  for (int r = top + 1; r < bottom; ++r) {
    put(r, left, vertical);
    put(r, right, vertical);
  }
  put(top, left, top_left);
  put(bottom, left, bottom_left);
  put(top, right, top_right);
  put(bottom, right, bottom_right);

  const int inner = right - left - 1;
  const std::string_view cut = header.substr(0, std::min(header.size(), static_cast<std::size_t>(inner)));
  if (cut.empty()) return;
  PutText(cut, top, left + 1 + (inner - static_cast<int>(cut.size())) / 2, header_attr);
}

// A rectangle that is not on the screen is refused: there would be nothing sound to
// copy or to write back.
bool Console::SaveRect(int left, int top, int right, int bottom, bool allocate, CellBuffer& buffer) {
  if (!ValidRect(left, top, right, bottom)) return false;
  const std::size_t cells = static_cast<std::size_t>(right - left + 1) * static_cast<std::size_t>(bottom - top + 1);
  if (allocate && !memory_.TryAllocate(cells * 2)) return false;
  buffer.clear();
  buffer.reserve(cells);
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) buffer.push_back(screen_.At(r, c));
  }
  return true;
}

// Writes back as many cells as the buffer holds; the release gives back what the
// buffer's allocation counted, and an empty buffer releases nothing.
void Console::RestoreRect(int left, int top, int right, int bottom, bool release, CellBuffer& buffer) {
  if (ValidRect(left, top, right, bottom)) {
    std::size_t i = 0;
    for (int r = top; r <= bottom && i < buffer.size(); ++r) {
      for (int c = left; c <= right && i < buffer.size(); ++c) screen_.At(r, c) = buffer[i++];
    }
  }
  if (release && !buffer.empty()) {
    memory_.Release(buffer.size() * 2);
    buffer.clear();
    buffer.shrink_to_fit();
  }
}

void Console::SetActiveWindow(int left, int top, int right, int bottom) {
  if (!ValidRect(left, top, right, bottom)) return;
  window_ = Rect{left, top, right, bottom};
  cursor_.col = left;
  cursor_.row = top;
}

void Console::ClearWindow() {
  for (int r = window_.top; r <= window_.bottom; ++r) {
    for (int c = window_.left; c <= window_.right; ++c) {
      if (Screen::Inside(r, c)) screen_.At(r, c) = Cell{' ', text_attr_};
    }
  }
  cursor_.col = window_.left;
  cursor_.row = window_.top;
}

void Console::ClearLineEnd() {
  if (cursor_.row < window_.top || cursor_.row > window_.bottom) return;
  for (int c = std::max(cursor_.col, window_.left); c <= window_.right; ++c) {
    if (Screen::Inside(cursor_.row, c)) screen_.At(cursor_.row, c) = Cell{' ', text_attr_};
  }
}

// Keeps the foreground and drops the blink bit with the old background.
void Console::SetBackground(std::uint8_t colour) {
  text_attr_ = static_cast<std::uint8_t>((text_attr_ & 0x0F) | ((colour & 0x07) << 4));
}

// Monochrome: a black or blue background is normal video, the foreground becoming
// 0 (black), 1 (blue: underlined on a mono card), 15 (any intense colour) or 7; any
// other background is reverse video, 70h. Blink is dropped.
std::uint8_t Console::MapAttr(std::uint8_t attr) const {
  if (mode_ != VideoMode::Mono) return attr;
  const std::uint8_t fg = attr & 0x0F;
  const std::uint8_t bg = (attr >> 4) & 0x07;
  if (bg > 1) return 0x70;
  if (fg == 0) return 0x00;
  if (fg == 1) return 0x01;
  return (fg & 0x08) ? 0x0F : 0x07;
}

// Shapes in the scan lines of a colour card's 8-line cell; the half block covers the
// lower half.
void Console::HideCursor() { SetCursorLines(kCursorHiddenLine, 0); }
void Console::ShowCursor() { SetCursorLines(6, 7); }
void Console::HalfBlockCursor() { SetCursorLines(4, 7); }
void Console::FullBlockCursor() { SetCursorLines(0, 7); }

void Console::SetCursorLines(std::uint8_t start, std::uint8_t end) {
  cursor_.start_line = start;
  cursor_.end_line = end;
}

void Console::GetCursor(std::uint16_t& position, std::uint16_t& shape) const {
  position = static_cast<std::uint16_t>((cursor_.row << 8) | cursor_.col);
  shape = static_cast<std::uint16_t>((cursor_.start_line << 8) | cursor_.end_line);
}

// A position off the screen is not taken; the shape always is.
void Console::SetCursor(std::uint16_t position, std::uint16_t shape) {
  MoveCursorAbs(position & 0xFF, position >> 8);
  SetCursorLines(static_cast<std::uint8_t>(shape >> 8), static_cast<std::uint8_t>(shape & 0xFF));
}

void Console::MoveCursor(int col, int row) {
  const int c = window_.left + col - 1;
  const int r = window_.top + row - 1;
  if (col < 1 || row < 1 || c > window_.right || r > window_.bottom) return;
  MoveCursorAbs(c, r);
}

void Console::MoveCursorAbs(int col, int row) {
  if (!Screen::Inside(row, col)) return;
  cursor_.col = col;
  cursor_.row = row;
}

// ---------------------------------------------------------------- keys

std::optional<KeyCode> Console::TakeFromBackend(std::optional<std::chrono::milliseconds> timeout) {
  std::optional<KeyCode> key = backend_.WaitKey(timeout);
  if (key) typeahead_.push_back(*key);
  return key;
}

// A back end that gives up a wait without a key (it should not) yields the key word
// 0, which readers see as Ctrl-Break, rather than a wait that spins.
KeyCode Console::BaseReadKey() {
  Present();
  if (typeahead_.empty()) {
    std::optional<KeyCode> key = backend_.WaitKey(std::nullopt);
    return key.value_or(keys::kNone);
  }
  const KeyCode key = typeahead_.front();
  typeahead_.pop_front();
  return key;
}

KeyboardService Console::ReplaceKeyboardService(KeyboardService service) {
  return std::exchange(keyboard_, std::move(service));
}

KeyCode Console::ReadKeyCode() { return keyboard_ ? keyboard_() : BaseReadKey(); }

std::uint8_t Console::ReadKeyChar() {
  if (pending_scan_) return *std::exchange(pending_scan_, std::nullopt);
  const KeyCode key = ReadKeyCode();
  if (key.code == 0) return 3;
  if (key.IsExtended()) {
    pending_scan_ = key.Scan();
    return 0;
  }
  return key.Char();
}

bool Console::KeyWaiting() {
  return pending_scan_.has_value() || !typeahead_.empty() ||
         TakeFromBackend(std::chrono::milliseconds{0}).has_value();
}

// With a scan code pending, the next thing read is that scan code, so that is shown
// as the key (character = scan code).
bool Console::PeekKeyCode(KeyCode& key) {
  if (pending_scan_) {
    key = KeyCode{*pending_scan_};
    return true;
  }
  if (typeahead_.empty() && !TakeFromBackend(std::chrono::milliseconds{0})) return false;
  key = typeahead_.front();
  return true;
}

void Console::FlushKeys() {
  typeahead_.clear();
  pending_scan_.reset();
  while (backend_.WaitKey(std::chrono::milliseconds{0})) {
  }
}

bool Console::WaitForKey(std::optional<std::chrono::milliseconds> timeout) {
  if (KeyWaiting()) return true;
  Present();
  return TakeFromBackend(timeout).has_value();
}

// ---------------------------------------------------------------- sound

// The speaker is a bell: the first tone after silence rings it once.
void Console::ToneOn(int hz) {
  if (hz < 19) return;
  if (!tone_on_) backend_.Bell();
  tone_on_ = true;
}

void Console::ToneOff() { tone_on_ = false; }

void Console::Pause(std::chrono::milliseconds duration) {
  Present();
  backend_.Sleep(duration);
}

void Console::Beep() {
  ToneOn(3200);
  Pause(std::chrono::milliseconds{28});
  ToneOn(670);
  Pause(std::chrono::milliseconds{10});
  ToneOff();
}

void Console::Present() { backend_.Present(screen_, cursor_); }

}  // namespace console
