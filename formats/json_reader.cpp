// JSON (RFC 8259) read into values: a whole text, or the items of one list a time.
#include <cstdint>
#include <unordered_set>

#include "formats/formats.h"
#include "text/text.h"

namespace formats {

// A recursive descent over the input; the first error ends it.
class JsonReader {
 public:
  explicit JsonReader(Input& input, std::size_t max_text = 0) : input_(input), max_text_(max_text) {}

  JsonParse Read() {
    JsonParse result;
    SkipBlanks();
    JsonValue value;
    if (ReadValue(value, 0) && AtTheEnd()) result.value = std::move(value);
    if (!result.value) {
      result.error = error_;
      result.error_line = error_line_;
    }
    return result;
  }

  // After the value: nothing but white space.
  bool AtTheEnd() {
    SkipBlanks();
    return input_.AtEnd() || Fail("text after the end of the JSON value");
  }

  bool Fail(std::string what) {
    if (error_.empty()) {
      error_ = std::move(what);
      error_line_ = line_;
    }
    return false;
  }
  const std::string& Error() const { return error_; }
  std::size_t ErrorLine() const { return error_line_; }
  std::size_t Line() const { return line_; }
  bool AtEnd() { return input_.AtEnd(); }
  char Peek(std::size_t k = 0) { return input_.Peek(k); }
  void Skip() { input_.Skip(); }

  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
      if (Peek() == '\n') ++line_;
      Skip();
    }
  }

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
    for (const auto& [word, kind] : {std::pair{std::string_view("true"), JsonValue::Kind::Boolean},
                                     std::pair{std::string_view("false"), JsonValue::Kind::Boolean},
                                     std::pair{std::string_view("null"), JsonValue::Kind::Null}}) {
      if (Ahead(word)) {
        input_.Skip(word.size());
        value.kind = kind;
        value.text = std::string(word);
        return true;
      }
    }
    return Fail("not a JSON value");
  }

  bool ReadString(std::string& out) {
    Skip();  // "
    for (;;) {
      if (AtEnd()) return Fail("a string is not closed");
      if (max_text_ != 0 && out.size() > max_text_) {
        return Fail("a string of more than " + std::to_string(max_text_) + " bytes");
      }
      const char c = Peek();
      Skip();
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character inside a string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (AtEnd()) return Fail("a string is not closed");
      const char e = Peek();
      Skip();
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
            if (!Ahead("\\u")) return Fail("a lone high surrogate in a \\u escape");
            input_.Skip(2);
            if (!ReadHex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("a lone high surrogate in a \\u escape");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          out += text::EncodeUtf8(static_cast<char32_t>(unit)).View();
          break;
        }
        default: return Fail(std::string("an unknown escape \\") + e + " in a string");
      }
    }
  }

 private:
  static constexpr int kMaxDepth = 64;

  // The input goes on with word.
  bool Ahead(std::string_view word) {
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (Peek(k) != word[k] || (Peek(k) == '\0' && AtEnd())) return false;
    }
    return true;
  }

  bool ReadObject(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Object;
    Skip();  // {
    SkipBlanks();
    if (!AtEnd() && Peek() == '}') {
      Skip();
      return true;
    }
    std::unordered_set<std::string> keys;
    for (;;) {
      SkipBlanks();
      if (AtEnd() || Peek() != '"') return Fail("an object key (a string) is expected");
      JsonMember member;
      if (!ReadString(member.key)) return false;
      // A set, not a scan of the members: an object of many keys stays linear.
      if (!keys.insert(member.key).second) return Fail("the key " + JsonString(member.key) + " appears twice");
      SkipBlanks();
      if (AtEnd() || Peek() != ':') return Fail("':' is expected after an object key");
      Skip();
      SkipBlanks();
      if (!ReadValue(member.value, depth + 1)) return false;
      value.members.push_back(std::move(member));
      SkipBlanks();
      if (AtEnd()) return Fail("an object is not closed");
      if (Peek() == '}') {
        Skip();
        return true;
      }
      if (Peek() != ',') return Fail("',' or '}' is expected in an object");
      Skip();
    }
  }

  bool ReadArray(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Array;
    Skip();  // [
    SkipBlanks();
    if (!AtEnd() && Peek() == ']') {
      Skip();
      return true;
    }
    for (;;) {
      SkipBlanks();
      JsonValue item;
      if (!ReadValue(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      SkipBlanks();
      if (AtEnd()) return Fail("an array is not closed");
      if (Peek() == ']') {
        Skip();
        return true;
      }
      if (Peek() != ',') return Fail("',' or ']' is expected in an array");
      Skip();
    }
  }

  bool ReadHex4(std::uint32_t& unit) {
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      if (AtEnd()) return Fail("a \\u escape needs four hex digits");
      const char h = Peek();
      Skip();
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

  bool ReadNumber(JsonValue& value) {
    value.kind = JsonValue::Kind::Number;
    std::string& text = value.text;
    auto take = [&] {
      text.push_back(Peek());
      Skip();
    };
    auto digits = [&] {
      const std::size_t from = text.size();
      while (!AtEnd() && Peek() >= '0' && Peek() <= '9') take();
      return text.size() - from;
    };
    if (Peek() == '-') take();
    if (!AtEnd() && Peek() == '0') {
      take();
      if (!AtEnd() && Peek() >= '0' && Peek() <= '9') return Fail("a number with a leading zero");
    } else if (digits() == 0) {
      return Fail("a number needs digits");
    }
    if (!AtEnd() && Peek() == '.') {
      take();
      if (digits() == 0) return Fail("a number needs digits after its point");
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      take();
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) take();
      if (digits() == 0) return Fail("a number needs digits in its exponent");
    }
    if (max_text_ != 0 && text.size() > max_text_) return Fail("a number of more than " + std::to_string(max_text_) + " bytes");
    return true;
  }

  Input& input_;
  std::size_t max_text_;
  std::size_t line_ = 1;
  std::string error_;
  std::size_t error_line_ = 0;
};

JsonParse ParseJson(std::string_view text) {
  Input input(text);
  return JsonReader(input).Read();
}

JsonArrayReader::JsonArrayReader(Input& input, std::string key, std::size_t max_text)
    : reader_(std::make_unique<JsonReader>(input, max_text)), key_(std::move(key)) {}

JsonArrayReader::~JsonArrayReader() = default;

bool JsonArrayReader::Shape() {
  return reader_->Fail("the JSON must be an object with one member, " + JsonString(key_) + ", a list");
}

bool JsonArrayReader::Next(JsonValue& item) {
  JsonReader& r = *reader_;
  if (!r.Error().empty() || state_ == State::Done) return false;
  r.SkipBlanks();
  if (state_ == State::Start) {
    if (r.AtEnd() || r.Peek() != '{') return Shape();
    r.Skip();
    r.SkipBlanks();
    std::string key;
    if (r.AtEnd() || r.Peek() != '"') return Shape();
    if (!r.ReadString(key)) return false;
    if (key != key_) return Shape();
    r.SkipBlanks();
    if (r.AtEnd() || r.Peek() != ':') return r.Fail("':' is expected after an object key");
    r.Skip();
    r.SkipBlanks();
    if (r.AtEnd() || r.Peek() != '[') return Shape();
    r.Skip();
    r.SkipBlanks();
    state_ = State::First;
  }
  // After an item a ',' and another, or the ']' that ends the list; before the first
  // an item or that ']'.
  bool closing = false;
  if (state_ == State::More) {
    if (r.AtEnd()) return r.Fail("an array is not closed");
    if (r.Peek() == ',') {
      r.Skip();
      r.SkipBlanks();
    } else if (r.Peek() == ']') {
      closing = true;
    } else {
      return r.Fail("',' or ']' is expected in an array");
    }
  } else {
    closing = !r.AtEnd() && r.Peek() == ']';
  }
  if (closing) {
    r.Skip();
    r.SkipBlanks();
    if (r.AtEnd()) return r.Fail("an object is not closed");
    if (r.Peek() != '}') return Shape();
    r.Skip();
    state_ = State::Done;
    r.AtTheEnd();
    return false;
  }
  item = JsonValue{};
  if (!r.ReadValue(item, 2)) return false;
  state_ = State::More;
  return true;
}

const std::string& JsonArrayReader::Error() const { return reader_->Error(); }
std::size_t JsonArrayReader::ErrorLine() const { return reader_->ErrorLine(); }

}  // namespace formats
