// Text as the program stores it and as the world writes it: the code page 437 table
// and the one UTF-8 codec. The lowest layer; it depends on nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// ---------------------------------------------------------------- UTF-8

// The UTF-8 form of one code point, held without allocating.
struct Utf8Bytes {
  std::array<char, 4> bytes{};
  std::size_t size = 0;
  constexpr std::string_view View() const { return std::string_view(bytes.data(), size); }
};

// The UTF-8 bytes of a code point (up to U+10FFFF).
constexpr Utf8Bytes EncodeUtf8(char32_t cp) {
  Utf8Bytes out;
  const auto put = [&out](char32_t v) { out.bytes[out.size++] = static_cast<char>(v); };
  if (cp < 0x80) {
    put(cp);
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
  return out;
}

std::string CodePointToUtf8(char32_t cp);

// Text fit to be written to a terminal: each control character (C0, DEL and C1) as
// \u00XX and each byte that is no UTF-8 as \xHH; all else as it is. Text that holds
// no escape sequence of its own can then neither retitle nor clear the terminal.
std::string EscapeControls(std::string_view bytes);

// What starts some bytes, read as UTF-8.
struct Utf8Char {
  enum class Status : std::uint8_t {
    Ok,          // a well-formed character: code_point, length its bytes
    Malformed,   // not UTF-8: length is how many bytes to drop (at least 1) to go on
    Incomplete,  // the bytes end inside a character that is well formed so far;
                 // length is all of them (0 for no bytes)
  };
  Status status = Status::Incomplete;
  char32_t code_point = 0;
  std::size_t length = 0;
  friend bool operator==(const Utf8Char&, const Utf8Char&) = default;
};

// Decodes the character at the start of bytes. Overlong forms, surrogates and code
// points past U+10FFFF are malformed; what is dropped for them is the longest start
// that could have begun a character, so the byte that broke it is read afresh.
Utf8Char DecodeUtf8(std::string_view bytes);

// ---------------------------------------------------------------- hex digits

enum class HexCase { Lower, Upper };
// Appends the low `digits` hex digits of value, the most significant first.
void AppendHex(std::string& out, std::uint64_t value, int digits, HexCase letters);

// ---------------------------------------------------------------- code page 437

// The Unicode character of a code page 437 byte: the control range has the PC
// character set's glyphs, not the C0 controls; 00h is U+0000.
char32_t Cp437CodePoint(std::uint8_t ch);
// The code page 437 byte of a character; nullopt when the code page has none.
std::optional<std::uint8_t> UnicodeToCp437(char32_t cp);

// UTF-8 for a code page 437 byte (0 shows as a blank).
std::string_view Cp437ToUtf8(std::uint8_t ch);

// Stored text (code page 437) as UTF-8, each byte as its glyph; 00h becomes U+0000
// rather than the blank a screen shows, so that the conversion can be undone.
std::string Cp437TextToUtf8(std::string_view text);
// UTF-8 text as code page 437 bytes, the inverse of Cp437TextToUtf8; nullopt when the
// text is not UTF-8 or holds a character the code page has no byte for (a control
// character other than U+0000 among them), with the reason in *problem.
std::optional<std::string> Utf8TextToCp437(std::string_view text, std::string* problem = nullptr);

}  // namespace text
