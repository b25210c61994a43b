// The grade table's quality points.
#include <gtest/gtest.h>

#include "gpa/gpa.h"

namespace {

TEST(QualityPoints, GradesAndTheNotCountedOnes) {
  struct Case {
    const char* grade;
    const char* points;  // decimal text of the expected value
  };
  const Case cases[] = {{"A", "4"},    {"A+", "4"},   {"A-", "3.7"}, {"B+", "3.3"}, {"B", "3"},
                        {"B-", "2.7"}, {"C+", "2.3"}, {"C", "2"},    {"C-", "1.7"}, {"D+", "1.3"},
                        {"D", "1"},    {"F", "0"},    {"D-", "-1"},  {"P", "-1"},   {"?", "-1"},
                        {"K", "-1"},   {"", "-1"},    {"b", "-1"},   {"A ", "-1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grade);
    EXPECT_EQ(gpa::QualityPoints(c.grade), numbers::Real48::Decimal(c.points));
  }
  // The fractions are the truncated Real48 values, just below the decimal.
  EXPECT_LT(gpa::QualityPoints("A-").ToDouble(), 3.7);
  EXPECT_NEAR(gpa::QualityPoints("A-").ToDouble(), 3.69999999999709, 1e-13);
}

}  // namespace
