// Quality points and the G.P.A. report.
#include <array>
#include <cstdint>
#include <string>

#include "ops/ops.h"
#include "ui/format.h"

namespace ops {

std::span<const GradePoints> GradeTable() {
  static constexpr std::array<GradePoints, 12> kTable{{
      {"A", "4.0"}, {"A+", "4.0"}, {"A-", "3.7"}, {"B+", "3.3"}, {"B", "3.0"}, {"B-", "2.7"},
      {"C+", "2.3"}, {"C", "2.0"}, {"C-", "1.7"}, {"D+", "1.3"}, {"D", "1.0"}, {"F", "0.0"},
  }};
  return kTable;
}

classdb::Real48 QualityPoints(std::string_view grade) {
  for (const GradePoints& p : GradeTable()) {
    if (p.grade == grade) return classdb::Real48::Decimal(p.points);
  }
  return classdb::Real48::Of(-1.0);
}

void CountClass(GpaFigures& figures, const classdb::ClassRecord& record) {
  const classdb::Real48 q = QualityPoints(record.Grade.str());
  if (q == classdb::Real48::Of(-1.0)) return;
  figures.credits += record.Credits;
  figures.points = figures.points + classdb::Real48::Of(record.Credits) * q;
}

std::optional<classdb::Real48> GradePointAverage(const GpaFigures& figures) {
  if (figures.credits == 0) return std::nullopt;
  return figures.points / classdb::Real48::Of(static_cast<double>(figures.credits));
}

void ShowGpaReport(Ops& ops) {
  console::Console& con = ops.console;
  ops.CurrentHelpTopic = help::kTopicGradePoint;
  GpaFigures figures;
  for (const classdb::ClassRecord& r : ops.classes) CountClass(figures, r);

  const std::optional<classdb::Real48> average = GradePointAverage(figures);
  if (!average) {
    con.ClearWindow();
    con.Beep();
    con.PutChars("An attempt at Calculating the G.P.A has Failed!!", 12, 20);
    con.PutChars("Press Any Key", 13, 35);
    con.FlushKeys();
    ops.LastKey = con.ReadKeyChar();
    return;
  }

  const std::string left(39, '\xC4');
  const std::string right(37, '\xC4');
  con.ClearWindow();
  con.PutChars("   Total Number of Credits So Far      \xB3  Grade Point Average (G.P.A.)", 1, 1);
  con.PutChars(left + '\xC5' + right, 2, 1);
  con.PutChars(ui::NumberToText(static_cast<std::int32_t>(figures.credits)), 3, 15);
  con.PutChars(" \xB3", 3, 39);
  con.PutChars(ui::FormatNumber("#.##", *average), 3, 57);
  con.PutChars(left + '\xC1' + right, 4, 1);
  con.PutChars("Press Any Key", 6, 1);
  con.FlushKeys();
  ops.LastKey = con.ReadKeyChar();
}

}  // namespace ops
