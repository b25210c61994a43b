// The code page 437 table: every byte's Unicode character, and text converted both ways.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "text/text.h"

namespace text {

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

constexpr std::array<Utf8Bytes, 256> BuildGlyphs() {
  std::array<Utf8Bytes, 256> glyphs{};
  for (std::size_t i = 0; i < 256; ++i) glyphs[i] = EncodeUtf8(kCp437[i]);
  glyphs[0] = EncodeUtf8(U' ');  // NUL cells are blank on screen
  return glyphs;
}

constexpr std::array<Utf8Bytes, 256> kGlyphs = BuildGlyphs();

// The table turned round: (code point, byte) sorted by code point.
using Reverse = std::array<std::pair<char32_t, std::uint8_t>, 256>;
constexpr Reverse BuildReverse() {
  Reverse reverse{};
  for (std::size_t i = 0; i < 256; ++i) reverse[i] = {kCp437[i], static_cast<std::uint8_t>(i)};
  std::sort(reverse.begin(), reverse.end());
  return reverse;
}

constexpr Reverse kReverse = BuildReverse();

}  // namespace

char32_t Cp437CodePoint(std::uint8_t ch) { return kCp437[ch]; }

std::optional<std::uint8_t> UnicodeToCp437(char32_t cp) {
  const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), cp,
                                   [](const auto& entry, char32_t v) { return entry.first < v; });
  if (it == kReverse.end() || it->first != cp) return std::nullopt;
  return it->second;
}

std::string_view Cp437ToUtf8(std::uint8_t ch) { return kGlyphs[ch].View(); }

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

std::optional<std::string> Utf8TextToCp437(std::string_view text, std::string* problem) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char next = DecodeUtf8(text.substr(i));
    if (next.status != Utf8Char::Status::Ok) {
      if (problem != nullptr) *problem = "not UTF-8 text";
      return std::nullopt;
    }
    const std::optional<std::uint8_t> byte = UnicodeToCp437(next.code_point);
    if (!byte) {
      if (problem != nullptr) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(next.code_point));
        *problem = std::string(name) + " is not a code page 437 character";
      }
      return std::nullopt;
    }
    out.push_back(static_cast<char>(*byte));
    i += next.length;
  }
  return out;
}

}  // namespace text
