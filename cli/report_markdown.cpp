// The report as Markdown: a table a term, a summary table and the classes not counted.
#include "cli/report_writers.h"

namespace cli {
namespace {

// Markdown text with the characters that would make markup escaped.
std::string MarkdownText(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    if (std::string_view("\\`*_[]<>|#~").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string GpaOrNone(const gpa::GpaFigures& f) {
  const std::string text = GpaText(f);
  return text.empty() ? std::string("none") : text;
}

std::string Sentence(std::string_view label, const gpa::Counts& c) {
  return std::string(label) + ": " + std::to_string(c.attempted) + " credits attempted, " + std::to_string(c.earned) +
         " earned, " + std::to_string(c.gpa.credits) + " in the G.P.A. with " + Fixed2(c.gpa.points) +
         " quality points, G.P.A. " + GpaOrNone(c.gpa) + ".";
}

std::string Cells(const gpa::Counts& c) {
  return std::to_string(c.attempted) + " | " + std::to_string(c.earned) + " | " + std::to_string(c.gpa.credits) +
         " | " + Fixed2(c.gpa.points) + " | " + GpaOrNone(c.gpa);
}

}  // namespace

void WriteMarkdown(std::string& out, const Report& report) {
  const gpa::Transcript& transcript = report.transcript;
  out += "# G.P.A. by term\n";
  if (transcript.terms.empty()) out += "\nNo classes.\n";
  for (std::size_t t = 0; t < transcript.terms.size(); ++t) {
    const gpa::TranscriptTerm& term = transcript.terms[t];
    out += "\n## " + MarkdownText(report.semesters[t]) + "\n\n";
    out += "| Section | Course | Course name | Grade | Credits | Counted |\n|:--|--:|:--|:--|--:|:--|\n";
    for (std::size_t k = 0; k < term.classes.size(); ++k) {
      const ReportClass& c = report.classes[t][k];
      const gpa::TranscriptClass& counted = term.classes[k];
      out += "| " + MarkdownText(c.section) + " | " + c.number + " | " + MarkdownText(c.name) + " | " +
             MarkdownText(c.grade) + " | " + std::to_string(counted.record->Credits) + " | " +
             (counted.status == gpa::TranscriptClass::Status::Counted ? std::string("yes")
                                                                      : "no: " + std::string(StatusText(counted.status))) +
             " |\n";
    }
    out += "\n" + Sentence("Term", term.term) + "  \n" + Sentence("Cumulative", term.cumulative) + "\n";
  }
  out +=
      "\n## Summary\n\n| Semester | Attempted | Earned | G.P.A. credits | Quality points | G.P.A. | "
      "Cumulative attempted | Cumulative earned | Cumulative G.P.A. credits | Cumulative quality points | "
      "Cumulative G.P.A. |\n|:--|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n";
  for (std::size_t t = 0; t < transcript.terms.size(); ++t) {
    const gpa::TranscriptTerm& term = transcript.terms[t];
    out += "| " + MarkdownText(report.semesters[t]) + " | " + Cells(term.term) + " | " + Cells(term.cumulative) + " |\n";
  }
  out += "| **Total** | | | | | | " + Cells(transcript.total) + " |\n";
  if (!transcript.not_counted.empty()) {
    out += "\n## Not counted in the G.P.A.\n\n";
    for (const auto& place : transcript.not_counted) out += "- " + MarkdownText(NotCountedLine(report, place)) + "\n";
  }
}

}  // namespace cli
