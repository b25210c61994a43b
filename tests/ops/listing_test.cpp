// The regular and the extended listing in view mode.
#include <gtest/gtest.h>

#include "harness.h"

namespace opstest {
namespace {

// Runs both listings in view mode and compares whole screen rows, the colours and the number of
// keys read. The key script is the measure of the paging: Run returns false when a listing still
// waits after the last scripted key, and true when it came to its end. Classes stand on every
// second row from row 3, so the n-th class of a page is on row 2n + 1.
const std::string kRule(80, '\xC4');

TEST(Listings, RegularPageLayout) {
  Harness h(KeyScript{" "});
  Fill(h.classes, {MakeClass("MAT", "101.5", "B+", 3, "Calculus I", "Fall 1989"),
                   MakeClass("ENG", "10000", "A", 0, std::string(40, 'N'), "Spring 1990")});
  ASSERT_TRUE(h.Run([](ops::Ops& o) { ops::RegularListing(o, ops::ListingMode::View); }));
  EXPECT_EQ(h.topic, help::kTopicViewRegular);
  EXPECT_EQ(h.Chars(1, 1, 80),
            "Semester  Section  Number    Class Name" + std::string(30, ' ') + "Grade  Cr. ");
  EXPECT_EQ(h.Chars(2, 1, 80), kRule);
  // The number is right-aligned in the seven columns 19 to 25, so 101.50 leaves column 19 blank.
  EXPECT_EQ(h.Chars(3, 1, 80), "Fall 1989   MAT    101.50    Calculus I" + std::string(33, ' ') + "B+   3  ");
  // 10000 overflows the mask; credits 0 show as 0; a 40-character name reaches column 69.
  EXPECT_EQ(h.Chars(5, 19, 7), "****.**");
  // The 41st character checks that the longest name here leaves column 70 blank, before the grade
  // at column 73.
  EXPECT_EQ(h.Chars(5, 30, 41), std::string(40, 'N') + " ");
  EXPECT_EQ(h.Chars(5, 78, 1), "0");
  EXPECT_TRUE(h.RowBlank(7));
  EXPECT_EQ(h.Chars(24, 1, 43), "Press Any Key to Continue....<Esc> to Quit ");
  // Everything takes the colours of the cleared screen.
  EXPECT_EQ(h.Attr(3, 20), h.console.TextAttr());
  EXPECT_EQ(h.Attr(24, 1), h.console.TextAttr());
}

TEST(Listings, ExtendedPageLayout) {
  Harness h(KeyScript{" "});
  Fill(h.classes, {MakeClass("MAT", "101.5", "B+", 3, "Calculus I", "Fall 1989", "Dr. Smith")});
  ASSERT_TRUE(h.Run([](ops::Ops& o) { ops::ExtendedListing(o, ops::ListingMode::View); }));
  EXPECT_EQ(h.topic, help::kTopicViewExtended);
  EXPECT_EQ(h.Chars(1, 1, 80),
            "Class Name" + std::string(31, ' ') + "Teacher's Name" + std::string(11, ' ') + "Section   Num ");
  EXPECT_EQ(h.Chars(2, 1, 80), kRule);
  EXPECT_EQ(h.Chars(3, 1, 80),
            "Calculus I" + std::string(31, ' ') + "Dr. Smith" + std::string(17, ' ') + "MAT    101.50");
}

TEST(Listings, PagesOfTenClasses) {
  struct Case {
    int classes;
    int pages;
  };
  // The counts sit on both sides of a full page: 10 classes still fit on one, and the 11th opens a
  // second.
  for (const Case c : {Case{1, 1}, Case{10, 1}, Case{11, 2}, Case{21, 3}}) {
    SCOPED_TRACE(c.classes);
    for (bool regular : {true, false}) {
      SCOPED_TRACE(regular ? "regular" : "extended");
      auto listing = [regular](ops::Ops& o) {
        regular ? ops::RegularListing(o, ops::ListingMode::View) : ops::ExtendedListing(o, ops::ListingMode::View);
      };
      // One key short of the pages: the listing waits on the last page.
      Harness h(KeyScript{std::string(static_cast<std::size_t>(c.pages - 1), 'x')});
      FillNumbered(h.classes, c.classes);
      ASSERT_FALSE(h.Run(listing));
      // With 21 classes on 3 pages, first is 21 and on_page is 1: the only class is on row 3 and
      // row 5 must be blank, which shows that the page before was cleared.
      const int first = 10 * (c.pages - 1) + 1;
      const int on_page = c.classes - first + 1;
      const int name_col = regular ? 30 : 1;
      // The padding to ten characters keeps "Course 1" from matching "Course 10".
      EXPECT_EQ(h.Chars(3, name_col, 10), PadTo("Course " + std::to_string(first)));
      EXPECT_EQ(h.Chars(2 * on_page + 1, name_col, 10), PadTo("Course " + std::to_string(c.classes)));
      EXPECT_TRUE(h.RowBlank(2 * on_page + 3));
      // One key more ends the listing.
      Harness done(KeyScript{std::string(static_cast<std::size_t>(c.pages), 'x')});
      FillNumbered(done.classes, c.classes);
      EXPECT_TRUE(done.Run(listing));
    }
  }
}

TEST(Listings, EscOnTheFirstPageReturns) {
  Harness h(KeyScript{kEsc});
  FillNumbered(h.classes, 21);
  // 21 classes would take three keys to page through, so a true result from one key shows that Esc
  // ended the listing early.
  ASSERT_TRUE(h.Run([](ops::Ops& o) { ops::RegularListing(o, ops::ListingMode::View); }));
  EXPECT_EQ(h.ops.LastKey, 27);
  EXPECT_EQ(h.Chars(3, 30, 8), "Course 1");
}

TEST(Listings, AnEmptyDatabaseShowsNothingAndReadsNoKey) {
  // The script is empty, so a listing that waited for a key would make Run return false.
  Harness h;
  h.ops.LastKey = 'q';
  h.console.PutText("old", 5, 5, 0x4F);
  ASSERT_TRUE(h.Run([](ops::Ops& o) { ops::RegularListing(o, ops::ListingMode::View); }));
  ASSERT_TRUE(h.Run([](ops::Ops& o) { ops::ExtendedListing(o, ops::ListingMode::View); }));
  EXPECT_EQ(h.ops.LastKey, 'q');
  for (int row = 1; row <= 25; ++row) EXPECT_TRUE(h.RowBlank(row)) << row;
  // The old text was written in another colour, so this shows that its attribute was cleared along
  // with its characters.
  EXPECT_EQ(h.Attr(5, 5), h.console.TextAttr());
}

}  // namespace
}  // namespace opstest
