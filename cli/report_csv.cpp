// The report as CSV: one row a term.
#include <array>
#include <ostream>

#include "cli/report_writers.h"
#include "formats/formats.h"

namespace cli {

// Writes a fixed header row, then one record a term, with stored text decoded and figures
// formatted by the shared helpers.
void WriteCsv(std::ostream& out, const gpa::TermReport& report) {
  out << "semester,credits,quality_points,term_gpa,cumulative_credits,cumulative_gpa\r\n";
  for (const gpa::TermFigures& t : report.terms) {
    // The order must match the header's; a term without a G.P.A. gets an empty field.
    const std::array<std::string, 6> row{Shown(t.semester),         std::to_string(t.term.credits),
                                         Fixed2(t.term.points),     GpaText(t.term),
                                         std::to_string(t.cumulative.credits), GpaText(t.cumulative)};
    out << formats::CsvRecordLine(row);
  }
}

}  // namespace cli
