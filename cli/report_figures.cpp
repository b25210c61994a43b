// Figures and stored text as every report writer writes them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "cli/report_writers.h"
#include "text/text.h"

namespace cli {

std::string Shown(std::string_view cp437) {
  std::string out;
  for (char c : cp437) out.append(text::Cp437ToUtf8(static_cast<std::uint8_t>(c)));
  return out;
}

std::string Fixed2(numbers::Real48 value) { return (value.IsNegative() ? "-" : "") + numbers::FixedText(value, 2); }

std::string GpaText(const gpa::GpaFigures& f) {
  const std::optional<numbers::Real48> average = gpa::GradePointAverage(f);
  return average ? Fixed2(*average) : std::string();
}

Report MakeReport(const gpa::Transcript& transcript, const gpa::GradeScale& scale, ClassText class_text) {
  Report report{transcript, {}, {}, 1};
  for (const gpa::GradeScale::Grade& g : scale.Grades()) {
    if (g.value.kind == gpa::GradeValue::Kind::Points) report.top = std::max(report.top, std::ceil(g.value.points.ToDouble()));
  }
  report.classes.reserve(transcript.terms.size());
  for (const gpa::TranscriptTerm& t : transcript.terms) {
    report.semesters.push_back(Shown(t.semester));
    std::vector<ReportClass>& list = report.classes.emplace_back();
    if (class_text == ClassText::None) continue;
    list.reserve(t.classes.size());
    for (const gpa::TranscriptClass& c : t.classes) {
      const classdb::ClassRecord& r = *c.record;
      const std::string section = r.SectionName.str(), name = r.CourseName.str(), grade = r.Grade.str();
      list.push_back({Shown(section), r.CourseNumber.ShortestDecimal(), Shown(name), Shown(grade), section, name, grade});
    }
  }
  return report;
}

std::string_view StatusText(gpa::TranscriptClass::Status status) {
  using Status = gpa::TranscriptClass::Status;
  switch (status) {
    case Status::Counted: return "counted";
    case Status::EarnedNotCounted: return "earned, not counted";
    case Status::NotEarned: return "not earned";
    case Status::NoGrade: return "no grade";
    case Status::NotInScale: return "not in the grade scale";
    case Status::Repeated: return "repeated";
  }
  return "";
}

std::string NotCountedLine(const Report& report, std::pair<std::size_t, std::size_t> place) {
  const gpa::TranscriptClass& c = report.transcript.terms[place.first].classes[place.second];
  const classdb::ClassRecord& r = *c.record;
  std::string line = Shown(r.SectionName.str()) + " " + r.CourseNumber.ShortestDecimal() + ", " +
                     report.semesters[place.first] + ": ";
  const std::string grade = r.Grade.str();
  line += grade.find_first_not_of(' ') == std::string::npos ? "no grade" : Shown(grade);
  if (c.status == gpa::TranscriptClass::Status::Repeated) {
    line += " (repeated; " + report.semesters[c.counted_term] + " counts)";
  }
  return line;
}

}  // namespace cli
