// The grade table and counting a class: the report screen's arithmetic.
#include <algorithm>
#include <array>
#include <string>

#include "gpa/gpa.h"

namespace gpa {

// Turns grades into quality points and sums them in Real48. CountClass looks a grade up through
// QualityPoints and adds credits and points to the figures, which GradePointAverage later divides.
std::span<const GradePoints> GradeTable() {
  // Static, so the returned span stays valid. The order matters: WhatIf takes the first of equal
  // grades.
  static constexpr std::array<GradePoints, 12> kTable{{
      {"A", "4.0"}, {"A+", "4.0"}, {"A-", "3.7"}, {"B+", "3.3"}, {"B", "3.0"}, {"B-", "2.7"},
      {"C+", "2.3"}, {"C", "2.0"}, {"C-", "1.7"}, {"D+", "1.3"}, {"D", "1.0"}, {"F", "0.0"},
  }};
  return kTable;
}

Real48 QualityPoints(std::string_view grade) {
  for (const GradePoints& p : GradeTable()) {
    if (p.grade == grade) return Real48::Decimal(p.points);
  }
  return Real48::Of(-1.0);
}

void CountClass(GpaFigures& figures, const classdb::ClassRecord& record) {
  const Real48 q = QualityPoints(record.Grade.str());
  // An F gives 0.0, not -1, so its credits still count.
  if (q == Real48::Of(-1.0)) return;
  figures.credits += record.Credits;
  figures.points = figures.points + Real48::Of(record.Credits) * q;
}

std::optional<Real48> GradePointAverage(const GpaFigures& figures) {
  if (figures.credits == 0) return std::nullopt;
  return figures.points / Real48::Of(static_cast<double>(figures.credits));
}

std::int64_t Hundredths(Real48 value) {
  std::string text = numbers::FixedText(value, 2);
  // 3.7 becomes "3.70", then "370", then 370.
  std::erase(text, '.');
  const std::int64_t magnitude = std::stoll(text);
  return value.IsNegative() ? -magnitude : magnitude;
}

}  // namespace gpa
