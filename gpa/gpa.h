// The G.P.A. arithmetic, without a screen: the grade table, counting a class, the
// figures term by term, and what a target G.P.A. takes. The G.P.A. screen and the
// commands compute with it alike.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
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

// ---------------------------------------------------------------- grade scales

// What a grade is worth in a scale: quality points a credit, counted in the G.P.A.; or
// earned credits that the G.P.A. leaves out (P, S, CR); or credits attempted and not
// earned (W, I, NP).
struct GradeValue {
  enum class Kind { Points, EarnedNotCounted, NotEarned };
  Kind kind = Kind::Points;
  Real48 points;  // for Points
};

// How stored grades are matched with a scale's.
enum class GradeMatch {
  Exact,      // as the G.P.A. screen matches them
  CaseBlind,  // letters in either case, surrounding blanks ignored
};

class GradeScale {
 public:
  struct Grade {
    std::string grade;
    GradeValue value;
  };
  // The G.P.A. screen's table, matched exactly, with P, S and CR earned but not
  // counted and W, I and NP not earned: its figures are the screen's.
  static GradeScale BuiltIn();
  GradeScale(std::vector<Grade> grades, GradeMatch match) : grades_(std::move(grades)), match_(match) {}

  // The value of a stored grade; nullopt for a grade the scale does not hold.
  const GradeValue* Find(std::string_view grade) const;
  // Every grade, in the scale's order.
  std::span<const Grade> Grades() const { return grades_; }

 private:
  std::vector<Grade> grades_;
  GradeMatch match_;
};

// A scale file: one grade a line, then its quality points, "earned, not counted" or
// "not earned"; '#' starts a comment; blank lines are skipped. Grades are matched
// case-blind. On an error, nullopt and the line (1-based) and what is wrong.
struct ScaleError {
  std::size_t line = 0;
  std::string what;
};
std::optional<GradeScale> ParseGradeScale(std::string_view text, ScaleError& error);

// ---------------------------------------------------------------- transcript

// Which attempts of a repeated class count: a class is repeated when another has the
// same section (letter case ignored) and the same course number.
enum class Repeats {
  All,     // every attempt
  Latest,  // the last attempt in term order
  Best,    // the highest grade; of equal grades the last
};
// The order of the terms.
enum class TermOrder {
  Entry,  // the order of each term's first class in the list
  Date,   // by year and season; names that give none after the rest, in entry order
};

struct TranscriptRules {
  const GradeScale& scale;
  Repeats repeats = Repeats::All;
  TermOrder order = TermOrder::Entry;
};

// The three counts a registrar keeps, and the G.P.A.'s.
struct Counts {
  std::int64_t attempted = 0;  // every class whose grade the scale holds
  std::int64_t earned = 0;     // passing grades (more than 0 points) and earned, not counted
  GpaFigures gpa;              // grades with points, F included
};

// One class as the transcript takes it.
struct TranscriptClass {
  enum class Status {
    Counted,           // a grade with points
    EarnedNotCounted,  // P, S, CR
    NotEarned,         // W, I, NP
    NoGrade,           // a blank grade
    NotInScale,        // a grade the scale does not hold
    Repeated,          // another attempt counts instead
  };
  const classdb::ClassRecord* record = nullptr;
  Status status = Status::Counted;
  Real48 points;                 // quality points a credit, for Counted
  std::size_t counted_term = 0;  // for Repeated: the term of the attempt that counts
};

struct TranscriptTerm {
  std::string semester;  // as its first class gives it
  std::vector<TranscriptClass> classes;  // in list order
  Counts term;
  // This term's counts and those of every term before it; the last term's are the total.
  Counts cumulative;
};

struct Transcript {
  std::vector<TranscriptTerm> terms;
  // Every counted class, added in list order as the report screen adds: with the
  // built-in scale and every attempt counted, the G.P.A. screen's figures.
  Counts total;
  // The classes that the G.P.A. leaves out, in term order: (term, class) places.
  std::vector<std::pair<std::size_t, std::size_t>> not_counted;
};

// The classes of the list by term, as the rules take them (none when the list holds no
// class). Terms are the same semester text in either letter case, surrounding blanks
// ignored. The records are pointed to; they must outlive the transcript.
Transcript ComputeTranscript(const classdb::ClassList& classes, const TranscriptRules& rules);

// Where a semester text falls by date: its year and its season (1 Winter, 2 Spring, 3
// Summer, 4 Fall or Autumn; a term numbered 1 to 9 takes its number); nullopt when the
// text is not a four-digit year and a season, in either order, apart by blanks or
// - / . , ("Fall 1989", "1989 fall", "Spr 2026", "2025-1", "2/2026"; not "Spring '90").
struct TermDate {
  int year = 0;
  int season = 0;
  friend auto operator<=>(const TermDate&, const TermDate&) = default;
};
std::optional<TermDate> DateOfTerm(std::string_view semester);

struct WhatIfAnswer {
  Real48 needed;  // average grade points needed over the new credits
  // The lowest grade whose quality points, in hundredths, reach the needed average
  // in hundredths; none when no grade of the scale does.
  std::optional<std::string> grade;
};
// What it takes to bring the figures to a target G.P.A. over more counted credits
// (more_credits > 0), with the grades of the scale (of grades with equal points, the
// first in the scale).
WhatIfAnswer WhatIf(const GpaFigures& now, Real48 target, std::int64_t more_credits,
                    const GradeScale& scale = GradeScale::BuiltIn());

}  // namespace gpa
