// The help text compiler: turns the readable help source (help/help.txt) into the
// bytes of the built-in help block. Shared by the build-time generator and its tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace helpgen {

inline constexpr int kTopicCount = 11;
inline constexpr int kNameRecordSize = 28;  // a length byte and up to 27 characters
inline constexpr int kWindowWidth = 40;     // frame included
inline constexpr int kMaxLineLength = kWindowWidth - 4;
inline constexpr int kLinesPerPage = 12;    // the start-up help window's text lines

struct Outcome {
  bool ok = false;
  std::vector<std::uint8_t> block;
  std::string error;  // "line N: ..." when not ok
};

namespace detail {

struct Topic {
  std::string title;
  std::vector<std::uint8_t> text;
  int header_line = 0;
  std::uint8_t flags = 0;  // emphasis flags left on so far
};

inline void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

inline void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

inline std::string TooManyLines() {
  return "page has more than " + std::to_string(kLinesPerPage) + " lines; add a --- page break";
}

inline std::string OpenEmphasis(std::uint8_t flags) {
  std::string s = "emphasis";
  for (int n = 0; n < 3; ++n) {
    if (flags & (1u << n)) s += " {" + std::to_string(n + 1) + "}";
  }
  return s + " still on at the end of the topic";
}

inline std::string Where(int line, int topic) {
  std::string s = "line " + std::to_string(line);
  if (topic > 0) s += " (topic " + std::to_string(topic) + ")";
  return s + ": ";
}

}  // namespace detail

// Markup (also documented at the top of help/help.txt):
//   ;;...          comment line
//   == N Title     starts topic N (1..11, in order)
//   ---            page break
//   {1} {2} {3}    flip emphasis flag 1, 2 or 3
//   {{             a literal {
// Any other line is a text line of at most 36 characters once the markup is removed.
// Trailing blanks are dropped, and so are blank lines right before a topic header or
// the end of the source. A topic ends with 00h; when its last line is ---, the page
// break comes first (0Ch 00h).
inline Outcome BuildBlock(std::string_view source) {
  using detail::Topic;
  using detail::OpenEmphasis;
  using detail::TooManyLines;
  using detail::Where;
  Outcome out;
  std::vector<Topic> topics;
  // Per topic: pending blank lines are only emitted when a non-blank line follows.
  int pending_blanks = 0;
  int lines_on_page = 0;
  int line_no = 0;

  auto fail = [&](int line, std::string message) {
    out.ok = false;
    out.block.clear();
    out.error = Where(line, static_cast<int>(topics.size())) + message;
    return out;
  };

  std::size_t pos = 0;
  while (pos <= source.size()) {
    std::size_t end = source.find('\n', pos);
    if (end == std::string_view::npos) end = source.size();
    std::string line(source.substr(pos, end - pos));
    bool last = end == source.size();
    pos = end + 1;
    ++line_no;
    if (last && line.empty()) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && line.back() == ' ') line.pop_back();

    for (const char c : line) {
      const auto ch = static_cast<unsigned char>(c);
      if (ch < 0x20 || ch > 0x7E) {
        return fail(line_no, "character " + std::to_string(ch) +
                                 " is not printable ASCII (tabs are not allowed either)");
      }
    }
    if (line.rfind(";;", 0) == 0) continue;

    if (line.rfind("==", 0) == 0) {
      std::string rest = line.substr(2);
      std::size_t i = 0;
      while (i < rest.size() && rest[i] == ' ') ++i;
      std::size_t digits = i;
      while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
      if (digits == i || digits - i > 3 || digits >= rest.size() || rest[digits] != ' ') {
        return fail(line_no, "a topic header reads \"== <number> <title>\"");
      }
      int number = std::stoi(rest.substr(i, digits - i));
      std::string title = rest.substr(digits + 1);
      while (!title.empty() && title.front() == ' ') title.erase(title.begin());
      int expected = static_cast<int>(topics.size()) + 1;
      if (number != expected) {
        return fail(line_no, "topic " + std::to_string(number) + " found where topic " +
                                 std::to_string(expected) + " was expected");
      }
      if (expected > kTopicCount) {
        return fail(line_no, "more than " + std::to_string(kTopicCount) + " topics");
      }
      if (title.empty()) return fail(line_no, "topic " + std::to_string(number) + " has no title");
      if (title.size() > static_cast<std::size_t>(kNameRecordSize - 1)) {
        return fail(line_no, "title of topic " + std::to_string(number) + " has " +
                                 std::to_string(title.size()) + " characters, more than " +
                                 std::to_string(kNameRecordSize - 1));
      }
      if (!topics.empty() && topics.back().flags != 0) {
        return fail(line_no, OpenEmphasis(topics.back().flags));
      }
      Topic t;
      t.title = title;
      t.header_line = line_no;
      topics.push_back(std::move(t));
      pending_blanks = 0;
      lines_on_page = 0;
      continue;
    }

    if (topics.empty()) {
      if (line.empty()) continue;
      return fail(line_no, "text before the first topic header");
    }
    Topic& topic = topics.back();
    if (line.empty()) {
      ++pending_blanks;
      continue;
    }
    for (; pending_blanks > 0; --pending_blanks) {
      if (++lines_on_page > kLinesPerPage) return fail(line_no, TooManyLines());
      topic.text.push_back(0x0D);
    }
    if (line == "---") {
      topic.text.push_back(0x0C);
      lines_on_page = 0;
      continue;
    }
    int visible = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      char ch = line[i];
      if (ch != '{') {
        topic.text.push_back(static_cast<std::uint8_t>(ch));
        ++visible;
        continue;
      }
      if (i + 1 < line.size() && line[i + 1] == '{') {
        topic.text.push_back('{');
        ++visible;
        ++i;
        continue;
      }
      if (i + 2 < line.size() && line[i + 1] >= '1' && line[i + 1] <= '3' && line[i + 2] == '}') {
        topic.text.push_back(static_cast<std::uint8_t>(line[i + 1] - '0'));
        topic.flags ^= static_cast<std::uint8_t>(1u << (line[i + 1] - '1'));
        i += 2;
        continue;
      }
      std::size_t close = line.find('}', i);
      std::string what = close == std::string::npos ? line.substr(i) : line.substr(i, close - i + 1);
      return fail(line_no, "unknown markup \"" + what + "\" (use {1}, {2}, {3} or {{)");
    }
    if (visible > kMaxLineLength) {
      return fail(line_no, "line has " + std::to_string(visible) + " characters, more than " +
                               std::to_string(kMaxLineLength) + ": \"" + line + "\"");
    }
    if (++lines_on_page > kLinesPerPage) return fail(line_no, TooManyLines());
    topic.text.push_back(0x0D);
  }

  if (!topics.empty() && topics.back().flags != 0) {
    out.error = Where(line_no, static_cast<int>(topics.size())) + OpenEmphasis(topics.back().flags);
    return out;
  }
  if (static_cast<int>(topics.size()) != kTopicCount) {
    out.error = "line " + std::to_string(line_no) + ": " + std::to_string(topics.size()) +
                " topics found, " + std::to_string(kTopicCount) + " expected";
    return out;
  }

  std::size_t largest = 0;
  for (Topic& t : topics) {
    if (t.text.empty()) {
      out.error = "line " + std::to_string(t.header_line) + ": topic " + t.title + " has no text";
      return out;
    }
    t.text.push_back(0x00);
    largest = std::max(largest, t.text.size());
  }
  if (largest > 0xFFFF) {
    out.error = "a topic is longer than 65535 bytes";
    return out;
  }

  const std::size_t names_at = 10;
  const std::size_t index_at = names_at + kTopicCount * kNameRecordSize;
  std::size_t text_at = index_at + 4 * kTopicCount;
  std::vector<std::uint8_t>& b = out.block;
  b.assign(text_at, 0);
  b[0] = 'K';
  b[1] = 'V';
  b[2] = 'H';
  b[3] = '0';
  detail::PutU16(b, 4, static_cast<std::uint32_t>(largest));
  detail::PutU16(b, 6, kTopicCount);
  b[8] = kNameRecordSize;
  b[9] = kWindowWidth;
  for (std::size_t n = 0; n < topics.size(); ++n) {
    std::size_t at = names_at + n * kNameRecordSize;
    b[at] = static_cast<std::uint8_t>(topics[n].title.size());
    std::copy(topics[n].title.begin(), topics[n].title.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 1));
    detail::PutU32(b, index_at + 4 * n, static_cast<std::uint32_t>(b.size()));
    b.insert(b.end(), topics[n].text.begin(), topics[n].text.end());
  }
  out.ok = true;
  return out;
}

// The generated C++ source that defines help::HelpBlock and help::HelpBlockSize.
inline std::string BlockToCpp(const std::vector<std::uint8_t>& block) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  s += "// Generated by helpgen from help/help.txt; do not edit.\n";
  s += "#include \"help/help_block.h\"\n\nnamespace help {\n\n";
  s += "extern const std::uint8_t HelpBlock[] = {";
  for (std::size_t i = 0; i < block.size(); ++i) {
    s += i % 16 == 0 ? "\n   " : "";
    s += " 0x";
    s += kHex[block[i] >> 4];
    s += kHex[block[i] & 15];
    s += ',';
  }
  s += "\n};\n\nextern const std::size_t HelpBlockSize = " + std::to_string(block.size()) +
       ";\n\n}  // namespace help\n";
  return s;
}

}  // namespace helpgen
