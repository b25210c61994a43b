// CSV (RFC 4180), written and read.
#include "formats/formats.h"

namespace formats {

// Text with no comma, quote, CR or LF comes back as it is, so an empty field is written as
// nothing. Otherwise it is wrapped and its quotes doubled: a"b becomes "a""b", which ParseCsv
// turns back into a"b.
std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// No fields give a bare CR LF, which ParseCsv skips as an empty line.
std::string CsvRecordLine(std::span<const std::string> fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line.push_back(',');
    line += CsvField(fields[i]);
  }
  line += "\r\n";
  return line;
}

CsvParse ParseCsv(std::string_view text) {
  CsvParse result;
  std::size_t i = 0;
  std::size_t line = 1;
  const std::size_t n = text.size();
  // Moves past a line end at i (CR LF, LF or CR), counting it.
  auto end_of_line = [&] {
    if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    ++i;
    ++line;
  };
  // Returns a copy of result, so the records completed before the error go out with it; the record
  // being read is dropped.
  auto fail = [&](std::size_t at, std::string what) {
    result.error = std::move(what);
    result.error_line = at;
    return result;
  };

  while (i < n) {
    if (text[i] == '\r' || text[i] == '\n') {  // an empty line
      end_of_line();
      continue;
    }
    CsvRecord record;
    record.line = line;
    // One field a turn. A comma forces another turn even at the end of the text, so "a," gives two
    // fields, the second empty.
    for (;;) {
      std::string field;
      if (i < n && text[i] == '"') {
        // The error for an unclosed quote names the line where it opened, since line moves on with
        // the breaks inside the field.
        const std::size_t opened = line;
        ++i;
        for (;;) {
          if (i >= n) return fail(opened, "a quoted field is not closed");
          if (text[i] == '"') {
            if (i + 1 < n && text[i + 1] == '"') {
              field.push_back('"');
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          // CR LF counts once, at its LF, and a CR alone counts itself. The break stays in the
          // field unchanged.
          if (text[i] == '\n' || (text[i] == '\r' && !(i + 1 < n && text[i + 1] == '\n'))) ++line;
          field.push_back(text[i++]);
        }
        if (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
          return fail(line, "text after the closing quote of a field");
        }
      } else {
        while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
          if (text[i] == '"') return fail(line, "a quote inside a field that does not start with one");
          field.push_back(text[i++]);
        }
      }
      record.fields.push_back(std::move(field));
      if (i < n && text[i] == ',') {
        ++i;
        continue;
      }
      // The last record may end with the text instead of a line break.
      if (i < n) end_of_line();
      break;
    }
    result.records.push_back(std::move(record));
  }
  return result;
}

}  // namespace formats
