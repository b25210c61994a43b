// The report as aligned text that fits the terminal.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "cli/report_writers.h"
#include "text/text.h"
#include "ui/format.h"

namespace cli {
namespace {

using numbers::Real48;
using Status = gpa::TranscriptClass::Status;

std::string PadLeft(std::string_view s, std::size_t width) {
  return s.size() >= width ? std::string(s) : std::string(width - s.size(), ' ') + std::string(s);
}

// UTF-8 text of `columns` code page 437 characters, padded to width.
std::string PadColumns(std::string_view utf8, std::size_t columns, std::size_t width) {
  return std::string(utf8) + std::string(columns < width ? width - columns : 0, ' ');
}

// A bar of block characters in eighths of a cell, `cells` of them for the top of the scale.
std::string Bar(Real48 average, double top, std::size_t cells) {
  const double share = std::clamp(static_cast<double>(gpa::Hundredths(average)) / (top * 100.0), 0.0, 1.0);
  const auto eighths = static_cast<std::size_t>(share * static_cast<double>(cells * 8) + 0.5);
  std::string bar;
  for (std::size_t i = 0; i < eighths / 8; ++i) bar += text::EncodeUtf8(U'\u2588').View();
  if (eighths % 8 != 0) bar += text::EncodeUtf8(static_cast<char32_t>(0x2590 - eighths % 8)).View();
  return bar;
}

struct Widths {
  std::size_t section = 7, number = 6, name = 11;  // the class table's
  std::size_t points = 6;                          // the figures'
};

constexpr std::size_t kLabel = 14;
constexpr std::string_view kRepeated = "  repeated";

std::string FiguresHeading(const Widths& w) {
  return std::string(kLabel, ' ') + "Attempted  Earned  G.P.A. credits  " + PadLeft("Points", w.points) + "  G.P.A.\n";
}

std::string Figures(std::string_view label, const gpa::Counts& c, const Widths& w) {
  const std::string gpa = GpaText(c.gpa);
  return ui::PadRight(label, kLabel) + PadLeft(std::to_string(c.attempted), 9) + "  " +
         PadLeft(std::to_string(c.earned), 6) + "  " + PadLeft(std::to_string(c.gpa.credits), 14) + "  " +
         PadLeft(Fixed2(c.gpa.points), w.points) + "  " + PadLeft(gpa.empty() ? "none" : gpa, 6);
}

Widths Measure(const Report& report, std::size_t width) {
  Widths w;
  bool repeated = false;
  std::size_t longest_name = w.name;
  for (std::size_t t = 0; t < report.classes.size(); ++t) {
    for (std::size_t k = 0; k < report.classes[t].size(); ++k) {
      const ReportClass& c = report.classes[t][k];
      w.section = std::max(w.section, c.cp437_section.size());
      w.number = std::max(w.number, c.number.size());
      longest_name = std::max(longest_name, c.cp437_name.size());
      repeated = repeated || report.transcript.terms[t].classes[k].status == Status::Repeated;
    }
  }
  // The course name gives way when a row would not fit.
  const std::size_t others = 2 + w.section + 2 + w.number + 2 + 2 + 5 + 2 + 7 + (repeated ? kRepeated.size() : 0);
  w.name = std::max<std::size_t>(11, std::min(longest_name, width > others ? width - others : 0));
  for (const gpa::TranscriptTerm& t : report.transcript.terms) {
    for (const gpa::Counts* c : {&t.term, &t.cumulative}) w.points = std::max(w.points, Fixed2(c->gpa.points).size());
  }
  w.points = std::max(w.points, Fixed2(report.transcript.total.gpa.points).size());
  return w;
}

// The course name in width columns at most, cut where it is longer; its columns too.
std::pair<std::string, std::size_t> Name(const ReportClass& c, std::size_t width) {
  if (c.cp437_name.size() <= width) return {c.name, c.cp437_name.size()};
  return {Shown(c.cp437_name.substr(0, width - 3)) + "...", width};
}

}  // namespace

void WriteText(std::string& out, const Report& report, TextLayout layout) {
  const gpa::Transcript& transcript = report.transcript;
  const Widths w = Measure(report, layout.width);
  if (transcript.terms.empty()) out += "No classes.\n\n";
  for (std::size_t t = 0; t < transcript.terms.size(); ++t) {
    const gpa::TranscriptTerm& term = transcript.terms[t];
    out += report.semesters[t];
    out += "\n  " + ui::PadRight("Section", w.section) + "  " + ui::PadRight("Course", w.number) + "  " +
           ui::PadRight("Course name", w.name) + "  Grade  Credits\n";
    for (std::size_t k = 0; k < term.classes.size(); ++k) {
      const ReportClass& c = report.classes[t][k];
      out += "  ";
      out += PadColumns(c.section, c.cp437_section.size(), w.section);
      out += "  ";
      out += ui::PadRight(c.number, w.number);
      out += "  ";
      const auto [name, columns] = Name(c, w.name);
      out += PadColumns(name, columns, w.name);
      out += "  ";
      out += PadColumns(c.grade, c.cp437_grade.size(), 5);
      out += "  ";
      out += PadLeft(std::to_string(term.classes[k].record->Credits), 7);
      if (term.classes[k].status == Status::Repeated) out += kRepeated;
      out += '\n';
    }
    std::string line = "  " + Figures("Term", term.term, w);
    const std::optional<Real48> average = gpa::GradePointAverage(term.term.gpa);
    // The bar takes the room the line leaves, up to 20 cells.
    const std::size_t used = line.size() + 2;
    if (layout.bars && average && layout.width > used) {
      const std::size_t cells = std::min<std::size_t>(20, layout.width - used);
      const std::string bar = Bar(*average, report.top, cells);
      if (!bar.empty()) line += "  " + bar;
    }
    out += "  " + FiguresHeading(w);
    out += line + "\n";
    out += "  " + Figures("Cumulative", term.cumulative, w) + "\n\n";
  }
  out += FiguresHeading(w);
  out += Figures("Total", transcript.total, w) + "\n";
  if (!transcript.not_counted.empty()) {
    out += "\n";
    out += kNotCountedHeading;
    out += "\n";
    for (const auto& place : transcript.not_counted) out += "  " + NotCountedLine(report, place) + "\n";
  }
}

}  // namespace cli
