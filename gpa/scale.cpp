// Grade scales: the built-in one and scale files.
#include <algorithm>
#include <array>
#include <string>

#include "gpa/gpa.h"

namespace gpa {
namespace {

// Builds grade scales, either from the built-in table plus six grades without points, or from text
// with one grade per line. ParseGradeScale splits each line into grade and value, tries the value
// as one of two phrases through Words and then as a number through PointsOf, and stops at the
// first fault. Find looks a grade up by the scale's own matching rule.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

// "earned, not counted" or "not earned", in any case and spacing.
std::string Words(std::string_view s) {
  // A run of blanks shrinks to one space and none is kept at the ends, so "Not \t earned" gives
  // "NOT EARNED". No space is added: "earned,not counted" does not match its phrase.
  std::string words;
  for (char c : s) {
    if (IsBlank(c)) {
      if (!words.empty() && words.back() != ' ') words.push_back(' ');
    } else {
      words.push_back(static_cast<char>(Upper(c)));
    }
  }
  if (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

std::optional<Real48> PointsOf(std::string_view text) {
  // Digits with at most one point, and that inside: "3.7" and "4" pass, while ".5", "4.", "-1" and
  // "1e2" do not.
  const bool plain = !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos &&
                     std::count(text.begin(), text.end(), '.') <= 1 && text.front() != '.' && text.back() != '.';
  if (!plain) return std::nullopt;
  const std::optional<Real48> points = Real48::FromDecimal(text);
  // 100 itself is accepted.
  if (!points || Real48::Of(100.0) < *points) return std::nullopt;
  return points;
}

}  // namespace

GradeScale GradeScale::BuiltIn() {
  std::vector<Grade> grades;
  // Keeps the table's order, on which WhatIf relies to offer A rather than A+ for equal points.
  for (const GradePoints& g : GradeTable()) {
    grades.push_back({std::string(g.grade), {GradeValue::Kind::Points, Real48::Decimal(g.points)}});
  }
  for (const char* g : {"P", "S", "CR"}) grades.push_back({g, {GradeValue::Kind::EarnedNotCounted, {}}});
  for (const char* g : {"W", "I", "NP"}) grades.push_back({g, {GradeValue::Kind::NotEarned, {}}});
  return GradeScale(std::move(grades), GradeMatch::Exact);
}

const GradeValue* GradeScale::Find(std::string_view grade) const {
  // Only the grade looked up is trimmed; parsed grades hold no blanks. The pointer returned leads
  // into this scale and must not outlive it.
  if (match_ == GradeMatch::CaseBlind) grade = Trim(grade);
  for (const Grade& g : grades_) {
    if (match_ == GradeMatch::Exact ? g.grade == grade : SameIgnoringCase(g.grade, grade)) return &g.value;
  }
  return nullptr;
}

std::optional<GradeScale> ParseGradeScale(std::string_view text, ScaleError& error) {
  std::vector<GradeScale::Grade> grades;
  // Runs parallel to grades: lines[k] is where grades[k] was given, for the message about a
  // duplicate.
  std::vector<std::size_t> lines;
  std::size_t line_number = 0;
  auto fail = [&](std::string what) {
    error = {line_number, std::move(what)};
    return std::nullopt;
  };
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // A # starts a comment anywhere in the line, so no grade can contain one. Trim also removes
    // the '\r' of a CRLF line ending.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    std::size_t split = 0;
    while (split < line.size() && !IsBlank(line[split])) ++split;
    const std::string_view grade = line.substr(0, split);
    const std::string_view value = Trim(line.substr(split));
    const bool printable = std::all_of(grade.begin(), grade.end(), [](char c) { return c > ' ' && c < 0x7F; });
    if (grade.size() > 2 || !printable) {
      return fail("'" + std::string(grade) + "' is no grade: a grade is 1 or 2 letters, digits or signs");
    }
    // Case is ignored as in Find, which returns the first match: with both "a" and "A" in the
    // scale, the second could never be reached.
    for (std::size_t k = 0; k < grades.size(); ++k) {
      if (SameIgnoringCase(grades[k].grade, grade)) {
        return fail("the grade " + std::string(grade) + " is given twice (first on line " + std::to_string(lines[k]) + ")");
      }
    }
    GradeValue worth;
    const std::string words = Words(value);
    if (words == "EARNED, NOT COUNTED") {
      worth.kind = GradeValue::Kind::EarnedNotCounted;
    } else if (words == "NOT EARNED") {
      worth.kind = GradeValue::Kind::NotEarned;
    } else if (const std::optional<Real48> points = PointsOf(value)) {
      worth.points = *points;
    } else {
      return fail(value.empty() ? "the grade " + std::string(grade) + " needs a value"
                                : "'" + std::string(value) +
                                      "' is not quality points (from 0 to 100, such as 3.7), "
                                      "\"earned, not counted\" or \"not earned\"");
    }
    grades.push_back({std::string(grade), worth});
    lines.push_back(line_number);
  }
  if (grades.empty()) {
    line_number = std::max<std::size_t>(line_number, 1);
    return fail("the scale holds no grade");
  }
  return GradeScale(std::move(grades), GradeMatch::CaseBlind);
}

}  // namespace gpa
