// Changing a class: the change menu and the in-place edit of one field.
#include <array>
#include <cstdint>
#include <string>

#include "ops/ops.h"
#include "ops/questions.h"
#include "ui/entry.h"
#include "ui/menu.h"

namespace ops {
ui::Menu* BuildChangeMenu(ui::Menus& menus) {
  // The last number of each item is the place of a letter in its text, counted from 1: 9 is the U
  // of "Course nUmber", 3 the M of "seMester". These letters, S C G M U T N Q, differ from item to
  // item.
  static constexpr std::array<ui::MenuItemSpec, 8> kItems{{
      {change::kSection, "Section ", 2, 1, "Change the course Section Name."},
      {change::kCredits, "Credits", 11, 1, "Change the recorded number of Credits."},
      {change::kGrade, "Grade", 20, 1, "Change the Grade for a Course."},
      {change::kSemester, "seMester", 27, 3, "Change the recorded Semester for the Course."},
      {change::kCourseNumber, "Course nUmber", 37, 9, "Change the recorded Course Number."},
      {change::kTeacher, "Teacher", 52, 1, "Change the Teacher's Name."},
      {change::kCourseName, "Course Name", 61, 8, "Change the recorded Course Name."},
      {change::kQuit, "Quit", 74, 1, "Return to Main Menu"},
  }};
  return ui::BuildMenu(menus, console::MenuKeySet{console::menukeys::kPageDown}, 1, 24, 25,
                       ui::Orientation::Horizontal, ui::kNoFrame,
                       ui::MenuColours{0x0E, 0x2E, 0x1B, 0x1C, 0x0E, 0x0E}, kItems);
}

// Finds a class by course number and section, then edits the field named by item on the row where
// the listing shows it. last_shown_index is the list index of the last class on the screen and
// shown is how many are there. False means no such class, or one that is not on the screen; true
// covers an edit as well as an entry given up.
bool JumpToField(Ops& ops, std::int32_t item, std::uint32_t last_shown_index, int shown) {
  console::Console& con = ops.console;
  ops.LastKey = 0;
  numbers::Real48 course_number;
  std::string section;

  AskCourseNumber(ops, "Please enter the Course Number (or <Esc>):    ", 24, 1, ZeroNumber::Allowed, course_number);
  if (ops.EntryAborted != 0) return true;
  // A number of zero looks for no class: it is handed to the caller as a Page Down key through
  // LastKey.
  if (course_number.IsZero()) {
    ops.LastKey = console::menukeys::kPageDown;
    return true;
  }
  ui::EditLine(ops.entry, "Please enter the Section Name (<Esc> aborts):  ", 25, 1, 4, kQuestionAttr,
               kAnswerAttr, kAnswerAttr, ops.EntryAborted, section);
  if (ops.EntryAborted != 0) return true;

  const FoundClass found = FindClass(ops.classes, section, course_number);
  if (found.outcome == FindOutcome::NotFound) {
    ShowNoMatch(ops);
    return false;
  }
  // A reference to the class that was found, so the answers below are written straight into it.
  classdb::ClassRecord& r = *found.match;

  // Positions are full width, so the test holds for any number of classes.
  const std::int64_t p = r.ListIndex;
  const std::int64_t last = last_shown_index;
  // With last 23 and shown 3, only classes 21 to 23 pass. The edit is drawn over the listing, so a
  // class on another page would be edited on some other class's row.
  if (p > last || p < last - shown + 1) {
    con.ClearWindow();
    con.PutChars("Not currently viewing that class!!", 12, 25);
    con.PutChars("Press Any Key...", 13, 35);
    con.FlushKeys();
    con.ReadKeyChar();
    return false;
  }
  // Ten classes to a page, two rows each, from row 3: class 1 is on row 3, class 10 on row 21,
  // class 11 on row 3 again, class 14 on row 9.
  const int row = static_cast<int>(2 * (((p - 1) % 10) + 1) + 1);

  // The prompts are empty so that each field opens right at its column in the listing. These
  // columns and widths must follow the listing's layout if that changes.
  switch (item) {
    case change::kTeacher:
      AskText(ops, "", row, 42, 25, r.TeacherName);
      break;
    case change::kCourseName:
      AskText(ops, "", row, 30, 40, r.CourseName);
      break;
    case change::kCredits:
      AskCredits(ops, "", row, 78, r.Credits);
      break;
    case change::kSection:
      AskText(ops, "", row, 13, 4, r.SectionName);
      break;
    case change::kCourseNumber:
      // The listing's ####.## starts a column left of the field: a seven-character
      // number would show its first character twice.
      con.PutChars(" ", row, 19);
      AskCourseNumber(ops, "", row, 20, ZeroNumber::Refused, r.CourseNumber);
      break;
    case change::kGrade:
      AskGrade(ops, "", row, 73, r.Grade);
      break;
    case change::kSemester:
      AskText(ops, "", row, 1, 11, r.Semester);
      break;
    default:
      break;
  }
  ops.Changed();
  return true;
}

}  // namespace ops
