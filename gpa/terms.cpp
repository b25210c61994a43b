// The G.P.A. term by term, and what a target G.P.A. takes.
#include <algorithm>
#include <map>
#include <string>

#include "gpa/gpa.h"

namespace gpa {

bool HoldsNoClass(const classdb::ClassList& classes) {
  return classes.Size() == 1 && classes.IsEmptyDatabase() &&
         QualityPoints(classes.Head().Grade.str()) == Real48::Of(-1.0);
}

TermReport ComputeTermReport(const classdb::ClassList& classes) {
  TermReport report;
  if (HoldsNoClass(classes)) return report;

  std::map<std::string, std::size_t, std::less<>> index;  // a term's place by its text
  for (const classdb::ClassRecord& r : classes) {
    const std::string semester = r.Semester.str();
    const auto [it, added] = index.try_emplace(semester, report.terms.size());
    if (added) report.terms.push_back(TermFigures{semester, {}, {}, {}});
    TermFigures& term = report.terms[it->second];
    term.classes.push_back(&r);
    CountClass(term.term, r);
  }
  // Term by term, in one pass however many terms there are; the last cumulative figure
  // is the total below, added in list order as the report screen adds it.
  GpaFigures running;
  for (TermFigures& t : report.terms) {
    running.credits += t.term.credits;
    running.points = running.points + t.term.points;
    t.cumulative = running;
  }
  for (const classdb::ClassRecord& r : classes) CountClass(report.total, r);
  report.terms.back().cumulative = report.total;
  return report;
}

WhatIfAnswer WhatIf(const GpaFigures& now, Real48 target, std::int64_t more_credits) {
  const Real48 all = Real48::Of(static_cast<double>(now.credits + more_credits));
  WhatIfAnswer answer;
  answer.needed = (target * all - now.points) / Real48::Of(static_cast<double>(more_credits));
  const std::int64_t needed = Hundredths(answer.needed);
  if (needed > 400) return answer;
  // The lowest quality points that reach it; of grades with equal points, the first
  // in the table (A before A+).
  std::optional<std::int64_t> best;
  for (const GradePoints& g : GradeTable()) {
    const std::int64_t points = Hundredths(Real48::Decimal(g.points));
    if (points >= needed && (!best || points < *best)) {
      best = points;
      answer.grade = g.grade;
    }
  }
  return answer;
}

}  // namespace gpa
