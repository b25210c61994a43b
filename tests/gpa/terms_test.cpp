// The G.P.A. term by term and what a target takes, against hand-computed figures and
// against the report screen on the same lists.
#include <gtest/gtest.h>

#include "gpa/gpa.h"
#include "ops/harness.h"

namespace opstest {
namespace {

using numbers::Real48;

// Fixed and Gpa turn figures into two-decimal text, the form in which the tests hold the
// hand-worked values and the screen shows its average. The sign is put on here, so FixedText must
// give the digits alone: the needed average of -1.90 below depends on it.
std::string Fixed(Real48 v) { return (v.IsNegative() ? "-" : "") + numbers::FixedText(v, 2); }
std::string Gpa(const gpa::GpaFigures& f) {
  // The average is empty when no credits count, as for a term with only a P; the text "none" lets
  // such a term sit in the same table as the others.
  const auto a = gpa::GradePointAverage(f);
  return a ? Fixed(*a) : "none";
}

// Two terms and a third with nothing counted; the first term's last class comes after
// the others. Counted, P, ? and C- grades among them.
std::vector<classdb::ClassRecord> TwoTerms() {
  return {
      MakeClass("MAT", "101.01", "A", 4, "Calculus I", "Fall 1989"),
      MakeClass("ENG", "102", "P", 3, "English", "Fall 1989"),
      MakeClass("CHE", "110", "?", 3, "Chemistry", "Fall 1989"),
      MakeClass("MAT", "201", "C-", 3, "Calculus II", "Spring 1990"),
      MakeClass("PHY", "0.125", "B+", 4, "Physics", "Spring 1990"),
      MakeClass("HIS", "-3.7", "A-", 2, "History", "Spring 1990"),
      MakeClass("ART", "5", "P", 3, "Drawing", "Summer 1990"),
      MakeClass("BIO", "150", "F", 2, "Biology", "Fall 1989"),
  };
}

TEST(TermReport, FiguresByTermAsWorkedOutByHand) {
  classdb::ClassList list;
  Fill(list, TwoTerms());
  const gpa::TermReport report = gpa::ComputeTermReport(list);
  struct Row {
    const char* semester;
    std::size_t classes;
    std::int64_t credits;
    const char* points;
    const char* gpa;
    std::int64_t cumulative_credits;
    const char* cumulative_gpa;
  };
  // Fall: A 4 (16) and F 2 (0). Spring: C- 3 (5.1), B+ 4 (13.2), A- 2 (7.4).
  const Row rows[] = {
      {"Fall 1989", 4, 6, "16.00", "2.67", 6, "2.67"},
      {"Spring 1990", 3, 9, "25.70", "2.86", 15, "2.78"},
      {"Summer 1990", 1, 0, "0.00", "none", 15, "2.78"},
  };
  // Must hold before the loop, which uses one index for both the report and the rows.
  ASSERT_EQ(report.terms.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].semester);
    const gpa::TermFigures& t = report.terms[i];
    EXPECT_EQ(t.semester, rows[i].semester);
    EXPECT_EQ(t.classes.size(), rows[i].classes);
    EXPECT_EQ(t.term.credits, rows[i].credits);
    EXPECT_EQ(Fixed(t.term.points), rows[i].points);
    EXPECT_EQ(Gpa(t.term), rows[i].gpa);
    EXPECT_EQ(t.cumulative.credits, rows[i].cumulative_credits);
    EXPECT_EQ(Gpa(t.cumulative), rows[i].cumulative_gpa);
  }
  // BIO is last in the list but belongs to the first term, so classes are grouped by semester text
  // and not by runs of neighbours.
  EXPECT_EQ(report.terms[0].classes.back()->SectionName.str(), "BIO");
  EXPECT_EQ(report.total.credits, 15);
  // Compares the Real48 values themselves, not their rounded text, so the total must be the very
  // sum that the last term reached.
  EXPECT_EQ(report.total.points, report.terms.back().cumulative.points);

  EXPECT_TRUE(gpa::ComputeTermReport(classdb::ClassList{}).terms.empty());
}

// The last cumulative figure is the screen's, whatever the list.
TEST(TermReport, TotalsAgreeWithTheReportScreen) {
  // Sixteen classes of 9 credits make 144, a credit total of three digits.
  std::vector<classdb::ClassRecord> nines(16, MakeClass("SEC", "1", "A", 9));
  const struct {
    const char* name;
    std::vector<classdb::ClassRecord> classes;
  } cases[] = {
      {"two terms, interleaved", TwoTerms()},
      {"fractions", {MakeClass("A", "1", "A", 3, "x", "T1"), MakeClass("B", "2", "A-", 3, "x", "T2"),
                     MakeClass("C", "3", "B+", 4, "x", "T1")}},
      {"sixteen nine-credit As", nines},
      {"thirds", {MakeClass("A", "1", "C-", 1, "x", "a"), MakeClass("B", "2", "D+", 2, "x", "b"),
                  MakeClass("C", "3", "A-", 7, "x", "a"), MakeClass("D", "4", "B-", 5, "x", "c")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(KeyScript{"z"});
    Fill(h.classes, c.classes);
    ASSERT_TRUE(h.Run(ops::ShowGpaReport));
    const gpa::TermReport report = gpa::ComputeTermReport(h.classes);
    const std::string credits = std::to_string(report.terms.back().cumulative.credits);
    // Reads one cell more than the number has digits and expects a blank there, so 15 on the
    // screen cannot pass for the start of 150.
    EXPECT_EQ(h.Chars(3, 15, static_cast<int>(credits.size()) + 1), credits + " ");
    EXPECT_EQ(h.Chars(3, 57, 4), Gpa(report.terms.back().cumulative));
    EXPECT_EQ(report.total.points, report.terms.back().cumulative.points);
  }
}

// The needed average is (target x (credits now + new credits) - points now) / new credits. For the
// first row that is (3.0 x 30 - 41.70) / 15 = 3.22, and B+ at 3.3 is the lowest grade that reaches
// it.
TEST(WhatIf, NeededAverageAndLowestGrade) {
  classdb::ClassList list;
  Fill(list, TwoTerms());
  const gpa::GpaFigures fixture = gpa::ComputeTermReport(list).total;  // 15 credits, 41.70 points
  const struct {
    const char* name;
    gpa::GpaFigures now;
    const char* target;
    std::int64_t credits;
    const char* needed;
    // A null grade marks a target out of reach: (3.9 x 18 - 41.70) / 3 = 9.50, above the 4 points
    // of an A. The row that needs exactly 4.00 must still find the A.
    const char* grade;  // nullptr: not reachable
  } cases[] = {
      {"B+ reaches 3.22", fixture, "3.0", 15, "3.22", "B+"},
      {"B, not B-, reaches 2.78", fixture, "2.78", 10, "2.78", "B"},
      {"already there: F keeps it", fixture, "2.0", 3, "-1.90", "F"},
      {"exactly 4.00 needed", fixture, "3.39", 15, "4.00", "A"},
      {"more than 4.00 needed", fixture, "3.9", 3, "9.50", nullptr},
      {"nothing counted yet, A- is 3.70", gpa::GpaFigures{}, "3.7", 3, "3.70", "A-"},
      {"nothing counted yet, 0", gpa::GpaFigures{}, "0", 1, "0.00", "F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const gpa::WhatIfAnswer a = gpa::WhatIf(c.now, Real48::Decimal(c.target), c.credits);
    // The needed average is checked in every row, also where no grade reaches it or where it is
    // negative.
    EXPECT_EQ(Fixed(a.needed), c.needed);
    if (c.grade == nullptr) {
      EXPECT_FALSE(a.grade.has_value());
    } else {
      ASSERT_TRUE(a.grade.has_value());
      EXPECT_EQ(*a.grade, c.grade);
    }
  }
}

}  // namespace
}  // namespace opstest
