// The report as a printable transcript: one self-contained HTML file with its styles,
// its chart inline, and rules for print (terms kept whole on a page where they fit,
// table headings repeated on every page, margins for A4 and Letter alike).
#include "cli/report_writers.h"
#include "formats/formats.h"

namespace cli {
namespace {

using formats::XmlEscape;

// Appends a whole HTML page to the caller's string in one pass: this fixed head, a lead sentence,
// a section a term, a summary table, then a chart if there are terms and a list of classes left
// out of the G.P.A. if there are some. The term and summary tables share one heading string and
// one cell builder, which must change together. Figures come from the transcript and display text
// from lists beside it, matched by index. The head leaves the body element open, and the writer
// closes it last.
constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Transcript</title>
<style>
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, Helvetica, sans-serif; font-size: 11pt;
       color: #000; background: #fff; max-width: 52em; margin: 2em auto; padding: 0 1em; }
h1 { font-size: 17pt; margin: 0 0 0.2em; }
h2 { font-size: 13pt; margin: 1.4em 0 0.4em; }
p.lead { margin: 0 0 1em; }
table { border-collapse: collapse; width: 100%; }
th, td { padding: 2pt 5pt; text-align: left; vertical-align: top; }
thead th { border-bottom: 1.5pt solid #000; }
tbody td { border-bottom: 0.5pt solid #bbb; }
.n { text-align: right; font-variant-numeric: tabular-nums; }
tr.out td { color: #555; font-style: italic; }
table.classes { table-layout: fixed; }
table.classes col.section { width: 9%; } table.classes col.course { width: 11%; }
table.classes col.name { width: 42%; } table.classes col.grade { width: 8%; }
table.classes col.credits { width: 9%; } table.classes col.counted { width: 21%; }
td { overflow-wrap: anywhere; }
table.counts { width: auto; margin-top: 0.4em; }
table.counts td, table.counts th { border: none; padding: 1pt 8pt 1pt 0; }
tfoot td { border-top: 1.5pt solid #000; font-weight: bold; }
.chart svg { max-width: 100%; height: auto; }
section.term, tr, .chart { break-inside: avoid; page-break-inside: avoid; }
thead { display: table-header-group; }
@page { margin: 16mm 14mm; }
@media print {
  body { max-width: none; margin: 0; padding: 0; font-size: 9.5pt; }
  h1 { font-size: 15pt; }
}
</style>
</head>
<body>
)";

// Text is escaped here, so callers pass it raw; text escaped beforehand would be escaped twice.
// The number flag picks the right-aligned class that the style sheet defines.
std::string Cell(std::string_view text, bool number = false) {
  return std::string(number ? "<td class=\"n\">" : "<td>") + XmlEscape(text) + "</td>";
}

// GpaText is empty when there is no average; the dash keeps that apart from a real 0.00.
std::string GpaOrDash(const gpa::GpaFigures& f) {
  const std::string gpa = GpaText(f);
  return gpa.empty() ? "\xE2\x80\x93" : gpa;  // an en dash
}

// Five cells in the order of kCountHeadings. A column added here needs its heading there, and one
// more empty cell in the summary's footer if it belongs under the total.
std::string CountCells(const gpa::Counts& c) {
  return Cell(std::to_string(c.attempted), true) + Cell(std::to_string(c.earned), true) +
         Cell(std::to_string(c.gpa.credits), true) + Cell(Fixed2(c.gpa.points), true) + Cell(GpaOrDash(c.gpa), true);
}

constexpr std::string_view kCountHeadings =
    "<th class=\"n\">Attempted</th><th class=\"n\">Earned</th><th class=\"n\">G.P.A. credits</th>"
    "<th class=\"n\">Quality points</th><th class=\"n\">G.P.A.</th>";

}  // namespace

// The output is only appended to, so whatever the string already holds stays in front of the page.
void WriteHtml(std::string& out, const Report& report) {
  const gpa::Transcript& transcript = report.transcript;
  out += kHead;
  out += "<h1>Transcript</h1>\n<p class=\"lead\">";
  if (transcript.terms.empty()) {
    out += "No classes.";
  } else {
    // In a sentence a missing average reads as "none", not as the dash used in table cells.
    const std::string gpa = GpaText(transcript.total.gpa);
    out += std::to_string(transcript.terms.size()) + (transcript.terms.size() == 1 ? " term, " : " terms, ") +
           std::to_string(transcript.total.attempted) + " credits attempted, " +
           std::to_string(transcript.total.earned) + " earned; cumulative G.P.A. " +
           (gpa.empty() ? std::string("none") : gpa) + " over " + std::to_string(transcript.total.gpa.credits) +
           " G.P.A. credits.";
  }
  out += "</p>\n";
  // The index t also reaches into report.semesters and report.classes without a bounds check, so
  // both must hold an entry for each transcript term, in the same order.
  for (std::size_t t = 0; t < transcript.terms.size(); ++t) {
    const gpa::TranscriptTerm& term = transcript.terms[t];
    out += "<section class=\"term\">\n<h2>" + XmlEscape(report.semesters[t]) + "</h2>\n";
    out +=
        "<table class=\"classes\">\n<colgroup><col class=\"section\"><col class=\"course\"><col class=\"name\">"
        "<col class=\"grade\"><col class=\"credits\"><col class=\"counted\"></colgroup>\n<thead><tr><th>Section</th><th class=\"n\">Course</th><th>Course name</th><th>Grade</th>"
        "<th class=\"n\">Credits</th><th>Counted</th></tr></thead>\n<tbody>\n";
    for (std::size_t k = 0; k < term.classes.size(); ++k) {
      // The same k picks the display text here and the status and record below, so the two class
      // lists of a term must run in step.
      const ReportClass& c = report.classes[t][k];
      const gpa::TranscriptClass& counted = term.classes[k];
      // A class that does not count still gets its row, but grey and italic, and its last cell
      // gives the status text in place of "yes".
      const bool in = counted.status == gpa::TranscriptClass::Status::Counted;
      out += in ? "<tr>" : "<tr class=\"out\">";
      // Six cells for the six columns declared in the colgroup. The table layout is fixed, so the
      // widths come from the style sheet (9, 11, 42, 8, 9 and 21 percent, together 100) and long
      // names wrap.
      out += Cell(c.section) + Cell(c.number, true) + Cell(c.name) + Cell(c.grade) +
             Cell(std::to_string(counted.record->Credits), true) +
             Cell(in ? std::string_view("yes") : StatusText(counted.status));
      out += "</tr>\n";
    }
    // The first heading is blank because the column under it holds the row labels, Term and
    // Cumulative.
    out += "</tbody>\n</table>\n<table class=\"counts\">\n<thead><tr><th></th>";
    out += kCountHeadings;
    out += "</tr></thead>\n<tbody>\n<tr><td>Term</td>" + CountCells(term.term) + "</tr>\n<tr><td>Cumulative</td>" +
           CountCells(term.cumulative) + "</tr>\n</tbody>\n</table>\n</section>\n";
  }
  out += "<section>\n<h2>Summary</h2>\n<table>\n<thead><tr><th>Semester</th>";
  out += kCountHeadings;
  out += "<th class=\"n\">Cumulative G.P.A.</th></tr></thead>\n<tbody>\n";
  // Each row has seven cells: the semester, the five from CountCells and the cumulative G.P.A.
  for (std::size_t t = 0; t < transcript.terms.size(); ++t) {
    const gpa::TranscriptTerm& term = transcript.terms[t];
    out += "<tr>" + Cell(report.semesters[t]) + CountCells(term.term) + Cell(GpaOrDash(term.cumulative.gpa), true) +
           "</tr>\n";
  }
  // The blank last cell brings the footer to seven columns; the total's own G.P.A. is already the
  // fifth figure of CountCells.
  out += "</tbody>\n<tfoot><tr><td>Total</td>" + CountCells(transcript.total) + "<td></td></tr></tfoot>\n</table>\n";
  out += "</section>\n";
  // With no terms there is nothing to plot, so heading and chart are both left out.
  if (!transcript.terms.empty()) {
    out += "<section class=\"chart\">\n<h2>G.P.A. by semester</h2>\n" + ChartSvg(report, SvgUse::Inline) + "</section>\n";
  }
  if (!transcript.not_counted.empty()) {
    out += "<section>\n<h2>Not counted in the G.P.A.</h2>\n<ul>\n";
    for (const auto& place : transcript.not_counted) out += "<li>" + XmlEscape(NotCountedLine(report, place)) + "</li>\n";
    out += "</ul>\n</section>\n";
  }
  out += "</body>\n</html>\n";
}

}  // namespace cli
