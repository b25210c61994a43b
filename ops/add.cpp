// Adding a semester's classes.
#include <cstdint>
#include <string>
#include <utility>

#include "ops/ops.h"
#include "ui/entry.h"

namespace ops {
namespace {

constexpr std::uint8_t kCountPromptAttr = 0x1D;
constexpr std::uint8_t kCountFieldAttr = 0x0A;
constexpr std::uint8_t kPromptAttr = 0x1A;
constexpr std::uint8_t kFieldAttr = 0x0E;

// Answers one text question into a record field; false after Esc.
template <std::size_t N>
bool AskText(Ops& ops, std::string_view prompt, int row, int max_len, classdb::ShortString<N>& field) {
  std::string text = field.str();
  ui::EditLine(ops.entry, prompt, row, 1, max_len, kPromptAttr, kFieldAttr, kFieldAttr, ops.EntryAborted, text);
  if (ops.EntryAborted != 0) return false;
  field = text;
  return true;
}

// Links a finished class into the list. A zero head counts as the empty database and
// is what the new class replaces; classes behind such a head (a head whose course
// number was changed to 0) are kept rather than cut off.
void LinkClass(classdb::ClassList& classes, classdb::ClassRecord record) {
  if (!classes.IsEmptyDatabase()) {
    classes.AppendClass(std::move(record));
  } else if (classes.Size() == 1) {
    classes.ReplaceHead(std::move(record));
  } else {
    classes.Head() = std::move(record);
    classes.RenumberClasses();
  }
}

}  // namespace

void AddClasses(Ops& ops) {
  console::Console& con = ops.console;
  ops.CurrentHelpTopic = help::kTopicUpdate;
  std::int16_t count = 0;
  std::string semester;
  con.ClearWindow();

  ui::ReadInteger(ops.entry, "How many classes for this Semester:  ", 1, 1, 2, kCountPromptAttr,
                  kCountFieldAttr, 0, 99, ops.EntryAborted, count);
  if (ops.EntryAborted != 0 || count == 0) return;
  ui::EditLine(ops.entry, "What Semester (Also include the Year)?  ", 3, 1, 11, kCountPromptAttr,
               kCountFieldAttr, kCountFieldAttr, ops.EntryAborted, semester);
  if (ops.EntryAborted != 0) return;

  ui::EntryOptions& options = ops.entry.options;
  const console::MenuKeySet digits{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  for (int i = 1; i <= count; ++i) {
    classdb::ClassRecord record;
    record.Semester = semester;
    record.CourseNumber = classdb::Real48{};
    record.Credits = 0;

    con.ClearWindow();
    con.PutChars("Please answer the following questions:", 1, 1);

    if (!AskText(ops, "Class Section Name?  ", 3, 4, record.SectionName)) return;
    ui::ReadReal(ops.entry, "Course Number?  ", 5, 1, 6, kPromptAttr, kFieldAttr, 2, classdb::Real48{},
                 classdb::Real48{}, ops.EntryAborted, record.CourseNumber);
    if (ops.EntryAborted != 0) return;
    if (!AskText(ops, "Teacher?  ", 7, 25, record.TeacherName)) return;

    options.HideChoiceCursor = false;
    options.EchoChoice = true;
    ui::ReadChoiceKey(ops.entry, "Number of Credits?  ", 9, 1, kPromptAttr, digits, ops.LastKey);
    record.Credits = static_cast<std::uint8_t>(ops.LastKey - '0');
    options.EchoChoice = false;
    options.HideChoiceCursor = true;

    options.UpcaseKeys = true;
    const bool graded = AskText(ops, "Now enter your Grade (In letter form)  ", 11, 2, record.Grade);
    options.UpcaseKeys = false;
    if (!graded) return;
    if (!AskText(ops, "Now Please enter the full Course Name  ", 13, 40, record.CourseName)) return;

    record.ListIndex = 1;
    record.NextMarker = 0;
    LinkClass(ops.classes, std::move(record));
  }
}

}  // namespace ops
