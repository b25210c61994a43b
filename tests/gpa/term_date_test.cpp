// Which semester texts name a year and a season, and where they fall.
#include <gtest/gtest.h>

#include "gpa/gpa.h"

namespace {

// Runs each text through DateOfTerm and compares year and season, where the seasons run from 1 for
// winter to 4 for fall. A small number can stand in for the season's name, so 2/2026 gives 2026
// and 2, while 2025-10 gives no date.
TEST(DateOfTerm, SeasonsYearsAndNumberedTerms) {
  const struct {
    const char* text;
    int year, season;  // 0 0: no date
  } cases[] = {
      {"Fall 1989", 1989, 4},  {"1989 fall", 1989, 4},   {"AUTUMN 2026", 2026, 4}, {"Spr 2026", 2026, 2},
      {"Winter2026", 2026, 1}, {"su-2025", 2025, 3},     {"2025-1", 2025, 1},      {"2/2026", 2026, 2},
      {" Fall, 2025 ", 2025, 4},
      {"Spring '90", 0, 0},    {"Fall", 0, 0},           {"1989", 0, 0},           {"S 2026", 0, 0},
      {"Fall 1989 2", 0, 0},   {"Fall Spring 1989", 0, 0}, {"2025-10", 0, 0},      {"Fall 89", 0, 0},
      {"Transfer", 0, 0},      {"", 0, 0},               {"2025 2026", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<gpa::TermDate> date = gpa::DateOfTerm(c.text);
    if (c.year == 0) {
      EXPECT_FALSE(date.has_value());
    } else {
      // Stops the test when there is no date, because the next two lines dereference the optional.
      ASSERT_TRUE(date.has_value());
      EXPECT_EQ(date->year, c.year);
      EXPECT_EQ(date->season, c.season);
    }
  }
}

}  // namespace
