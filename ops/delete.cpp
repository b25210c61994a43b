// Deleting a class, and the class look-up that the change function shares.
#include <iterator>
#include <string>

#include "ops/ops.h"
#include "ops/questions.h"
#include "ui/entry.h"
#include "ui/format.h"

namespace ops {

FoundClass FindClass(classdb::ClassList& classes, std::string_view section, numbers::Real48 course_number) {
  // The placeholder of an empty database is no class: course number 0 with an empty
  // section must not find it and report it deleted.
  if (classes.Size() == 1 && classes.IsEmptyDatabase()) return FoundClass{FindOutcome::NotFound, classes.end()};
  const std::string wanted = ui::UpperCase(section);
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (it->CourseNumber == course_number && ui::UpperCase(it->SectionName.str()) == wanted) {
      return FoundClass{it == classes.begin() ? FindOutcome::FoundFirst : FindOutcome::FoundAfter, it};
    }
  }
  return FoundClass{FindOutcome::NotFound, classes.end()};
}

void ShowNoMatch(Ops& ops) {
  console::Console& con = ops.console;
  con.ClearWindow();
  con.Beep();
  con.PutText("No Match Found...That Class Doesn't Exist!!!....Press Any Key", 12, 7, 0x1D);
  con.FlushKeys();
  ops.LastKey = con.ReadKeyChar();
}

void DeleteClass(Ops& ops) {
  console::Console& con = ops.console;
  ops.CurrentHelpTopic = help::kTopicDelete;
  numbers::Real48 course_number;
  std::string section;
  con.ClearWindow();

  RegularListing(ops, ListingMode::Delete);
  if (ops.LastKey == console::menukeys::kEsc) return;

  // One column past the page prompt, which is blank there.
  AskCourseNumber(ops, "Enter the Course Number that you Wish to Delete:     ", 24, 1, ZeroNumber::Allowed,
                  course_number);
  if (ops.EntryAborted != 0) return;
  ui::EditLine(ops.entry, "Enter the Section Name of the Course:  ", 25, 1, 4, kQuestionAttr, kAnswerAttr,
               kAnswerAttr, ops.EntryAborted, section);
  if (ops.EntryAborted != 0) return;

  const FoundClass found = FindClass(ops.classes, section, course_number);
  if (found.outcome == FindOutcome::NotFound) {
    ShowNoMatch(ops);
    return;
  }
  // The only class leaves the empty-database placeholder behind (Erase sees to that).
  ops.classes.Erase(found.match);
  ops.classes.RenumberClasses();
  ops.Changed();

  con.ClearWindow();
  con.PutChars("Deleted..........Press Any Key", 12, 25);
  con.FlushKeys();
  ops.LastKey = con.ReadKeyChar();
}

}  // namespace ops
