// Adding a semester's classes.
#include <cstdint>
#include <string>
#include <utility>

#include "ops/ops.h"
#include "ops/questions.h"
#include "ui/entry.h"

namespace ops {
namespace {

constexpr std::uint8_t kCountPromptAttr = 0x1D;
constexpr std::uint8_t kCountFieldAttr = 0x0A;

}  // namespace

// Asks the count and the semester once, then one class per round. Each class is linked at the end
// of its own round, so giving up in the third leaves the first two in the list.
void AddClasses(Ops& ops) {
  console::Console& con = ops.console;
  ops.CurrentHelpTopic = help::kTopicUpdate;
  std::int16_t count = 0;
  std::string semester;
  con.ClearWindow();

  ui::ReadInteger(ops.entry, "How many classes for this Semester:  ", 1, 1, 2, kCountPromptAttr,
                  kCountFieldAttr, 0, 99, ops.EntryAborted, count);
  // A count of 0 ends here, before the semester is asked.
  if (ops.EntryAborted != 0 || count == 0) return;
  ui::EditLine(ops.entry, "What Semester (Also include the Year)?  ", 3, 1, 11, kCountPromptAttr,
               kCountFieldAttr, kCountFieldAttr, ops.EntryAborted, semester);
  if (ops.EntryAborted != 0) return;

  for (int i = 1; i <= count; ++i) {
    // A new record each round: the last one was moved into the list, and no answer may carry over
    // from class to class.
    classdb::ClassRecord record;
    record.Semester = semester;
    record.CourseNumber = numbers::Real48{};
    record.Credits = 0;

    con.ClearWindow();
    con.PutChars("Please answer the following questions:", 1, 1);

    // Returning from here drops only the record being filled in, which is not linked yet.
    if (!AskText(ops, "Class Section Name?  ", 3, 1, 4, record.SectionName)) return;
    AskCourseNumber(ops, "Course Number?  ", 5, 1, ZeroNumber::Refused, record.CourseNumber);
    if (ops.EntryAborted != 0) return;
    if (!AskText(ops, "Teacher?  ", 7, 1, 25, record.TeacherName)) return;

    AskCredits(ops, "Number of Credits?  ", 9, 1, record.Credits);

    if (!AskGrade(ops, "Now enter your Grade (In letter form)  ", 11, 1, record.Grade)) return;
    if (!AskText(ops, "Now Please enter the full Course Name  ", 13, 1, 40, record.CourseName)) return;

    record.ListIndex = 1;
    record.NextMarker = 0;
    ops.classes.LinkClass(std::move(record));
    // Called in every round, not after the loop, because a later round may return early with
    // classes already added.
    ops.Changed();
  }
}

}  // namespace ops
