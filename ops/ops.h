// The class operations the main menu offers: add, the two listings, delete, change,
// and the G.P.A. report.
#pragma once

#include <cstdint>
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
// Links a finished class at the end of the list, or in the place of the placeholder.
void LinkClass(classdb::ClassList& classes, classdb::ClassRecord record);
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
FoundClass FindClass(classdb::ClassList& classes, std::string_view section, classdb::Real48 course_number);
void ShowNoMatch(Ops& ops);

ui::Menu* BuildChangeMenu(ui::Menus& menus);
// Asks for a class on the page (last_shown_index, shown) and edits the item's field in
// place; false when the class was not found or is not on the page.
bool JumpToField(Ops& ops, std::int32_t item, std::uint32_t last_shown_index, int shown);

// A counted grade and its quality points as decimal text (the nearest Real48 below).
struct GradePoints {
  std::string_view grade;
  std::string_view points;
};
// The counted grades: A, A+, A-, B+, B, B-, C+, C, C-, D+, D, F.
std::span<const GradePoints> GradeTable();
// Quality points of a grade; -1 for a grade that is not counted.
classdb::Real48 QualityPoints(std::string_view grade);
void ShowGpaReport(Ops& ops);

// ---------------------------------------------------------------- figures without a screen

// Counted credits and quality points (credits x quality points) of some classes.
struct GpaFigures {
  std::int64_t credits = 0;
  classdb::Real48 points;
};
// Adds a class whose grade is counted, in the report screen's arithmetic; any other
// class leaves the figures as they are.
void CountClass(GpaFigures& figures, const classdb::ClassRecord& record);
// points / credits; nullopt when no credit was counted.
std::optional<classdb::Real48> GradePointAverage(const GpaFigures& figures);
// A figure rounded to hundredths as the screens show it (3.495 gives 349).
std::int64_t Hundredths(classdb::Real48 value);

// The list holds no class: its only record is the placeholder of an empty database
// (a lone zero head whose grade is not counted; one with a counted grade is a class,
// since the report screen counts it).
bool HoldsNoClass(const classdb::ClassList& classes);

// One term: the classes of one exact semester text.
struct TermFigures {
  std::string semester;
  std::vector<const classdb::ClassRecord*> classes;  // in list order
  GpaFigures term;
  // This term's classes and those of every term before it, summed term by term; the
  // last term's is the total.
  GpaFigures cumulative;
};
struct TermReport {
  std::vector<TermFigures> terms;  // in the order of each term's first class
  // Every class: the cumulative figures of the last term, and what the report screen
  // computes for the same list.
  GpaFigures total;
};
// The classes of the list by term (none when it holds no class). The pointers stay valid while the list is unchanged.
TermReport ComputeTermReport(const classdb::ClassList& classes);

struct WhatIfAnswer {
  classdb::Real48 needed;  // average grade points needed over the new credits
  // The lowest grade whose quality points, in hundredths, reach the needed average
  // in hundredths; none when more than 4.00 is needed.
  std::optional<std::string_view> grade;
};
// What it takes to bring the figures to a target G.P.A. over more counted credits
// (more_credits > 0).
WhatIfAnswer WhatIf(const GpaFigures& now, classdb::Real48 target, std::int64_t more_credits);

}  // namespace ops
