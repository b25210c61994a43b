// Changing a class: the change menu under the regular listing and the in-place edits.
#include <gtest/gtest.h>

#include <functional>

#include "harness.h"

namespace opstest {
namespace {

// Binds the listing mode, giving the one-argument form that Run is handed in these tests.
void Change(ops::Ops& o) { ops::RegularListing(o, ops::ListingMode::Change); }

// Each key moves the listing on one page of ten classes, so n keys show page n + 1.
KeyScript PageDowns(int n) {
  KeyScript keys;
  for (int i = 0; i < n; ++i) keys.Add(keys::kPageDown);
  return keys;
}

TEST(BuildChangeMenu, TheMenuUnderTheListing) {
  Harness h;  // no keys: the menu is drawn, then the script runs out
  FillNumbered(h.classes, 3);
  // Run gives false when the script ends while a key is still awaited. The tests use this to stop
  // at a chosen moment and look at the screen.
  ASSERT_FALSE(h.Run(Change));
  EXPECT_EQ(h.topic, help::kTopicChange);
  EXPECT_EQ(h.Chars(24, 1, 80), "  Section  Credits  Grade  seMester  Course nUmber  Teacher  Course Name  Quit  ");
  // The S is the hot letter of Section, but on the current item it has the item's colour.
  EXPECT_EQ(h.Attr(24, 3), 0x1C);   // the current item
  EXPECT_EQ(h.Attr(24, 12), 0x0E);  // hot letter C
  EXPECT_EQ(h.Attr(24, 13), 0x1B);
  EXPECT_EQ(h.Attr(24, 30), 0x0E);  // the M of seMester
  // Row 25 describes the current item.
  EXPECT_EQ(h.Chars(25, 1, 32), "Change the course Section Name. ");
  EXPECT_EQ(h.Attr(25, 1), 0x0E);
}

TEST(ChangeClass, EachFieldInPlace) {
  using Field = std::function<std::string(const classdb::ClassRecord&)>;
  struct Case {
    const char* name;
    // The course number and section questions come between the choice and the edit; the loop below
    // adds their answers.
    std::vector<std::string> keys;  // the menu choice, then the edit
    int col;
    // Trailing blanks are part of the check: the field must cover what stood there before, so
    // "physics" is followed by 33 blanks to fill 40 columns.
    std::string shown;
    std::uint8_t attr;
    Field field;
    // What the record must hold afterwards. For the course number it includes the list position,
    // which the edit must leave at 2.
    std::string stored;
  };
  const Case cases[] = {
      {"section", {"s", "eng\r"}, 13, "eng ", 0x0E, [](auto& r) { return r.SectionName.str(); }, "eng"},
      {"credits", {"c", "x", "7"}, 78, "7", 0x1A, [](auto& r) { return std::to_string(r.Credits); }, "7"},
      {"grade", {"G", "a-\r"}, 73, "A-", 0x0E, [](auto& r) { return r.Grade.str(); }, "A-"},
      {"esc at the grade", {"g", "x", kEsc}, 73, "B ", 0x0E, [](auto& r) { return r.Grade.str(); }, "B"},
      {"semester", {"m", "Fall 1990\r"}, 1, "Fall 1990  ", 0x0E, [](auto& r) { return r.Semester.str(); },
       "Fall 1990"},
      {"course number", {"u", "205.5\r"}, 20, "205.5 ", 0x0E,
       [](auto& r) { return ui::FixedText(r.CourseNumber, 2) + " #" + std::to_string(r.ListIndex); }, "205.50 #2"},
      {"course name", {"n", "physics\r"}, 30, "physics" + std::string(33, ' '), 0x0E,
       [](auto& r) { return r.CourseName.str(); }, "physics"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyScript keys;
    // Every case edits class 2. Its section is typed in lower case, and the look-up ignores case.
    keys.Add(c.keys[0]).Add(std::string("2\r")).Add(std::string("sec\r"));
    // Starts at 1 because the menu choice has already been added.
    for (std::size_t i = 1; i < c.keys.size(); ++i) keys.Add(c.keys[i]);
    keys.Add(std::string(kEsc));  // the menu again: quit
    Harness h(std::move(keys));
    FillNumbered(h.classes, 3);
    ASSERT_TRUE(h.Run(Change));
    // At counts from 0, so this is class 2. Classes stand on every second row from row 3, which
    // puts it on row 5.
    EXPECT_EQ(c.field(h.At(1)), c.stored);
    // The edit stays on the screen in its colours; the page was not drawn again.
    EXPECT_EQ(h.Chars(5, c.col, static_cast<int>(c.shown.size())), c.shown);
    EXPECT_EQ(h.Attr(5, c.col), c.attr);
    EXPECT_EQ(h.Chars(3, 30, 8), "Course 1");
    // 27 is the code of Esc, the key that left the menu.
    EXPECT_EQ(h.menu_last, 27);
    // The switches must be restored after every edit, also one left with Esc, or the next entry
    // would inherit them.
    EXPECT_FALSE(h.entry.options.UpcaseKeys);
    EXPECT_FALSE(h.entry.options.EchoChoice);
    EXPECT_TRUE(h.entry.options.HideChoiceCursor);
  }
}

TEST(ChangeClass, GradeOfTheThirteenthClassOnPageTwo) {
  KeyScript keys = PageDowns(1);
  keys.Add(std::string("g")).Add(std::string("13\r")).Add(std::string("sec\r")).Add(std::string("b+\r"));
  Harness h(std::move(keys));
  FillNumbered(h.classes, 13);
  ASSERT_FALSE(h.Run(Change));  // waiting on the menu again, same page
  // Class 13 is the third on page two, so its grade is on row 7.
  EXPECT_EQ(h.At(12).Grade.str(), "B+");
  EXPECT_EQ(h.Chars(7, 73, 2), "B+");
  EXPECT_EQ(h.Attr(7, 73), 0x0E);
  EXPECT_EQ(h.Chars(3, 30, 9), "Course 11");
  EXPECT_EQ(h.Chars(24, 3, 8), "Section ");
}

TEST(ChangeClass, QuestionsAndEscBackToTheMenu) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
  };
  // Neither script has a key after Esc, so the run must end waiting at the menu.
  for (const Case& c : {Case{"esc at the course number", {"g", kEsc}}, Case{"esc at the section", {"g", "12\r", kEsc}}}) {
    SCOPED_TRACE(c.name);
    KeyScript keys = PageDowns(1);
    for (const std::string& k : c.keys) keys.Add(k);
    Harness h(std::move(keys));
    FillNumbered(h.classes, 13);
    ASSERT_FALSE(h.Run(Change));
    EXPECT_EQ(h.At(11).Grade.str(), "B");
    EXPECT_EQ(h.Chars(3, 30, 9), "Course 11");  // same page, menu back
    // The menu has replaced the question on row 24.
    EXPECT_EQ(h.Chars(24, 1, 10), "  Section ");
  }
  // The two questions.
  KeyScript keys{"g", "12\r"};
  Harness h(std::move(keys));
  FillNumbered(h.classes, 13);
  ASSERT_FALSE(h.Run(Change));
  // The answer field is columns 47 to 53, seven wide, so 12 is followed by five blanks.
  EXPECT_EQ(h.Chars(24, 1, 53), "Please enter the Course Number (or <Esc>):    12     ");
  EXPECT_EQ(h.Attr(24, 1), 0x1A);
  EXPECT_EQ(h.Attr(24, 47), 0x0E);
  EXPECT_EQ(h.Chars(25, 1, 47), "Please enter the Section Name (<Esc> aborts):  ");
  EXPECT_EQ(h.Attr(25, 48), 0x0E);
}

TEST(ChangeClass, FailedLookUpsStartAgainAtPageOne) {
  struct Case {
    const char* name;
    const char* number;
    int row, col;
    const char* message;
    int bells;
  };
  // Page two is showing. Class 5 exists but is on page one, which is a different failure from a
  // number no class has, and only the second rings the bell.
  const Case cases[] = {
      {"not on this page", "5", 12, 25, "Not currently viewing that class!!", 0},
      {"no such class", "99", 12, 7, "No Match Found...That Class Doesn't Exist!!!....Press Any Key", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyScript keys = PageDowns(1);
    keys.Add(std::string("g")).Add(std::string(c.number) + "\r").Add(std::string("SEC\r"));
    // The script is passed without a move because it is extended by one key below and run again
    // from the start.
    Harness shown(keys);
    FillNumbered(shown.classes, 13);
    ASSERT_FALSE(shown.Run(Change));
    const std::string message = c.message;
    EXPECT_EQ(shown.Chars(c.row, c.col, static_cast<int>(message.size())), message);
    EXPECT_EQ(shown.backend.Bells(), c.bells);
    // The other message carries its own "Press Any Key" on the same row.
    if (c.bells == 0) {
      EXPECT_EQ(shown.Chars(13, 35, 16), "Press Any Key...");
    }

    // One more key dismisses the message and lets the listing start again.
    keys.Add(std::string("k"));
    Harness after(std::move(keys));
    FillNumbered(after.classes, 13);
    ASSERT_FALSE(after.Run(Change));
    // The blank after the 1 tells Course 1 from Course 11.
    EXPECT_EQ(after.Chars(3, 30, 9), "Course 1 ");
    EXPECT_EQ(after.Chars(24, 3, 8), "Section ");
  }
}

TEST(ChangeClass, PageDownOnTheLastPageBeeps) {
  // Eleven classes make two pages: the first key shows page two, the second has nowhere to go and
  // beeps.
  KeyScript keys = PageDowns(2);
  keys.Add(std::string(kEsc));
  Harness h(std::move(keys));
  FillNumbered(h.classes, 11);
  ASSERT_TRUE(h.Run(Change));
  EXPECT_EQ(h.backend.Bells(), 1);
  EXPECT_EQ(h.Chars(3, 30, 9), "Course 11");
  // Class 11 is alone on its page.
  EXPECT_TRUE(h.RowBlank(5));
}

TEST(ChangeClass, TeacherMode) {
  // Teacher: the extended listing; course number 0 pages on, and beeps on the last page.
  KeyScript start{"t", "0\r"};
  Harness paged(start);
  FillNumbered(paged.classes, 11);
  ASSERT_FALSE(paged.Run(Change));
  EXPECT_EQ(paged.Chars(1, 42, 14), "Teacher's Name");
  EXPECT_EQ(paged.Chars(3, 1, 10), "Course 11 ");
  // The course number is asked again under the new page.
  EXPECT_EQ(paged.Chars(24, 1, 46), "Please enter the Course Number (or <Esc>):    ");

  KeyScript editing{"t", "0\r", "0\r", "11\r", "sec\r", "Dr. Who"};
  Harness edit(editing);
  FillNumbered(edit.classes, 11);
  // The name has no Enter yet, so the run stops with the field still open. The second 0 came on
  // the last page and gave the one bell.
  ASSERT_FALSE(edit.Run(Change));
  EXPECT_EQ(edit.backend.Bells(), 1);
  // The field is 26 columns wide: seven typed and 19 blank.
  EXPECT_EQ(edit.Chars(3, 42, 26), "Dr. Who" + std::string(19, ' '));
  EXPECT_EQ(edit.Attr(3, 42), 0x0E);

  // The same keys again, with Enter to store the name and Esc to leave the regular listing's menu.
  editing.Add(std::string("\r")).Add(std::string(kEsc));
  Harness done(editing);
  FillNumbered(done.classes, 11);
  ASSERT_TRUE(done.Run(Change));
  EXPECT_EQ(done.At(10).TeacherName.str(), "Dr. Who");
  EXPECT_EQ(done.Chars(1, 1, 8), "Semester");  // the regular listing again
  EXPECT_EQ(done.Chars(3, 30, 9), "Course 1 ");

  // A single class: the extended listing, then Esc there gives the regular one back.
  Harness single(KeyScript{"t", kEsc});
  FillNumbered(single.classes, 1);
  // Esc leaves only the extended listing; the change menu is waiting for a key again.
  ASSERT_FALSE(single.Run(Change));
  EXPECT_EQ(single.Chars(1, 1, 8), "Semester");
  EXPECT_EQ(single.Chars(24, 3, 8), "Section ");
}

TEST(ChangeClass, AFailedMenuGoesBackToTheMainMenu) {
  // No keys at all: reading one would end the run.
  Harness h;
  FillNumbered(h.classes, 3);
  h.console.Memory().FailFrom(1);
  // True with an empty script shows that no key was asked for.
  ASSERT_TRUE(h.Run(Change));
  EXPECT_TRUE(h.menus.MenuError);
  ASSERT_TRUE(h.Run(Change));
  EXPECT_FALSE(h.guard.Spun());

  Harness unbuilt;
  FillNumbered(unbuilt.classes, 3);
  // A menu that does not exist must end the run in the same way as one that failed.
  unbuilt.ops.ChangeMenu = nullptr;
  EXPECT_TRUE(unbuilt.Run(Change));
}

TEST(ChangeClass, ThreeHundredClasses) {
  // Page 29 holds classes 281 to 290; class 290 is on row 21, class 34 is not shown
  // (their positions agree in the low byte).
  KeyScript keys = PageDowns(28);
  // After 28 page keys page 29 is showing. Class 290 is the tenth on it, on row 3 + 2 * 9 = 21.
  keys.Add(std::string("g")).Add(std::string("290\r")).Add(std::string("sec\r")).Add(std::string("a\r"));
  Harness h(keys);
  FillNumbered(h.classes, 300);
  ASSERT_FALSE(h.Run(Change));
  EXPECT_EQ(h.At(289).Grade.str(), "A");
  EXPECT_EQ(h.Chars(21, 73, 2), "A ");
  EXPECT_EQ(h.Attr(21, 73), 0x0E);
  // Nine columns are read, so Course 281 is cut to this.
  EXPECT_EQ(h.Chars(3, 30, 9), "Course 28");

  // Goes on from the menu on page 29. 290 - 256 = 34, so a position cut to one byte would take
  // class 34 for the one on row 21.
  keys.Add(std::string("g")).Add(std::string("34\r")).Add(std::string("sec\r"));
  Harness far(std::move(keys));
  FillNumbered(far.classes, 300);
  ASSERT_FALSE(far.Run(Change));
  EXPECT_EQ(far.Chars(12, 25, 34), "Not currently viewing that class!!");
}

}  // namespace
}  // namespace opstest
