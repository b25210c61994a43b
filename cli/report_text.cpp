// The report as an aligned text table.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>

#include "cli/report_writers.h"
#include "text/text.h"
#include "ui/format.h"

namespace cli {
namespace {

using numbers::Real48;

// Measures the columns over the whole report first, then prints each term's classes and figure
// lines, and the total last. Widths are counted in stored bytes, one a character, so stored text
// must be padded before Shown turns it into UTF-8. Text already wider than its column is returned
// whole by this helper.
std::string PadLeft(std::string_view s, std::size_t width) {
  return s.size() >= width ? std::string(s) : std::string(width - s.size(), ' ') + std::string(s);
}

// A bar of block characters, 20 cells for 4.00, in eighths of a cell.
std::string Bar(Real48 average) {
  // Clamped so that the bar stays between empty and 20 cells.
  const std::int64_t hundredths = std::clamp<std::int64_t>(gpa::Hundredths(average), 0, 400);
  // 20 cells are 160 eighths, and adding 200 rounds to the nearest. For 2.77, 277 * 160 + 200 =
  // 44520, and 44520 / 400 gives 111 eighths: 13 full cells and 7 eighths.
  const std::int64_t eighths = (hundredths * 160 + 200) / 400;
  std::string bar;
  for (std::int64_t i = 0; i < eighths / 8; ++i) bar += text::CodePointToUtf8(U'\u2588');
  // The partial blocks run downwards from U+2589 (seven eighths) to U+258F (one eighth), so
  // subtracting the remainder from 0x2590 finds the right one; 7 gives U+2589.
  if (eighths % 8 != 0) bar += text::CodePointToUtf8(static_cast<char32_t>(0x2590 - eighths % 8));
  return bar;
}

// The starting widths are the lengths of the headings Section, Course and Course name, so a column
// is never narrower than its heading.
struct ClassColumns {
  std::size_t section = 7, number = 6, name = 11;
};

// Takes the widest entry over all terms, so the class tables line up from one term to the next.
ClassColumns MeasureClasses(const gpa::TermReport& report) {
  ClassColumns w;
  for (const gpa::TermFigures& t : report.terms) {
    for (const classdb::ClassRecord* r : t.classes) {
      w.section = std::max(w.section, r->SectionName.size());
      w.number = std::max(w.number, r->CourseNumber.ShortestDecimal().size());
      w.name = std::max(w.name, r->CourseName.size());
    }
  }
  return w;
}

}  // namespace

void WriteText(std::ostream& out, const gpa::TermReport& report, bool bars) {
  const ClassColumns w = MeasureClasses(report);
  // The widths come from the total, with a minimum of 3 and 6, and serve every figure line.
  const std::size_t credits_width = std::max<std::size_t>(3, std::to_string(report.total.credits).size());
  const std::size_t points_width = std::max<std::size_t>(6, Fixed2(report.total.points).size());
  // Term lines are indented under their semester; the total's figures line up with them.
  auto figures = [&](std::string_view label, const gpa::GpaFigures& f, bool bar) {
    const std::optional<Real48> average = gpa::GradePointAverage(f);
    std::string line = ui::PadRight(label, label == "Total" ? 14 : 12) + PadLeft(std::to_string(f.credits), credits_width) + " credits  " +
                       PadLeft(Fixed2(f.points), points_width) + " quality points  " +
                       (average ? "G.P.A. " + Fixed2(*average) : std::string("no G.P.A."));
    if (bar && average) line += "  " + Bar(*average);
    return line + "\n";
  };
  if (report.terms.empty()) out << "No classes.\n\n";
  for (const gpa::TermFigures& t : report.terms) {
    out << Shown(t.semester) << "\n";
    out << "  " << ui::PadRight("Section", w.section) << "  " << ui::PadRight("Course", w.number) << "  "
        << ui::PadRight("Course name", w.name) << "  Grade  Credits\n";
    for (const classdb::ClassRecord* r : t.classes) {
      // Padding after Shown would count UTF-8 bytes and come out short for accented letters.
      out << "  " << Shown(ui::PadRight(r->SectionName.str(), w.section)) << "  "
          << ui::PadRight(r->CourseNumber.ShortestDecimal(), w.number) << "  "
          << Shown(ui::PadRight(r->CourseName.str(), w.name)) << "  " << Shown(ui::PadRight(r->Grade.str(), 5))
          << "  " << PadLeft(std::to_string(r->Credits), 7) << "\n";
    }
    out << "  " << figures("Term", t.term, bars) << "  " << figures("Cumulative", t.cumulative, false) << "\n";
  }
  out << figures("Total", report.total, false);
}

}  // namespace cli
