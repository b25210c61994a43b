// CSV (RFC 4180), written and read, and the input the readers read.
#include "formats/formats.h"

namespace formats {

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

std::string CsvRecordLine(std::span<const std::string> fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line.push_back(',');
    line += CsvField(fields[i]);
  }
  line += "\r\n";
  return line;
}

bool Input::Fill(std::size_t want) {
  if (!source_) return false;
  // Keep what is not read yet at the front; read behind it until `want` bytes are there.
  buffer_.erase(0, pos_);
  consumed_ += pos_;
  pos_ = 0;
  constexpr std::size_t kBlock = 64 * 1024;
  while (!ended_ && buffer_.size() < want) {
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kBlock);
    const std::size_t got = source_(buffer_.data() + had, kBlock);
    buffer_.resize(had + got);
    if (got == 0) ended_ = true;
  }
  window_ = buffer_;
  return buffer_.size() >= want;
}

bool CsvReader::Fail(std::size_t line, std::string what) {
  error_ = std::move(what);
  error_line_ = line;
  return false;
}

// Moves past a line end (CR LF, LF or CR), counting it.
void CsvReader::EndOfLine() {
  if (input_.Peek() == '\r' && input_.Peek(1) == '\n') input_.Skip();
  input_.Skip();
  ++line_;
}

bool CsvReader::Next(CsvRecord& record) {
  if (!error_.empty()) return false;
  while (!input_.AtEnd() && (input_.Peek() == '\r' || input_.Peek() == '\n')) EndOfLine();  // empty lines
  if (input_.AtEnd()) return false;
  record.line = line_;
  const std::size_t start = input_.Offset();
  std::size_t count = 0;
  auto too_long = [&] { return max_record_ != 0 && input_.Offset() - start > max_record_; };
  for (;;) {
    if (count == record.fields.size()) record.fields.emplace_back();
    std::string& field = record.fields[count++];
    field.clear();
    if (input_.Peek() == '"' && !input_.AtEnd()) {
      const std::size_t opened = line_;
      input_.Skip();
      for (;;) {
        if (input_.AtEnd()) return Fail(opened, "a quoted field is not closed");
        if (too_long()) return Fail(record.line, "a row of more than " + std::to_string(max_record_) + " bytes");
        const char c = input_.Peek();
        if (c == '"') {
          if (input_.Peek(1) == '"') {
            field.push_back('"');
            input_.Skip(2);
            continue;
          }
          input_.Skip();
          break;
        }
        if (c == '\n' || (c == '\r' && input_.Peek(1) != '\n')) ++line_;
        field.push_back(c);
        input_.Skip();
      }
      if (!input_.AtEnd() && input_.Peek() != ',' && input_.Peek() != '\r' && input_.Peek() != '\n') {
        return Fail(line_, "text after the closing quote of a field");
      }
    } else {
      while (!input_.AtEnd()) {
        const char c = input_.Peek();
        if (c == ',' || c == '\r' || c == '\n') break;
        if (c == '"') return Fail(line_, "a quote inside a field that does not start with one");
        if (too_long()) return Fail(record.line, "a row of more than " + std::to_string(max_record_) + " bytes");
        field.push_back(c);
        input_.Skip();
      }
    }
    if (!input_.AtEnd() && input_.Peek() == ',') {
      input_.Skip();
      continue;
    }
    if (!input_.AtEnd()) EndOfLine();
    break;
  }
  record.fields.resize(count);
  return true;
}

CsvParse ParseCsv(std::string_view text) {
  CsvParse result;
  Input input(text);
  CsvReader reader(input);
  CsvRecord record;
  while (reader.Next(record)) result.records.push_back(record);
  result.error = reader.Error();
  result.error_line = reader.ErrorLine();
  return result;
}

}  // namespace formats
