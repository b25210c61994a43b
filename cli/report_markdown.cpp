// The report as Markdown: a table a term and a summary table.
#include <ostream>

#include "cli/report_writers.h"

namespace cli {
namespace {

// Markdown text with the characters that would make markup escaped.
std::string MarkdownText(std::string_view cp437) {
  std::string out;
  // The text is decoded first and then escaped byte by byte. That cannot split a character, since
  // the escaped ones are all ASCII and the bytes of a longer UTF-8 sequence are all 0x80 or above.
  // C# becomes C\#, and an escaped | no longer ends a table cell.
  for (char c : Shown(cp437)) {
    if (std::string_view("\\`*_[]<>|#~").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

void WriteMarkdown(std::ostream& out, const gpa::TermReport& report) {
  // An average that does not exist is spelled out, so no sentence or cell is left blank.
  auto gpa_text = [](const gpa::GpaFigures& f) {
    const std::string text = GpaText(f);
    return text.empty() ? std::string("none") : text;
  };
  out << "# G.P.A. by term\n";
  // The summary below is still written in this case, with its headings and the total row alone.
  if (report.terms.empty()) out << "\nNo classes.\n";
  for (const gpa::TermFigures& t : report.terms) {
    out << "\n## " << MarkdownText(t.semester) << "\n\n"
        << "| Section | Course | Course name | Grade | Credits |\n|:--|--:|:--|:--|--:|\n";
    for (const classdb::ClassRecord* r : t.classes) {
      out << "| " << MarkdownText(r->SectionName.str()) << " | " << r->CourseNumber.ShortestDecimal() << " | "
          << MarkdownText(r->CourseName.str()) << " | " << MarkdownText(r->Grade.str()) << " | "
          << int{r->Credits} << " |\n";
    }
    // The two blanks before the line break are a Markdown hard break; without them Term and
    // Cumulative would run together in one paragraph.
    out << "\nTerm: " << t.term.credits << " credits, " << Fixed2(t.term.points)
        << " quality points, G.P.A. " << gpa_text(t.term) << ".  \nCumulative: " << t.cumulative.credits
        << " credits, G.P.A. " << gpa_text(t.cumulative) << ".\n";
  }
  out << "\n## Summary\n\n| Semester | Credits | Quality points | Term G.P.A. | Cumulative credits | "
         "Cumulative G.P.A. |\n|:--|--:|--:|--:|--:|--:|\n";
  for (const gpa::TermFigures& t : report.terms) {
    out << "| " << MarkdownText(t.semester) << " | " << t.term.credits << " | " << Fixed2(t.term.points) << " | "
        << gpa_text(t.term) << " | " << t.cumulative.credits << " | " << gpa_text(t.cumulative) << " |\n";
  }
  // The total has no term average, so the fourth cell is blank and its G.P.A. stands in the
  // cumulative column, keeping the row at six cells.
  out << "| **Total** | " << report.total.credits << " | " << Fixed2(report.total.points) << " | | "
      << report.total.credits << " | " << gpa_text(report.total) << " |\n";
}

}  // namespace cli
