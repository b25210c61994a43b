// Adding a semester's classes.
#include <gtest/gtest.h>

#include "harness.h"

namespace opstest {
namespace {

TEST(AddClasses, CountZeroOrEscReturnsBeforeTheSemester) {
  struct Case {
    const char* name;
    const char* keys;
  };
  for (const Case& c : {Case{"zero", "0\r"}, Case{"esc", kEsc}}) {
    SCOPED_TRACE(c.name);
    Harness h(KeyScript{c.keys});
    ASSERT_TRUE(h.Run(ops::AddClasses));
    EXPECT_EQ(h.topic, help::kTopicUpdate);
    EXPECT_TRUE(h.RowBlank(3));  // the semester was never asked
    EXPECT_TRUE(h.classes.IsEmptyDatabase());
    EXPECT_EQ(h.classes.Size(), 1u);
  }
}

TEST(AddClasses, CountAndSemesterScreen) {
  // A count out of range is refused with the message; Esc at the semester stores nothing.
  Harness h(KeyScript{"-1\r", "x", "2\r", "Fall 89", kEsc});
  ASSERT_TRUE(h.Run(ops::AddClasses));
  EXPECT_EQ(h.Chars(1, 1, 38), "How many classes for this Semester:  2");
  EXPECT_EQ(h.Attr(1, 1), 0x1D);
  EXPECT_EQ(h.Attr(1, 38), 0x0A);
  EXPECT_EQ(h.Chars(3, 1, 40), "What Semester (Also include the Year)?  ");
  EXPECT_EQ(h.Attr(3, 1), 0x1D);
  EXPECT_EQ(h.Attr(3, 41), 0x0A);
  EXPECT_TRUE(h.classes.IsEmptyDatabase());
}

TEST(AddClasses, TwoClassesIntoAnEmptyDatabase) {
  Harness h(KeyScript{"2\r", "Fall 1989\r",
                      // first class; Esc and x at the credits are ignored
                      "mat\r", "101.5\r", "Smith\r", kEsc, "x", "3", "b+\r", "calculus i\r",
                      // second class
                      "ENG\r", "202\r", "Jones\r", "4", "a\r", "English\r"});
  ASSERT_TRUE(h.Run(ops::AddClasses));
  ASSERT_EQ(h.classes.Size(), 2u);
  const classdb::ClassRecord& first = h.At(0);
  EXPECT_EQ(first.SectionName.str(), "mat");  // only the grade is upper-cased
  EXPECT_DOUBLE_EQ(Number(first), 101.5);
  EXPECT_EQ(first.TeacherName.str(), "Smith");
  EXPECT_EQ(first.Credits, 3);  // the number, not the digit
  EXPECT_EQ(first.Grade.str(), "B+");
  EXPECT_EQ(first.CourseName.str(), "calculus i");
  EXPECT_EQ(first.Semester.str(), "Fall 1989");
  EXPECT_EQ(first.ListIndex, 1u);
  const classdb::ClassRecord& second = h.At(1);
  EXPECT_EQ(second.Semester.str(), "Fall 1989");
  EXPECT_EQ(second.Credits, 4);
  EXPECT_EQ(second.Grade.str(), "A");
  EXPECT_EQ(second.ListIndex, 2u);

  // The second class's question page as it was left.
  EXPECT_EQ(h.Chars(1, 1, 38), "Please answer the following questions:");
  const struct {
    int row;
    const char* prompt;
    const char* answer;
  } rows[] = {{3, "Class Section Name?  ", "ENG"},
              {5, "Course Number?  ", "202"},
              {7, "Teacher?  ", "Jones"},
              {11, "Now enter your Grade (In letter form)  ", "A"},
              {13, "Now Please enter the full Course Name  ", "English"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.prompt);
    const int len = static_cast<int>(std::string_view(r.prompt).size());
    EXPECT_EQ(h.Chars(r.row, 1, len), r.prompt);
    EXPECT_EQ(h.Attr(r.row, 1), 0x1A);
    EXPECT_EQ(h.Chars(r.row, len + 1, static_cast<int>(std::string_view(r.answer).size())), r.answer);
    EXPECT_EQ(h.Attr(r.row, len + 1), 0x0E);
  }
  EXPECT_EQ(h.Chars(9, 1, 21), "Number of Credits?  4");
  EXPECT_EQ(h.Attr(9, 21), 0x1A);
  // The switches are back where start-up left them.
  EXPECT_FALSE(h.entry.options.UpcaseKeys);
  EXPECT_FALSE(h.entry.options.EchoChoice);
  EXPECT_TRUE(h.entry.options.HideChoiceCursor);
}

TEST(AddClasses, EscInTheThirdOfFiveKeepsTheFirstTwo) {
  struct Case {
    const char* name;
    std::vector<std::string> third;  // the third class's keys, ending in Esc
  };
  const Case cases[] = {
      {"section", {kEsc}},
      {"course number", {"C\r", kEsc}},
      {"teacher", {"C\r", "3\r", kEsc}},
      {"grade", {"C\r", "3\r", "T\r", "2", "b", kEsc}},
      {"course name", {"C\r", "3\r", "T\r", "2", "b\r", "Name", kEsc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyScript keys{"5\r", "Spring 90\r", "A\r", "1\r", "T\r", "3", "a\r", "One\r",
                   "B\r", "2\r", "T\r", "3", "b\r", "Two\r"};
    for (const std::string& k : c.third) keys.Add(k);
    Harness h(std::move(keys));
    ASSERT_TRUE(h.Run(ops::AddClasses));
    ASSERT_EQ(h.classes.Size(), 2u);
    EXPECT_EQ(h.At(0).SectionName.str(), "A");
    EXPECT_EQ(h.At(1).SectionName.str(), "B");
    EXPECT_EQ(h.At(1).ListIndex, 2u);
    EXPECT_FALSE(h.entry.options.UpcaseKeys);
  }
}

TEST(AddClasses, AFirstClassNumberedZeroIsReplacedByTheNext) {
  // Add refuses 0 (course_number_test.cpp); such a class can only come from a file.
  Harness h;
  h.classes.Head() = MakeClass("ZER", "0");
  EXPECT_TRUE(h.classes.IsEmptyDatabase());

  h.backend.Script().Add(std::string("1\r")).Add(std::string("Spring 90\r")).Add(std::string("MAT\r"));
  h.backend.Script().Add(std::string("101\r")).Add(std::string("T\r")).Add(std::string("3"));
  h.backend.Script().Add(std::string("b\r")).Add(std::string("Algebra\r"));
  ASSERT_TRUE(h.Run(ops::AddClasses));
  ASSERT_EQ(h.classes.Size(), 1u);
  EXPECT_EQ(h.At(0).SectionName.str(), "MAT");
  EXPECT_EQ(h.At(0).ListIndex, 1u);
  EXPECT_FALSE(h.classes.IsEmptyDatabase());
}

TEST(AddClasses, AZeroHeadWithClassesBehindItKeepsThem) {
  // A head whose course number was changed to 0 hides the classes behind it; the next
  // class takes the head's place and the others stay.
  Harness h(KeyScript{"1\r", "Fall 89\r", "NEW\r", "7\r", "T\r", "3", "a\r", "New\r"});
  Fill(h.classes, {MakeClass("A", "1"), MakeClass("B", "2"), MakeClass("C", "3")});
  h.classes.Head().CourseNumber = numbers::Real48{};
  ASSERT_TRUE(h.Run(ops::AddClasses));
  ASSERT_EQ(h.classes.Size(), 3u);
  EXPECT_EQ(h.At(0).SectionName.str(), "NEW");
  EXPECT_EQ(h.At(1).SectionName.str(), "B");
  EXPECT_EQ(h.At(2).ListIndex, 3u);
}

}  // namespace
}  // namespace opstest
