// JSON (RFC 8259) written value by value.
#include <cstdio>

#include "formats/formats.h"

namespace formats {

void AppendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t plain = 0;  // the start of the run not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b != '"' && b != '\\') continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04X", b);
        out += esc;
      }
    }
  }
  out.append(text, plain, text.size() - plain);
  out.push_back('"');
}

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

void JsonWriter::Separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) out_.push_back(',');
  if (level.one_line) {
    if (!level.empty) out_.push_back(' ');
  } else {
    out_.push_back('\n');
    out_.append(2 * levels_.size(), ' ');
  }
  level.empty = false;
}

void JsonWriter::Open(char bracket, Layout layout) {
  Separate();
  out_.push_back(bracket);
  const bool inside_one_line = !levels_.empty() && levels_.back().one_line;
  levels_.push_back(Level{layout == Layout::OneLine || inside_one_line, true});
}

void JsonWriter::Close(char bracket) {
  const Level level = levels_.back();
  levels_.pop_back();
  if (!level.empty && !level.one_line) {
    out_.push_back('\n');
    out_.append(2 * levels_.size(), ' ');
  }
  out_.push_back(bracket);
  if (levels_.empty()) out_.push_back('\n');
}

void JsonWriter::Key(std::string_view key) {
  Separate();
  AppendJsonString(out_, key);
  out_ += ": ";
  after_key_ = true;
}

void JsonWriter::String(std::string_view utf8) {
  Separate();
  AppendJsonString(out_, utf8);
}

void JsonWriter::Number(std::string_view text) {
  Separate();
  out_ += text;
}

void JsonWriter::Number(std::int64_t value) { Number(std::to_string(value)); }

void JsonWriter::Null() { Number("null"); }

}  // namespace formats
