// The text formats of pelvar's commands: CSV (RFC 4180) and JSON (RFC 8259), each
// written and read, and XML escaping for the SVG chart. Text is UTF-8 throughout.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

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

}  // namespace app
