// The text formats: CSV (RFC 4180) and JSON (RFC 8259), each written and read, and
// XML escaping and colours for SVG and HTML. Text is UTF-8 throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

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

// ---------------------------------------------------------------- JSON

// A JSON string literal, quotes included: ", \ and control characters escaped, the
// rest of the UTF-8 text as it is.
std::string JsonString(std::string_view text);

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

// ---------------------------------------------------------------- XML

// Text safe in XML character data and in attribute values.
std::string XmlEscape(std::string_view text);
// "#rrggbb" for a colour of 8-bit channels.
std::string HexColour(int r, int g, int b);

}  // namespace formats
