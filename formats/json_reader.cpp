// JSON (RFC 8259) read into values.
#include <cstdint>
#include <unordered_set>

#include "formats/formats.h"
#include "text/text.h"

namespace formats {

namespace {

// A recursive descent over the text; the first error ends it.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // A value is handed out just when the whole text has been consumed; otherwise the first error
  // is, even if a complete value came before the trailing text. The position is not reset, so a
  // reader serves for one call.
  JsonParse Read() {
    JsonParse result;
    SkipBlanks();
    JsonValue value;
    if (ReadValue(value, 0)) {
      SkipBlanks();
      if (i_ < text_.size()) {
        Fail("text after the end of the JSON value");
      } else {
        result.value = std::move(value);
      }
    }
    if (!result.value) {
      result.error = error_;
      result.error_line = error_line_;
    }
    return result;
  }

 private:
  // Bounds the recursion, and so the stack that a hostile or broken text can use. The outermost
  // value has depth 0, so 65 arrays may nest, but a value inside the innermost would have depth 65
  // and fails.
  static constexpr int kMaxDepth = 64;

  // Keeps the first message and the line reached at that moment. It gives false so that a caller
  // can return it directly and the failure passes up through every level.
  bool Fail(std::string what) {
    if (error_.empty()) {
      error_ = std::move(what);
      error_line_ = line_;
    }
    return false;
  }
  bool AtEnd() const { return i_ >= text_.size(); }
  // Needs AtEnd() to be false: there is no bounds check here.
  char Peek() const { return text_[i_]; }

  // The one place where lines are counted, which is enough because a raw line break inside a
  // string is an error. CR is skipped uncounted, so CR LF makes one line.
  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
      if (Peek() == '\n') ++line_;
      ++i_;
    }
  }

  // The first character decides the kind. Callers skip the blanks before it; on success i_ stands
  // just past the value, with any blanks after it left to the caller.
  bool ReadValue(JsonValue& value, int depth) {
    if (depth > kMaxDepth) return Fail("JSON nested too deeply");
    if (AtEnd()) return Fail("a JSON value is missing at the end of the text");
    value.line = line_;
    const char c = Peek();
    if (c == '{') return ReadObject(value, depth);
    if (c == '[') return ReadArray(value, depth);
    if (c == '"') {
      value.kind = JsonValue::Kind::String;
      return ReadString(value.text);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return ReadNumber(value);
    // A word is matched as a prefix, and what follows it is left to the caller: "truex" reads as
    // true, then Read() fails on the x.
    for (const auto& [word, kind] : {std::pair{std::string_view("true"), JsonValue::Kind::Boolean},
                                     std::pair{std::string_view("false"), JsonValue::Kind::Boolean},
                                     std::pair{std::string_view("null"), JsonValue::Kind::Null}}) {
      if (text_.substr(i_, word.size()) == word) {
        i_ += word.size();
        value.kind = kind;
        value.text = std::string(word);
        return true;
      }
    }
    return Fail("not a JSON value");
  }

  bool ReadObject(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Object;
    ++i_;  // {
    SkipBlanks();
    if (!AtEnd() && Peek() == '}') {
      ++i_;
      return true;
    }
    std::unordered_set<std::string> keys;
    for (;;) {
      // Reached again after each comma, so a key must follow: {"a": 1,} fails here, while {} has
      // already returned above.
      SkipBlanks();
      if (AtEnd() || Peek() != '"') return Fail("an object key (a string) is expected");
      JsonMember member;
      if (!ReadString(member.key)) return false;
      // A set, not a scan of the members: an object of many keys stays linear.
      if (!keys.insert(member.key).second) return Fail("the key " + JsonString(member.key) + " appears twice");
      SkipBlanks();
      if (AtEnd() || Peek() != ':') return Fail("':' is expected after an object key");
      ++i_;
      SkipBlanks();
      if (!ReadValue(member.value, depth + 1)) return false;
      value.members.push_back(std::move(member));
      SkipBlanks();
      if (AtEnd()) return Fail("an object is not closed");
      if (Peek() == '}') {
        ++i_;
        return true;
      }
      if (Peek() != ',') return Fail("',' or '}' is expected in an object");
      ++i_;
    }
  }

  bool ReadArray(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Array;
    ++i_;  // [
    SkipBlanks();
    if (!AtEnd() && Peek() == ']') {
      ++i_;
      return true;
    }
    for (;;) {
      SkipBlanks();
      JsonValue item;
      // After a comma a value must follow, so [1,] fails in ReadValue at the bracket.
      if (!ReadValue(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      SkipBlanks();
      if (AtEnd()) return Fail("an array is not closed");
      if (Peek() == ']') {
        ++i_;
        return true;
      }
      if (Peek() != ',') return Fail("',' or ']' is expected in an array");
      ++i_;
    }
  }

  // Starts just past the u and shifts in four bits a digit, in either case: 00e9 goes 0, 0, 0xE,
  // 0xE9.
  bool ReadHex4(std::uint32_t& unit) {
    if (i_ + 4 > text_.size()) return Fail("a \\u escape needs four hex digits");
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = text_[i_++];
      unit <<= 4;
      if (h >= '0' && h <= '9') {
        unit |= static_cast<std::uint32_t>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        unit |= static_cast<std::uint32_t>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        unit |= static_cast<std::uint32_t>(h - 'A' + 10);
      } else {
        return Fail("a \\u escape needs four hex digits");
      }
    }
    return true;
  }

  // Starts at the opening quote and appends the unescaped text to out, which callers pass in
  // empty. It serves both keys and string values.
  bool ReadString(std::string& out) {
    ++i_;  // "
    for (;;) {
      if (AtEnd()) return Fail("a string is not closed");
      const char c = text_[i_++];
      if (c == '"') return true;
      // Without the cast, bytes of 0x80 and above would be negative where char is signed, and
      // UTF-8 text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character inside a string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (AtEnd()) return Fail("a string is not closed");
      const char e = text_[i_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t unit = 0;
          if (!ReadHex4(unit)) return false;
          if (unit >= 0xDC00 && unit <= 0xDFFF) return Fail("a lone low surrogate in a \\u escape");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t low = 0;
            // A text that ends here gives a shorter substr, which compares unequal, so no separate
            // end check is needed.
            if (text_.substr(i_, 2) != "\\u") return Fail("a lone high surrogate in a \\u escape");
            i_ += 2;
            if (!ReadHex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("a lone high surrogate in a \\u escape");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          out += text::CodePointToUtf8(static_cast<char32_t>(unit));
          break;
        }
        default: return Fail(std::string("an unknown escape \\") + e + " in a string");
      }
    }
  }

  // Checks the grammar and keeps the number as written, with no conversion, so no digits are lost
  // and no size overflows: -0.50e+3 stays that text.
  bool ReadNumber(JsonValue& value) {
    value.kind = JsonValue::Kind::Number;
    const std::size_t start = i_;
    // Moves past a run of digits and gives its length; 0 tells the caller that required digits are
    // missing.
    auto digits = [&] {
      const std::size_t from = i_;
      while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++i_;
      return i_ - from;
    };
    if (Peek() == '-') ++i_;
    // A leading zero must be the whole integer part: 0 and -0.5 pass, 012 fails.
    if (!AtEnd() && Peek() == '0') {
      ++i_;
      if (!AtEnd() && Peek() >= '0' && Peek() <= '9') return Fail("a number with a leading zero");
    } else if (digits() == 0) {
      return Fail("a number needs digits");
    }
    if (!AtEnd() && Peek() == '.') {
      ++i_;
      if (digits() == 0) return Fail("a number needs digits after its point");
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      ++i_;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++i_;
      if (digits() == 0) return Fail("a number needs digits in its exponent");
    }
    value.text = std::string(text_.substr(start, i_ - start));
    return true;
  }

  // A view, so the text must outlive the reader; what goes into the result is copied out of it.
  std::string_view text_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
  // Empty means no error so far, which Fail() relies on to keep the first one.
  std::string error_;
  std::size_t error_line_ = 0;
};

}  // namespace

JsonParse ParseJson(std::string_view text) { return JsonReader(text).Read(); }

}  // namespace formats
