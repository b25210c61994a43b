// Deleting a class and the class look-up.
#include <gtest/gtest.h>

#include "harness.h"

namespace opstest {
namespace {

using Records = std::vector<classdb::ClassRecord>;

// "SEC 101" for each class, in list order, with its list position.
std::string Describe(const classdb::ClassList& list) {
  std::string out;
  for (const classdb::ClassRecord& r : list) {
    // The separator goes before every class but the first.
    if (!out.empty()) out += ", ";
    // The list position is included so that a deletion which fails to renumber the rest shows up
    // as a difference.
    out += r.SectionName.str() + " " + ui::FixedText(r.CourseNumber, 2) + " #" + std::to_string(r.ListIndex);
  }
  return out;
}

TEST(FindClass, MatchesNumberExactlyAndSectionInAnyCase) {
  classdb::ClassList list;
  // The second and fourth classes are equal, so the position of the match shows which one the
  // search meets first.
  Fill(list, {MakeClass("MAT", "101.01"), MakeClass("MAT", "101"), MakeClass("eng", "-5"), MakeClass("MAT", "101")});
  struct Case {
    const char* name;
    const char* section;
    const char* number;
    ops::FindOutcome outcome;
    std::uint32_t index;  // ListIndex of the match
  };
  // A match at the head has its own outcome, apart from one further on. 101.0 and 101 are the same
  // number, while 101.01 and 101.02 differ and must not match each other.
  const Case cases[] = {
      {"head", "MAT", "101.01", ops::FindOutcome::FoundFirst, 1},
      {"lower case finds upper, the earlier of two", "mat", "101", ops::FindOutcome::FoundAfter, 2},
      {"upper case finds lower, negative number", "ENG", "-5", ops::FindOutcome::FoundAfter, 3},
      {"101.0 finds 101, not 101.01", "MAT", "101.0", ops::FindOutcome::FoundAfter, 2},
      {"number differs", "MAT", "101.02", ops::FindOutcome::NotFound, 0},
      {"section is compared whole", "MA", "101", ops::FindOutcome::NotFound, 0},
      {"section with a trailing blank", "MAT ", "101", ops::FindOutcome::NotFound, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ops::FoundClass found = ops::FindClass(list, c.section, numbers::Real48::Decimal(c.number));
    EXPECT_EQ(found.outcome, c.outcome);
    // Without a match there is no record to read; the index 0 in those rows is not compared.
    if (c.outcome != ops::FindOutcome::NotFound) {
      EXPECT_EQ(found.match->ListIndex, c.index);
    }
  }
}

TEST(DeleteClass, RemovesTheNamedClass) {
  struct Case {
    const char* name;
    Records classes;
    const char* number;
    const char* section;
    // The whole list afterwards, in the form Describe gives: the gap is closed and positions run
    // from 1 again.
    const char* remaining;
  };
  const Case cases[] = {
      {"first of three", {MakeClass("A", "1"), MakeClass("B", "2"), MakeClass("C", "3")}, "1", "A",
       "B 2.00 #1, C 3.00 #2"},
      {"middle of three", {MakeClass("A", "1"), MakeClass("B", "2"), MakeClass("C", "3")}, "2", "B",
       "A 1.00 #1, C 3.00 #2"},
      {"last of three", {MakeClass("A", "1"), MakeClass("B", "2"), MakeClass("C", "3")}, "3", "c",
       "A 1.00 #1, B 2.00 #2"},
      {"the earlier of two equal", {MakeClass("X", "1"), MakeClass("MAT", "5", "A"), MakeClass("MAT", "5", "F")},
       "5", "MAT", "X 1.00 #1, MAT 5.00 #2"},
      {"mat finds MAT", {MakeClass("MAT", "101.5"), MakeClass("ENG", "7")}, "101.5", "mat", "ENG 7.00 #1"},
      {"negative number", {MakeClass("A", "-5"), MakeClass("B", "2")}, "-5", "A", "B 2.00 #1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // D at the page prompt opens the questions, number first and then section; q dismisses the
    // message that follows.
    Harness h(KeyScript{"d", std::string(c.number) + "\r", std::string(c.section) + "\r", "q"});
    Fill(h.classes, c.classes);
    ASSERT_TRUE(h.Run(ops::DeleteClass));
    EXPECT_EQ(Describe(h.classes), c.remaining);
    EXPECT_EQ(h.Chars(12, 25, 30), "Deleted..........Press Any Key");
    // The key that dismissed the message is kept.
    EXPECT_EQ(h.ops.LastKey, 'q');
    EXPECT_EQ(h.topic, help::kTopicDelete);
    // Compared as a string because two char pointers would compare addresses. The two equal
    // classes look the same to Describe, so only the grade F shows that the earlier one, with A,
    // was removed.
    if (c.name == std::string("the earlier of two equal")) {
      EXPECT_EQ(h.At(1).Grade.str(), "F");
    }
  }
}

TEST(DeleteClass, TheOnlyClassLeavesAnEmptyDatabase) {
  // An upper-case D works too. The q dismisses the deletion message and the x is left for the
  // report's message.
  Harness h(KeyScript{"D", "101\r", "MAT\r", "q", "x"});
  Fill(h.classes, {MakeClass("MAT", "101")});
  ASSERT_TRUE(h.Run(ops::DeleteClass));
  EXPECT_TRUE(h.classes.IsEmptyDatabase());
  // An empty database still holds one record, a placeholder at the head, so Size alone cannot tell
  // it from a list with one class.
  EXPECT_EQ(h.classes.Size(), 1u);
  // The deleted class's data must not survive in the placeholder, which has grade K and no
  // credits.
  EXPECT_EQ(h.classes.Head().Grade.str(), "K");
  EXPECT_EQ(h.classes.Head().Credits, 0);
  // The G.P.A. report now fails.
  ASSERT_TRUE(h.Run(ops::ShowGpaReport));
  EXPECT_EQ(h.Chars(12, 20, 13), "An attempt at");
}

TEST(DeleteClass, QuestionsUnderTheListing) {
  // Other keys page on; after the last page the questions come with that page shown.
  Harness h(KeyScript{"x", "y", "101.5\r"});
  FillNumbered(h.classes, 11);
  // With eleven classes on two pages, x leaves page one and y leaves page two. The questions then
  // come without a D, and the run stops at the section.
  ASSERT_FALSE(h.Run(ops::DeleteClass));
  EXPECT_EQ(h.Chars(3, 30, 9), "Course 11");
  // The answer begins in column 54, after 48 columns of text and five blanks.
  EXPECT_EQ(h.Chars(24, 1, 59), "Enter the Course Number that you Wish to Delete:     101.5 ");
  EXPECT_EQ(h.Attr(24, 1), 0x1A);
  EXPECT_EQ(h.Attr(24, 54), 0x0E);
  EXPECT_EQ(h.Chars(25, 1, 39), "Enter the Section Name of the Course:  ");
  EXPECT_EQ(h.Attr(25, 40), 0x0E);
}

TEST(DeleteClass, PagePromptAndTheWaysOut) {
  struct Case {
    const char* name;
    KeyScript keys;
  };
  const Case cases[] = {
      {"esc at the listing", KeyScript{kEsc}},
      {"esc at the course number", KeyScript{"d", kEsc}},
      {"esc at the section", KeyScript{"d", "1\r", kEsc}},
  };
  // Each case leaves one step later than the one before, and none of them may remove a class.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(c.keys);
    FillNumbered(h.classes, 3);
    ASSERT_TRUE(h.Run(ops::DeleteClass));
    EXPECT_EQ(h.classes.Size(), 3u);
    EXPECT_EQ(h.Chars(3, 30, 8), "Course 1");  // the listing is still there, no message
    // Row 24 shows how far the run got: the page prompt begins with Press, the course number
    // question with Enter.
    EXPECT_EQ(h.Chars(24, 1, 59).substr(0, 6), c.name == std::string("esc at the listing") ? "Press " : "Enter ");
  }
  // With no keys the run stops at the page prompt, so its full text can be checked.
  Harness h(KeyScript{});
  FillNumbered(h.classes, 3);
  ASSERT_FALSE(h.Run(ops::DeleteClass));
  EXPECT_EQ(h.Chars(24, 1, 60), "Press Any Key to Continue Viewing or <D> to Delete or <Esc> ");
}

TEST(DeleteClass, NoMatchBeepsAndSaysSo) {
  // 101 does not find 101.01.
  Harness h(KeyScript{"d", "101\r", "MAT\r", "n"});
  Fill(h.classes, {MakeClass("MAT", "101.01")});
  // The n dismisses the message, and the run then ends instead of asking again.
  ASSERT_TRUE(h.Run(ops::DeleteClass));
  EXPECT_EQ(h.classes.Size(), 1u);
  EXPECT_FALSE(h.classes.IsEmptyDatabase());
  EXPECT_EQ(h.backend.Bells(), 1);
  EXPECT_EQ(h.Chars(12, 7, 61), "No Match Found...That Class Doesn't Exist!!!....Press Any Key");
  EXPECT_EQ(h.Attr(12, 7), 0x1D);
  // The message has 61 characters from column 7, so this is its last column.
  EXPECT_EQ(h.Attr(12, 67), 0x1D);
  EXPECT_EQ(h.ops.LastKey, 'n');
}

TEST(DeleteClass, AnEmptyDatabaseHasNoClassToDelete) {
  // The listing reads no key, so the questions come; the placeholder's course number 0
  // and empty section must not be taken for a class.
  Harness h(KeyScript{"\r", "\r", "q"});
  // Sets a known earlier key that is neither D nor Esc, since the empty listing reads none to
  // replace it.
  h.ops.LastKey = 'x';
  ASSERT_TRUE(h.Run(ops::DeleteClass));
  EXPECT_EQ(h.Chars(12, 7, 16), "No Match Found..");
  EXPECT_EQ(h.backend.Bells(), 1);
  // The failed look-up must leave the placeholder as it was.
  EXPECT_TRUE(h.classes.IsEmptyDatabase());
}

TEST(DeleteClass, ThreeHundredClasses) {
  // Class 290 is on page 29; positions past 255 are kept in full.
  KeyScript keys{std::string(28, ' '), "d", "290\r", "sec\r", "q"};
  // The 28 blanks page from page one to page 29, where D is pressed.
  Harness h(std::move(keys));
  FillNumbered(h.classes, 300);
  ASSERT_TRUE(h.Run(ops::DeleteClass));
  ASSERT_EQ(h.classes.Size(), 299u);
  EXPECT_DOUBLE_EQ(Number(h.At(288)), 289);
  // Class 291 has moved into the place of 290 and taken its position, while its course number
  // stays 291.
  EXPECT_DOUBLE_EQ(Number(h.At(289)), 291);
  EXPECT_EQ(h.At(289).ListIndex, 290u);
  // The renumbering must reach the end of the list: the last of 299 classes has position 299.
  EXPECT_EQ(h.At(298).ListIndex, 299u);
}

}  // namespace
}  // namespace opstest
