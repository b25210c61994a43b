// A small program around the class operations: a console on the headless back end,
// the entry fields, the menus with the change menu, a class list and the Ops context.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classdb/classdb.h"
#include "console/console.h"
#include "console/headless.h"
#include "ops/ops.h"
#include "ui/entry.h"
#include "ui/format.h"
#include "ui/menu.h"

namespace opstest {

using console::KeyCode;
using console::KeyScript;
namespace keys = console::keys;

inline constexpr const char* kEsc = "\x1b";

// Passes everything to the headless back end, but ends the run when the program only
// keeps looking for keys without ever waiting: a loop that would spin for ever.
class SpinGuard final : public console::ConsoleBackend {
 public:
  explicit SpinGuard(console::HeadlessBackend& inner) : inner_(inner) {}
  void Present(const console::Screen& screen, const console::CursorState& cursor) override {
    inner_.Present(screen, cursor);
  }
  std::optional<KeyCode> WaitKey(std::optional<std::chrono::milliseconds> timeout) override {
    if (timeout && timeout->count() <= 0) {
      if (++looks_ > kMaxLooks) throw console::ScriptExhausted("spinning: looked for keys without waiting");
    } else {
      looks_ = 0;
    }
    return inner_.WaitKey(timeout);
  }
  void Bell() override { inner_.Bell(); }
  void Sleep(std::chrono::milliseconds d) override { inner_.Sleep(d); }
  console::VideoMode Mode() const override { return inner_.Mode(); }
  dos::Clock& Clock() override { return inner_.Clock(); }
  bool Spun() const { return looks_ > kMaxLooks; }

 private:
  static constexpr int kMaxLooks = 10000;
  console::HeadlessBackend& inner_;
  int looks_ = 0;
};

struct Harness {
  explicit Harness(KeyScript script = {}) : backend(std::move(script)) {
    ui::InitEntry(entry);
    ui::InitMenus(menus);
    console.SetBackground(1);  // every cleared screen is blue, as at start-up
    console.HideCursor();
    entry.options.HideChoiceCursor = true;
    ops.ChangeMenu = ops::BuildChangeMenu(menus);
  }

  // Runs an operation; false when it still waited for a key when the script ran out,
  // so that a test can look at the screen it was waiting on.
  template <typename F>
  bool Run(F operation) {
    try {
      operation(ops);
      return true;
    } catch (const console::ScriptExhausted&) {
      return false;
    }
  }

  const console::Screen& S() const { return console.GetScreen(); }
  std::string Chars(int row, int col, int len) const { return S().Chars(row, col, len); }
  std::uint8_t Attr(int row, int col) const { return S().Attr(row, col); }
  bool RowBlank(int row) const { return S().Chars(row, 1, 80) == std::string(80, ' '); }
  const classdb::ClassRecord& At(std::size_t i) const {
    auto it = classes.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(i));
    return *it;
  }

  console::HeadlessBackend backend;
  SpinGuard guard{backend};
  console::Console console{guard};
  ui::Entry entry{console, {}, {}};
  ui::Menus menus{console};
  classdb::ClassList classes;
  std::uint16_t topic = 0;
  console::MenuKeyChar menu_last = 0;
  ops::Ops ops{console, entry, menus, classes, topic, menu_last};
};

inline classdb::ClassRecord MakeClass(std::string_view section, std::string_view number,
                                      std::string_view grade = "A", int credits = 3,
                                      std::string_view name = "Calculus",
                                      std::string_view semester = "Fall 1989",
                                      std::string_view teacher = "Smith") {
  classdb::ClassRecord r;
  r.SectionName = section;
  r.CourseNumber = numbers::Real48::Decimal(number);
  r.Grade = grade;
  r.Credits = static_cast<std::uint8_t>(credits);
  r.CourseName = name;
  r.Semester = semester;
  r.TeacherName = teacher;
  return r;
}

inline void Fill(classdb::ClassList& list, const std::vector<classdb::ClassRecord>& records) {
  for (const classdb::ClassRecord& r : records) {
    if (list.IsEmptyDatabase()) {
      list.ReplaceHead(r);
    } else {
      list.AppendClass(r);
    }
  }
}

// n classes: class i has section SEC, course number i and the course name "Course i".
inline void FillNumbered(classdb::ClassList& list, int n) {
  std::vector<classdb::ClassRecord> records;
  for (int i = 1; i <= n; ++i) {
    records.push_back(MakeClass("SEC", std::to_string(i), "B", 3, "Course " + std::to_string(i)));
  }
  Fill(list, records);
}

// s padded with blanks (or cut) to ten characters.
inline std::string PadTo(std::string s) {
  s.resize(10, ' ');
  return s;
}

inline double Number(const classdb::ClassRecord& r) { return r.CourseNumber.ToDouble(); }

}  // namespace opstest
