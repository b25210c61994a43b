// JSON (RFC 8259) written value by value.
#include <cstdio>

#include "formats/formats.h"

namespace formats {

// Builds JSON text piece by piece in out_, with one entry in levels_ for each open bracket. Keys,
// values and opening brackets first go through Separate, which writes the comma, line break and
// indent due there. Key sets after_key_ so that its value follows on the same line. Each Open
// needs a matching Close, with the closing bracket chosen by the caller.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04X", b);
          out += esc;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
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
  // An empty pair stays together, as []. The level is already popped, so the bracket lines up with
  // the line that opened it.
  if (!level.empty && !level.one_line) {
    out_.push_back('\n');
    out_.append(2 * levels_.size(), ' ');
  }
  out_.push_back(bracket);
  if (levels_.empty()) out_.push_back('\n');
}

void JsonWriter::Key(std::string_view key) {
  Separate();
  out_ += JsonString(key);
  out_ += ": ";
  after_key_ = true;
}

void JsonWriter::String(std::string_view utf8) {
  Separate();
  out_ += JsonString(utf8);
}

void JsonWriter::Number(std::string_view text) {
  Separate();
  out_ += text;
}

void JsonWriter::Number(std::int64_t value) { Number(std::to_string(value)); }

void JsonWriter::Null() { Number("null"); }

}  // namespace formats
