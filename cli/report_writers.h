// The report's writers, one file each, and the figures as they write them (internal
// to cli).
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "gpa/gpa.h"

namespace cli {

// Stored text as a person sees it on the screen (a 0 byte as a blank).
std::string Shown(std::string_view cp437);
// A figure with two decimals and its sign.
std::string Fixed2(numbers::Real48 value);
// The G.P.A. of the figures with two decimals; empty when none was counted.
std::string GpaText(const gpa::GpaFigures& f);

// An aligned table a term, with a bar beside each term G.P.A. when bars.
void WriteText(std::ostream& out, const gpa::TermReport& report, bool bars);
// One row a term, with its figures.
void WriteCsv(std::ostream& out, const gpa::TermReport& report);
// The terms with their classes and figures, and the totals.
void WriteJson(std::ostream& out, const gpa::TermReport& report);
// A table a term and a summary table.
void WriteMarkdown(std::ostream& out, const gpa::TermReport& report);
// A line chart of the term and cumulative G.P.A. by semester, as an SVG file.
std::string ChartSvg(const gpa::TermReport& report);

}  // namespace cli
