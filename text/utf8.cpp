// The UTF-8 codec: every place that reads or writes UTF-8 goes through it.
#include <string>
#include <string_view>

#include "text/text.h"

namespace text {

std::string CodePointToUtf8(char32_t cp) { return std::string(EncodeUtf8(cp).View()); }

// The second byte's range rules out overlong forms, surrogates and code points past
// U+10FFFF, so that a sequence is judged byte by byte and an incomplete one can be
// told from a malformed one before it ends.
Utf8Char DecodeUtf8(std::string_view bytes) {
  using Status = Utf8Char::Status;
  if (bytes.empty()) return Utf8Char{Status::Incomplete, 0, 0};
  const auto byte = [&bytes](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return Utf8Char{Status::Ok, lead, 1};
  if (lead < 0xC2 || lead > 0xF4) return Utf8Char{Status::Malformed, 0, 1};  // a stray continuation or no lead
  const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (lead == 0xE0) lo = 0xA0;
  if (lead == 0xED) hi = 0x9F;
  if (lead == 0xF0) lo = 0x90;
  if (lead == 0xF4) hi = 0x8F;
  char32_t cp = lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (k == bytes.size()) return Utf8Char{Status::Incomplete, 0, k};
    const std::uint8_t b = byte(k);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return Utf8Char{Status::Malformed, 0, k};
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return Utf8Char{Status::Ok, cp, length};
}

void AppendHex(std::string& out, std::uint64_t value, int digits, HexCase letters) {
  const char* const set = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += set[(value >> shift) & 0xFu];
}

std::string EscapeControls(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  const auto hex = [&shown](unsigned value, int digits) { AppendHex(shown, value, digits, HexCase::Upper); };
  while (!bytes.empty()) {
    const Utf8Char c = DecodeUtf8(bytes);
    const char32_t cp = c.code_point;
    if (c.status != Utf8Char::Status::Ok) {
      for (std::size_t k = 0; k < c.length; ++k) {
        shown += "\\x";
        hex(static_cast<std::uint8_t>(bytes[k]), 2);
      }
    } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) {
      shown += "\\u";
      hex(static_cast<unsigned>(cp), 4);
    } else {
      shown.append(bytes.substr(0, c.length));
    }
    bytes.remove_prefix(c.length);
  }
  return shown;
}

}  // namespace text
