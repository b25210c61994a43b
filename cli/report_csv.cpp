// The report as CSV: one row a term, with its counts and the cumulative ones.
#include <array>

#include "cli/report_writers.h"
#include "formats/formats.h"

namespace cli {

void WriteCsv(std::string& out, const Report& report) {
  out +=
      "semester,attempted_credits,earned_credits,gpa_credits,quality_points,gpa,"
      "cumulative_attempted_credits,cumulative_earned_credits,cumulative_gpa_credits,"
      "cumulative_quality_points,cumulative_gpa\r\n";
  for (std::size_t t = 0; t < report.transcript.terms.size(); ++t) {
    const gpa::TranscriptTerm& term = report.transcript.terms[t];
    std::array<std::string, 11> row;
    row[0] = report.semesters[t];
    std::size_t k = 1;
    for (const gpa::Counts* c : {&term.term, &term.cumulative}) {
      row[k++] = std::to_string(c->attempted);
      row[k++] = std::to_string(c->earned);
      row[k++] = std::to_string(c->gpa.credits);
      row[k++] = Fixed2(c->gpa.points);
      row[k++] = GpaText(c->gpa);
    }
    out += formats::CsvRecordLine(row);
  }
}

}  // namespace cli
