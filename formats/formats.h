// The text formats: CSV (RFC 4180) and JSON (RFC 8259), each written and read, and
// XML escaping and colours for SVG and HTML. Text is UTF-8 throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace formats {

// ---------------------------------------------------------------- input

// Where a reader takes its bytes from: fills buf with up to n bytes and gives how many,
// 0 at the end. A source that cannot read throws.
using ByteSource = std::function<std::size_t(char* buf, std::size_t n)>;

// The bytes a reader reads: a text, or a source read 64 KiB at a time, with a few
// bytes of look-ahead. Lines are counted from 1 as the reader moves past them.
class Input {
 public:
  explicit Input(std::string_view text) : window_(text) {}
  explicit Input(ByteSource source) : source_(std::move(source)) {}

  bool AtEnd() { return pos_ >= window_.size() && !Fill(1); }
  // The byte at the reading place, or k bytes on (k < 8); '\0' past the end.
  char Peek(std::size_t k = 0) {
    if (pos_ + k < window_.size() || Fill(k + 1)) return window_[pos_ + k];
    return '\0';
  }
  void Skip(std::size_t n = 1) { pos_ += n; }
  // Bytes read so far.
  std::size_t Offset() const { return consumed_ + pos_; }

 private:
  // Makes at least `want` bytes available from the reading place; false at the end.
  bool Fill(std::size_t want);
  ByteSource source_;
  std::string buffer_;
  std::string_view window_;
  std::size_t pos_ = 0;
  std::size_t consumed_ = 0;  // bytes dropped from the window's front
  bool ended_ = false;
};

// ---------------------------------------------------------------- CSV

// A field, quoted when it holds a comma, a quote, CR or LF (quotes doubled).
std::string CsvField(std::string_view text);
// The fields as one record, ended by CR LF.
std::string CsvRecordLine(std::span<const std::string> fields);

struct CsvRecord {
  std::size_t line = 0;  // where the record starts, 1-based
  std::vector<std::string> fields;
};
struct CsvParse {
  std::vector<CsvRecord> records;
  // Empty when the whole text was read; otherwise what is wrong, at error_line.
  std::string error;
  std::size_t error_line = 0;
};
// Records end at CR LF, LF or CR; empty lines are skipped. Quoted fields may hold
// commas, doubled quotes and line breaks.
CsvParse ParseCsv(std::string_view text);

// The same a record at a time, for input of any size.
class CsvReader {
 public:
  // A record of more than max_record bytes is an error (0: no limit).
  explicit CsvReader(Input& input, std::size_t max_record = 0) : input_(input), max_record_(max_record) {}
  // The next record into record (its fields' strings are reused); false at the end or
  // on an error (Error() then says what).
  bool Next(CsvRecord& record);
  const std::string& Error() const { return error_; }
  std::size_t ErrorLine() const { return error_line_; }

 private:
  bool Fail(std::size_t line, std::string what);
  void EndOfLine();
  Input& input_;
  std::size_t max_record_;
  std::size_t line_ = 1;
  std::string error_;
  std::size_t error_line_ = 0;
};

// ---------------------------------------------------------------- JSON

// A JSON string literal, quotes included: ", \ and control characters escaped, the
// rest of the UTF-8 text as it is.
std::string JsonString(std::string_view text);
// The same at the end of out.
void AppendJsonString(std::string& out, std::string_view text);

// A JSON text written value by value at the end of a string. Objects and arrays are
// either one member or item a line, indented two blanks a level, or all on one line
// ({"a": 1, "b": 2}), as are all containers inside a one-line one. The text ends with
// a line break when the outermost value closes.
class JsonWriter {
 public:
  enum class Layout { Lines, OneLine };
  explicit JsonWriter(std::string& out) : out_(out) {}
  void BeginObject(Layout layout = Layout::Lines) { Open('{', layout); }
  void EndObject() { Close('}'); }
  void BeginArray(Layout layout = Layout::Lines) { Open('[', layout); }
  void EndArray() { Close(']'); }
  // The key of an object's next member; its value follows.
  void Key(std::string_view key);
  void String(std::string_view utf8);
  // A number as written: text that is a JSON number.
  void Number(std::string_view text);
  void Number(std::int64_t value);
  void Null();

 private:
  struct Level {
    bool one_line;
    bool empty;
  };
  void Separate();
  void Open(char bracket, Layout layout);
  void Close(char bracket);
  std::string& out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

struct JsonMember;
struct JsonValue {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  // A string's text (unescaped UTF-8), a number as written, "true" or "false".
  std::string text;
  std::vector<JsonValue> items;     // an array's
  std::vector<JsonMember> members;  // an object's, in order
  std::size_t line = 0;             // where the value starts, 1-based
};
struct JsonMember {
  std::string key;
  JsonValue value;
};
struct JsonParse {
  std::optional<JsonValue> value;  // nullopt when the text is no JSON
  std::string error;
  std::size_t error_line = 0;
};
// Exactly one value, with nothing but white space around it; strings must be UTF-8
// and may not repeat a key within an object.
JsonParse ParseJson(std::string_view text);

class JsonReader;
// The items of a JSON text that is an object with one member, key, a list: read one
// at a time, for input of any size. A string or number of more than max_text bytes is
// an error (0: no limit).
class JsonArrayReader {
 public:
  JsonArrayReader(Input& input, std::string key, std::size_t max_text = 0);
  ~JsonArrayReader();
  JsonArrayReader(const JsonArrayReader&) = delete;
  JsonArrayReader& operator=(const JsonArrayReader&) = delete;
  // The next item; false after the last (the text then checked to its end) or on an
  // error (Error() then says what).
  bool Next(JsonValue& item);
  const std::string& Error() const;
  std::size_t ErrorLine() const;

 private:
  enum class State { Start, First, More, Done };
  bool Shape();
  std::unique_ptr<JsonReader> reader_;
  std::string key_;
  State state_ = State::Start;
};

// ---------------------------------------------------------------- XML

// Text safe in XML character data and in attribute values.
std::string XmlEscape(std::string_view text);
// "#rrggbb" for a colour of 8-bit channels.
std::string HexColour(int r, int g, int b);

}  // namespace formats
