// The G.P.A. arithmetic, without a screen: the grade table, counting a class, the
// figures term by term, and what a target G.P.A. takes. The G.P.A. screen and the
// commands compute with it alike.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classdb/classdb.h"
#include "numbers/numbers.h"

namespace gpa {

using numbers::Real48;

// A counted grade and its quality points as decimal text (the nearest Real48 below).
struct GradePoints {
  std::string_view grade;
  std::string_view points;
};
// The counted grades: A, A+, A-, B+, B, B-, C+, C, C-, D+, D, F.
std::span<const GradePoints> GradeTable();
// Quality points of a grade; -1 for a grade that is not counted.
Real48 QualityPoints(std::string_view grade);

// Counted credits and quality points (credits x quality points) of some classes.
struct GpaFigures {
  std::int64_t credits = 0;
  Real48 points;
};
// Adds a class whose grade is counted, in the report screen's arithmetic; any other
// class leaves the figures as they are.
void CountClass(GpaFigures& figures, const classdb::ClassRecord& record);
// points / credits; nullopt when no credit was counted.
std::optional<Real48> GradePointAverage(const GpaFigures& figures);
// A figure rounded to hundredths as the screens show it (3.495 gives 349).
std::int64_t Hundredths(Real48 value);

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
  Real48 needed;  // average grade points needed over the new credits
  // The lowest grade whose quality points, in hundredths, reach the needed average
  // in hundredths; none when more than 4.00 is needed.
  std::optional<std::string_view> grade;
};
// What it takes to bring the figures to a target G.P.A. over more counted credits
// (more_credits > 0).
WhatIfAnswer WhatIf(const GpaFigures& now, Real48 target, std::int64_t more_credits);

}  // namespace gpa
