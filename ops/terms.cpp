// The G.P.A. term by term, and what a target G.P.A. takes: the report screen's
// arithmetic, without a screen.
#include <algorithm>
#include <string>

#include "ops/ops.h"
#include "ui/format.h"

namespace ops {

std::int64_t Hundredths(classdb::Real48 value) {
  std::string text = ui::FixedText(value, 2);
  std::erase(text, '.');
  const std::int64_t magnitude = std::stoll(text);
  return value.IsNegative() ? -magnitude : magnitude;
}

bool HoldsNoClass(const classdb::ClassList& classes) {
  return classes.Size() == 1 && classes.IsEmptyDatabase() &&
         QualityPoints(classes.Head().Grade.str()) == classdb::Real48::Of(-1.0);
}

TermReport ComputeTermReport(const classdb::ClassList& classes) {
  TermReport report;
  if (HoldsNoClass(classes)) return report;

  std::vector<std::size_t> term_of;  // each class's term, in list order
  for (const classdb::ClassRecord& r : classes) {
    const std::string semester = r.Semester.str();
    auto it = std::find_if(report.terms.begin(), report.terms.end(),
                           [&](const TermFigures& t) { return t.semester == semester; });
    if (it == report.terms.end()) {
      report.terms.push_back(TermFigures{semester, {}, {}, {}});
      it = std::prev(report.terms.end());
    }
    it->classes.push_back(&r);
    CountClass(it->term, r);
    term_of.push_back(static_cast<std::size_t>(it - report.terms.begin()));
  }
  // Each cumulative figure adds its classes in list order, as the report screen does,
  // so that the last one is the screen's figure bit for bit.
  for (std::size_t t = 0; t < report.terms.size(); ++t) {
    std::size_t i = 0;
    for (const classdb::ClassRecord& r : classes) {
      if (term_of[i++] <= t) CountClass(report.terms[t].cumulative, r);
    }
  }
  for (const classdb::ClassRecord& r : classes) CountClass(report.total, r);
  return report;
}

WhatIfAnswer WhatIf(const GpaFigures& now, classdb::Real48 target, std::int64_t more_credits) {
  using classdb::Real48;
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

}  // namespace ops
