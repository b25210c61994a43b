// The transcript term by term and what a target takes, against hand-computed figures
// and against the report screen on the same lists.
#include <gtest/gtest.h>

#include "gpa/gpa.h"
#include "ops/harness.h"

namespace opstest {
namespace {

using numbers::Real48;

std::string Fixed(Real48 v) { return (v.IsNegative() ? "-" : "") + numbers::FixedText(v, 2); }
std::string Gpa(const gpa::GpaFigures& f) {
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

gpa::Transcript Of(const classdb::ClassList& list, gpa::Repeats repeats = gpa::Repeats::All,
                   gpa::TermOrder order = gpa::TermOrder::Entry) {
  static const gpa::GradeScale scale = gpa::GradeScale::BuiltIn();
  return gpa::ComputeTranscript(list, {scale, repeats, order});
}

TEST(Transcript, CountsByTermAsWorkedOutByHand) {
  classdb::ClassList list;
  Fill(list, TwoTerms());
  const gpa::Transcript report = Of(list);
  struct Row {
    const char* semester;
    std::size_t classes;
    std::int64_t attempted, earned, credits;
    const char* points;
    const char* gpa;
    std::int64_t cumulative_attempted, cumulative_earned, cumulative_credits;
    const char* cumulative_gpa;
  };
  // Fall: A 4 (16), P 3 (earned, not counted), ? 3 (not in the scale), F 2 (0).
  // Spring: C- 3 (5.1), B+ 4 (13.2), A- 2 (7.4). Summer: P 3.
  const Row rows[] = {
      {"Fall 1989", 4, 9, 7, 6, "16.00", "2.67", 9, 7, 6, "2.67"},
      {"Spring 1990", 3, 9, 9, 9, "25.70", "2.86", 18, 16, 15, "2.78"},
      {"Summer 1990", 1, 3, 3, 0, "0.00", "none", 21, 19, 15, "2.78"},
  };
  ASSERT_EQ(report.terms.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].semester);
    const gpa::TranscriptTerm& t = report.terms[i];
    EXPECT_EQ(t.semester, rows[i].semester);
    EXPECT_EQ(t.classes.size(), rows[i].classes);
    EXPECT_EQ(t.term.attempted, rows[i].attempted);
    EXPECT_EQ(t.term.earned, rows[i].earned);
    EXPECT_EQ(t.term.gpa.credits, rows[i].credits);
    EXPECT_EQ(Fixed(t.term.gpa.points), rows[i].points);
    EXPECT_EQ(Gpa(t.term.gpa), rows[i].gpa);
    EXPECT_EQ(t.cumulative.attempted, rows[i].cumulative_attempted);
    EXPECT_EQ(t.cumulative.earned, rows[i].cumulative_earned);
    EXPECT_EQ(t.cumulative.gpa.credits, rows[i].cumulative_credits);
    EXPECT_EQ(Gpa(t.cumulative.gpa), rows[i].cumulative_gpa);
  }
  EXPECT_EQ(report.terms[0].classes.back().record->SectionName.str(), "BIO");
  EXPECT_EQ(report.total.gpa.credits, 15);
  EXPECT_EQ(report.total.gpa.points, report.terms.back().cumulative.gpa.points);
  // P, ?, and P: the classes the G.P.A. leaves out, in term order.
  const std::vector<std::pair<std::size_t, std::size_t>> out{{0, 1}, {0, 2}, {2, 0}};
  EXPECT_EQ(report.not_counted, out);

  EXPECT_TRUE(Of(classdb::ClassList{}).terms.empty());
}

// The last cumulative figure is the screen's, whatever the list.
TEST(Transcript, TotalsAgreeWithTheReportScreen) {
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
    const gpa::Transcript report = Of(h.classes);
    const std::string credits = std::to_string(report.terms.back().cumulative.gpa.credits);
    EXPECT_EQ(h.Chars(3, 15, static_cast<int>(credits.size()) + 1), credits + " ");
    EXPECT_EQ(h.Chars(3, 57, 4), Gpa(report.terms.back().cumulative.gpa));
    EXPECT_EQ(report.total.gpa.points, report.terms.back().cumulative.gpa.points);
  }
}

TEST(WhatIf, NeededAverageAndLowestGrade) {
  classdb::ClassList list;
  Fill(list, TwoTerms());
  const gpa::GpaFigures fixture = Of(list).total.gpa;  // 15 credits, 41.70 points
  const struct {
    const char* name;
    gpa::GpaFigures now;
    const char* target;
    std::int64_t credits;
    const char* needed;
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
