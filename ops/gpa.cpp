// The G.P.A. screen.
#include <cstdint>
#include <string>

#include "gpa/gpa.h"
#include "ops/ops.h"
#include "ui/format.h"

namespace ops {

void ShowGpaReport(Ops& ops) {
  console::Console& con = ops.console;
  ops.CurrentHelpTopic = help::kTopicGradePoint;
  gpa::GpaFigures figures;
  // Each class record goes through the same CountClass, so the credits and the average shown below
  // come from one set of figures.
  for (const classdb::ClassRecord& r : ops.classes) gpa::CountClass(figures, r);

  // An empty result means that no average could be worked out. The failure screen then waits for
  // its own key and returns, because the table below dereferences the value.
  const std::optional<numbers::Real48> average = gpa::GradePointAverage(figures);
  if (!average) {
    con.ClearWindow();
    con.Beep();
    con.PutChars("An attempt at Calculating the G.P.A has Failed!!", 12, 20);
    con.PutChars("Press Any Key", 13, 35);
    con.FlushKeys();
    ops.LastKey = con.ReadKeyChar();
    return;
  }

  // The left rule fills columns 1 to 39 and the joint falls in column 40, under the bar of the
  // heading. Row 3 starts its blank and bar at column 39, so that its bar lands in column 40 too.
  // A change to one width must be made in all four rows.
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
