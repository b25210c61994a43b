// The G.P.A. report screen.
#include <gtest/gtest.h>

#include "harness.h"

namespace opstest {
namespace {

// Feeds lists of graded classes to the G.P.A. report and checks the screen it draws, the bell and
// the key it ends on. A test builds a Harness with a one-key script, fills its class list, runs
// the report and then reads the console. A report that waited for a second key would exhaust the
// script and make Run return false.
struct Graded {
  const char* grade;
  int credits;
};

TEST(ShowGpaReport, Averages) {
  struct Case {
    const char* name;
    std::vector<Graded> classes;
    const char* credits;
    const char* average;
  };
  // A B for 3 credits brings 9 points, and an F brings none but still counts its 3 credits: 9 / 6
  // = 1.50. A grade that is left out adds to neither sum.
  const Case cases[] = {
      {"F lowers the average", {{"B", 3}, {"F", 3}}, "6", "1.50"},
      {"P is left out", {{"A+", 4}, {"P", 3}}, "4", "4.00"},
      {"fractions", {{"A", 3}, {"A-", 3}, {"B+", 4}}, "10", "3.63"},
      {"D- is left out", {{"D-", 4}, {"C", 2}}, "2", "2.00"},
      {"sixteen nine-credit As", std::vector<Graded>(16, Graded{"A", 9}), "144", "4.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(KeyScript{"z"});
    std::vector<classdb::ClassRecord> records;
    for (const Graded& g : c.classes) records.push_back(MakeClass("SEC", "1", g.grade, g.credits));
    Fill(h.classes, records);
    ASSERT_TRUE(h.Run(ops::ShowGpaReport));
    EXPECT_EQ(h.topic, help::kTopicGradePoint);
    EXPECT_EQ(h.ops.LastKey, 'z');
    EXPECT_EQ(h.backend.Bells(), 0);
    const std::string credits = c.credits;
    // One column more than the digits is read, so that a longer number with the same start fails.
    EXPECT_EQ(h.Chars(3, 15, static_cast<int>(credits.size()) + 1), credits + " ");
    EXPECT_EQ(h.Chars(3, 57, 5), std::string(c.average) + " ");
  }
}

TEST(ShowGpaReport, ReportLayout) {
  Harness h(KeyScript{"z"});
  Fill(h.classes, {MakeClass("SEC", "1", "B", 3)});
  ASSERT_TRUE(h.Run(ops::ShowGpaReport));
  const std::string left(39, '\xC4'), right(37, '\xC4');
  EXPECT_EQ(h.Chars(1, 1, 71), "   Total Number of Credits So Far      \xB3  Grade Point Average (G.P.A.) ");
  EXPECT_EQ(h.Chars(2, 1, 78), left + '\xC5' + right + ' ');
  // The credits stand at column 15 and the average at column 57; the bar at column 40 meets the
  // crossings of the rules above and below.
  EXPECT_EQ(h.Chars(3, 1, 61), std::string(14, ' ') + "3" + std::string(24, ' ') + "\xB3" +
                                   std::string(16, ' ') + "3.00 ");
  EXPECT_EQ(h.Chars(4, 1, 78), left + '\xC1' + right + ' ');
  EXPECT_TRUE(h.RowBlank(5));
  EXPECT_EQ(h.Chars(6, 1, 14), "Press Any Key ");
  EXPECT_EQ(h.Attr(3, 57), h.console.TextAttr());
}

TEST(ShowGpaReport, NothingCountedFailsWithTheBeep) {
  struct Case {
    const char* name;
    std::vector<Graded> classes;  // none: the empty database
  };
  // In each row the counted credits add up to zero, so there is nothing to divide by.
  const Case cases[] = {
      {"empty database", {}},
      {"only P and ?", {{"P", 3}, {"?", 4}}},
      {"only zero credits", {{"A", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(KeyScript{"k"});
    std::vector<classdb::ClassRecord> records;
    for (const Graded& g : c.classes) records.push_back(MakeClass("SEC", "1", g.grade, g.credits));
    Fill(h.classes, records);
    ASSERT_TRUE(h.Run(ops::ShowGpaReport));
    EXPECT_EQ(h.backend.Bells(), 1);
    EXPECT_EQ(h.Chars(12, 20, 48), "An attempt at Calculating the G.P.A has Failed!!");
    EXPECT_EQ(h.Chars(13, 35, 13), "Press Any Key");
    // Row 3 holds the figures of a successful report, so it has to stay empty here.
    EXPECT_TRUE(h.RowBlank(3));
    EXPECT_EQ(h.ops.LastKey, 'k');
  }
}

}  // namespace
}  // namespace opstest
