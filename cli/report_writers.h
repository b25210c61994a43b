// The report's writers, one file each, and the text of the transcript that they share
// (internal to cli).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gpa/gpa.h"

namespace cli {

// Stored text as a person sees it on the screen (a 0 byte as a blank).
std::string Shown(std::string_view cp437);
// A figure with two decimals and its sign.
std::string Fixed2(numbers::Real48 value);
// The G.P.A. of the figures with two decimals; empty when none was counted.
std::string GpaText(const gpa::GpaFigures& f);

// One class's text, made once for every writer.
struct ReportClass {
  std::string section, number, name, grade;  // UTF-8 as the screens show them
  // As stored, in code page 437: a character a column.
  std::string cp437_section, cp437_name, cp437_grade;
};

// The transcript with its text.
struct Report {
  const gpa::Transcript& transcript;
  std::vector<std::vector<ReportClass>> classes;  // as transcript.terms[t].classes, or empty
  std::vector<std::string> semesters;             // UTF-8
  // The top of the G.P.A. scale for bars and the chart: the scale's highest points,
  // rounded up to a whole number (4 for the built-in scale).
  double top = 4;
};
// The classes' text is made for the writers that show the classes; CSV shows none.
enum class ClassText { Made, None };
Report MakeReport(const gpa::Transcript& transcript, const gpa::GradeScale& scale, ClassText class_text);

// "ENG 101, Fall 2025: no grade", "MAT 152, Spring 2026: W", and for an attempt that
// another replaces "ENG 101, Fall 2025: D (repeated; Fall 2026 counts)".
std::string NotCountedLine(const Report& report, std::pair<std::size_t, std::size_t> place);
// What a class is to the G.P.A.: "counted", "earned, not counted", "not earned", "no
// grade", "not in the grade scale", "repeated".
std::string_view StatusText(gpa::TranscriptClass::Status status);
// The heading of the lines above.
inline constexpr std::string_view kNotCountedHeading = "Not counted in the G.P.A.:";

// Each writer appends its text to out.

// An aligned table a term, at most width columns, with a bar beside each term G.P.A.
// when bars (scaled to the room left).
struct TextLayout {
  std::size_t width = 80;
  bool bars = false;
};
void WriteText(std::string& out, const Report& report, TextLayout layout);
// One row a term, with its counts and the cumulative ones.
void WriteCsv(std::string& out, const Report& report);
// The terms with their classes and counts, and the totals.
void WriteJson(std::string& out, const Report& report);
// A table a term and a summary table.
void WriteMarkdown(std::string& out, const Report& report);
// A printable transcript, one self-contained HTML file.
void WriteHtml(std::string& out, const Report& report);
// A line chart of the term and cumulative G.P.A. by semester, as an SVG picture; with
// the XML declaration for a file of its own, without it inside HTML.
enum class SvgUse { File, Inline };
std::string ChartSvg(const Report& report, SvgUse use = SvgUse::File);

}  // namespace cli
