// The class operations the main menu offers: add, the two listings, delete, change,
// and the G.P.A. report; and the database's messages on the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classdb/classdb.h"
#include "console/console.h"
#include "help/help_block.h"

namespace ui {
struct Entry;
struct Menus;
struct Menu;
}  // namespace ui

namespace ops {

// What the operations share with each other and with the main menu.
struct Ops {
  console::Console& console;
  ui::Entry& entry;
  ui::Menus& menus;
  classdb::ClassList& classes;
  std::uint16_t& CurrentHelpTopic;     // owned by the help system
  console::MenuKeyChar& MenuLastKey;   // shared with the main menu
  ui::Menu* ChangeMenu = nullptr;      // built once at start-up
  std::uint8_t LastKey = 0;            // the last single key an operation read
  std::uint8_t EntryAborted = 0;       // the abort flag of every entry reader
  // Called after each completed change of the class list (a class added, deleted or
  // changed), before the next key is read: the program's recovery journal.
  std::function<void()> ClassesChanged = nullptr;
  void Changed() const {
    if (ClassesChanged) ClassesChanged();
  }
};

enum class ListingMode { View, Delete, Change, EditTeacher };

// Change menu item keys.
namespace change {
inline constexpr std::int32_t kTeacher = 1;
inline constexpr std::int32_t kCourseName = 2;
inline constexpr std::int32_t kCredits = 3;
inline constexpr std::int32_t kSection = 4;
inline constexpr std::int32_t kCourseNumber = 5;
inline constexpr std::int32_t kGrade = 6;
inline constexpr std::int32_t kSemester = 7;
inline constexpr std::int32_t kQuit = 8;
}  // namespace change

void AddClasses(Ops& ops);
// Regular listing: View, Delete or Change; extended listing: View or EditTeacher.
void RegularListing(Ops& ops, ListingMode mode);
void ExtendedListing(Ops& ops, ListingMode mode);
void DeleteClass(Ops& ops);

enum class FindOutcome { NotFound, FoundFirst, FoundAfter };
struct FoundClass {
  FindOutcome outcome = FindOutcome::NotFound;
  classdb::ClassList::Records::iterator match;
};
// The first class whose course number is equal bit for bit and whose section name is
// equal ignoring letter case; none in an empty database (a lone zero head).
FoundClass FindClass(classdb::ClassList& classes, std::string_view section, numbers::Real48 course_number);
void ShowNoMatch(Ops& ops);

ui::Menu* BuildChangeMenu(ui::Menus& menus);
// Asks for a class on the page (last_shown_index, shown) and edits the item's field in
// place; false when the class was not found or is not on the page.
bool JumpToField(Ops& ops, std::int32_t item, std::uint32_t last_shown_index, int shown);

// The G.P.A. screen: the total counted credits and the G.P.A. of every class.
void ShowGpaReport(Ops& ops);

// The database's messages on the screen: the creation message, held a moment, and a
// disk error's message on a cleared screen, which stays while the program ends.
class ScreenDiskMessages final : public classdb::DiskMessages {
 public:
  explicit ScreenDiskMessages(console::Console& console) : console_(console) {}
  void Creating() override;
  void Created() override;
  void DiskError(std::string_view message) override;

 private:
  console::Console& console_;
};

}  // namespace ops
