// Course numbers: seven columns wherever one is typed, and never 0 for a class.
#include <gtest/gtest.h>

#include "harness.h"

namespace opstest {
namespace {

void Change(ops::Ops& o) { ops::RegularListing(o, ops::ListingMode::Change); }

// 0 marks the empty database: as a class's number it is refused with the bell, like
// an invalid number (the fields have no room for the message), and asked again.
TEST(CourseNumber, ZeroIsNoClassNumber) {
  struct Case {
    const char* name;
    bool add;
    KeyScript keys;
  };
  const Case cases[] = {
      // Enter on the prefilled 0.00, then a typed 0, then 5.
      {"add", true, KeyScript{"1\r", "Fall 89\r", "ZER\r", "\r", "0\r", "5\r", "T\r", "3", "a\r", "Zero\r"}},
      // Course nUmber of class 2: 0 typed over 2.00, then 5.
      {"change", false, KeyScript{"u", "2\r", "sec\r", "0\r", "5\r", kEsc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(c.keys);
    if (!c.add) FillNumbered(h.classes, 3);
    ASSERT_TRUE(h.Run(c.add ? ops::AddClasses : Change));
    EXPECT_EQ(h.backend.Bells(), c.add ? 2 : 1);
    EXPECT_FALSE(h.classes.IsEmptyDatabase());
    EXPECT_DOUBLE_EQ(Number(h.At(c.add ? 0 : 1)), 5);
  }
}

// Every number a listing shows (####.##) can be typed: in Add, at the delete and
// change questions, and in the in-place change.
TEST(CourseNumber, SevenColumnsWhereverOneIsTyped) {
  {
    Harness h(KeyScript{"1\r", "Fall 89\r", "MAT\r", "1234.56\r", "T\r", "3", "a\r", "Calculus\r"});
    ASSERT_TRUE(h.Run(ops::AddClasses));
    EXPECT_TRUE(h.At(0).CourseNumber == numbers::Real48::Decimal("1234.56"));
  }
  {
    Harness h(KeyScript{"d", "-999.99\r"});
    Fill(h.classes, {MakeClass("A", "1"), MakeClass("B", "-999.99")});
    ASSERT_FALSE(h.Run(ops::DeleteClass));  // waiting at the section
    // One column past the 59-column page prompt.
    EXPECT_EQ(h.Chars(24, 1, 61), "Enter the Course Number that you Wish to Delete:     -999.99 ");
  }
  {
    Harness h(KeyScript{"d", "-999.99\r", "b\r", "q"});
    Fill(h.classes, {MakeClass("A", "1"), MakeClass("B", "-999.99")});
    ASSERT_TRUE(h.Run(ops::DeleteClass));
    ASSERT_EQ(h.classes.Size(), 1u);
    EXPECT_EQ(h.At(0).SectionName.str(), "A");
  }
  {
    // The grade of 1234.56, found by its number; then its number changed in place.
    Harness h(KeyScript{"g", "1234.56\r", "mat\r", "b\r", "u", "1234.56\r", "mat\r", "-999.99\r", kEsc});
    Fill(h.classes, {MakeClass("ENG", "101"), MakeClass("MAT", "1234.56", "A")});
    ASSERT_TRUE(h.Run(Change));
    EXPECT_EQ(h.At(1).Grade.str(), "B");
    EXPECT_TRUE(h.At(1).CourseNumber == numbers::Real48::Decimal("-999.99"));
    // The field covers the listing's seven columns; nothing of the old number is left.
    EXPECT_EQ(h.Chars(5, 19, 9), " -999.99 ");
    EXPECT_EQ(h.Attr(5, 26), 0x0E);
  }
}

}  // namespace
}  // namespace opstest
