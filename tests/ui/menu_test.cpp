// Menus: building them, the highlight, hot letters, select keys and the clock.
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"

namespace {

using console::CharKey;
using console::Idle;
using console::KeyCode;
using console::ScriptStep;
using ui::Orientation;
namespace keys = console::keys;
namespace mk = console::menukeys;

// The order is top left, bottom left, top right, bottom right, then the horizontal and the
// vertical line. A top edge therefore starts with the first value and ends with the third.
constexpr ui::MenuFrame kSingle{0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3};
constexpr ui::MenuFrame kDouble{0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA};
// Frame, header, item, selected, hot letter, help line.
constexpr ui::MenuColours kMainColours{0x0E, 0x2E, 0x1C, 0x0A, 0x1B, 0x1F};
constexpr ui::MenuColours kBarColours{0x0E, 0x2E, 0x1B, 0x1C, 0x0E, 0x0E};
constexpr ui::MenuColours kBoxColours{0x1F, 0x1E, 0x17, 0x71, 0x1C, 0x30};
// What the main-menu-like box saves and puts back: its rows and the help row.
const std::vector<int> kVerticalBoxRows{3, 4, 5, 6, 7, 8, 9, 10, 24};

// Ten cells hold exactly one clock text, such as 01:07:00pm.
std::string ClockOn(const console::Screen& s) {
  return s.Text(ui::kClockRow, ui::kClockColumn, 10);
}

// Equal screens, or the first rows that differ (text and attributes); rows empty: all.
::testing::AssertionResult SameRows(const console::Screen& got, const console::Screen& want,
                                    std::vector<int> rows = {}) {
  // An empty list means the whole screen, so a caller that wants no rows compared cannot say so
  // with an empty list.
  if (rows.empty()) {
    for (int r = 1; r <= console::kRows; ++r) rows.push_back(r);
  }
  for (int r : rows) {
    // Attributes count as much as characters, so a row put back with the right text in the wrong
    // colour still fails. The cursor is not part of the comparison.
    if (got.Row(r) != want.Row(r) || got.AttrDump(r) != want.AttrDump(r)) {
      return ::testing::AssertionFailure()
             << "row " << r << "\n got: " << got.Row(r) << "\n      " << got.AttrDump(r)
             << "\nwant: " << want.Row(r) << "\n      " << want.AttrDump(r);
    }
  }
  return ::testing::AssertionSuccess();
}

// One item for AddItems, with the fields in the order AddMenuItem takes them.
struct ItemRow {
  const char* name;
  // pos is added to the box's top row, or to the left column in a horizontal box: pos 1 in a box
  // with top 3 is drawn on row 4. hot counts from 1 within the name, so 5 in "The GPA" is the G.
  int pos, hot;
  // What ChooseMenuItem returns when the choice ends on this item. The tests give 0 to items that
  // only open a child box.
  std::int32_t key;
  const char* help;
};

// Fixture with a headless console whose screen is filled with a known pattern before any menu is
// drawn. Tests build a menu with one of the Build methods, script the keys, call Choose, and
// compare the screen with original after CloseMenu.
class MenuTest : public ::testing::Test {
 protected:
  MenuTest() {
    for (int row = 1; row <= console::kRows; ++row) {
      // The letter depends on both row and column, so text put back one row or column off shows
      // up: column 1 holds e on row 1 and h on row 2. The attribute 0x47 occurs in none of the
      // menu colours, so leftover menu cells stand out too.
      std::string line;
      for (int col = 1; col <= console::kColumns; ++col)
        line += static_cast<char>('a' + (row * 3 + col) % 26);
      con.PutText(line, row, 1, 0x47);
    }
    con.MoveCursorAbs(20, 40);
    // Taken last, after the pattern is complete, because every later check for restored rows
    // compares with this copy.
    original = con.GetScreen();
  }

  // Queues input for later reads. The steps must be in place before Choose is called, since that
  // call consumes them and returns only when the choice ends.
  void Keys(std::initializer_list<ScriptStep> steps) {
    for (const ScriptStep& step : steps) backend.Script().Add(step);
  }
  // Adds to whichever box is being built at the moment, so it belongs between AddSubmenu and the
  // matching EndSubmenu.
  void AddItems(std::initializer_list<ItemRow> items) {
    for (const ItemRow& i : items) ui::AddMenuItem(menus, i.name, i.pos, i.hot, i.key, i.help);
  }

  // Like the main menu: frameless, vertical, items on every other row, help on row 24.
  ui::Menu* BuildVertical(console::MenuKeySet selectKeys = {mk::kAltF1}) {
    ui::Menu* m = ui::CreateMenu(menus, selectKeys);
    // Left column 1, top row 3, help on row 24. The items reach position 15, which is row 18,
    // although the finished box ends at row 10; several tests depend on that difference.
    ui::AddSubmenu(menus, 1, 3, 24, Orientation::Vertical, ui::kNoFrame, kMainColours, "");
    AddItems({{"Add a Semester", 1, 1, 1, "Add the classes of a semester"},
              {"Regular Listing", 3, 1, 2, "List the classes"},
              {"Extended Listing", 5, 1, 3, ""},
              {"Delete a Class", 7, 1, 4, ""},
              {"Change a Class", 9, 1, 5, ""},
              {"The GPA", 11, 5, 6, ""},
              {"Save and Quit", 13, 1, 7, ""},
              {"Drop", 15, 1, 8, ""}});
    ui::EndSubmenu(menus);
    ui::RewindMenu(menus, m);
    return m;
  }

  // Like the change menu: a frameless bar on row 24 whose last item ends at column 78.
  ui::Menu* BuildBar() {
    ui::Menu* m = ui::CreateMenu(menus, {mk::kPageDown});
    // The bar itself is on row 24 and its help on row 25, the last row of the screen.
    ui::AddSubmenu(menus, 1, 24, 25, Orientation::Horizontal, ui::kNoFrame, kBarColours, "");
    AddItems({{"Course", 1, 1, 1, "Change the course"},
              {"Name", 10, 1, 2, ""},
              {"Grade", 20, 1, 3, ""},
              {"Quit", 74, 1, 4, ""}});
    ui::EndSubmenu(menus);
    ui::RewindMenu(menus, m);
    return m;
  }

  // A framed box with a header whose second item opens a framed child box.
  ui::Menu* BuildTree(console::MenuKeySet selectKeys) {
    ui::Menu* m = ui::CreateMenu(menus, selectKeys);
    ui::AddSubmenu(menus, 10, 5, 22, Orientation::Vertical, kSingle, kBoxColours, "Main");
    AddItems({{"Open", 1, 1, 10, "Open it"}, {"File", 2, 1, 0, "More"}});
    // A box begun right after an item becomes that item's child, so this one hangs on "File".
    // Moving the call past "Exit" would attach it there instead.
    ui::AddSubmenu(menus, 30, 9, 0, Orientation::Vertical, kDouble, kBoxColours, "Sub");
    AddItems({{"One", 1, 1, 21, ""}, {"Two", 2, 1, 22, ""}});
    // Ends only the child; building goes on in the root, which is why "Exit" lands there as its
    // third item.
    ui::EndSubmenu(menus);
    AddItems({{"Exit", 3, 2, 30, ""}});
    ui::EndSubmenu(menus);
    ui::RewindMenu(menus, m);
    return m;
  }

  // A bar whose items pull down boxes.
  ui::Menu* BuildPullDown() {
    ui::Menu* m = ui::CreateMenu(menus, {});
    ui::AddSubmenu(menus, 1, 1, 0, Orientation::Horizontal, ui::kNoFrame, kBarColours, "");
    AddItems({{"File", 1, 1, 0, ""}});
    // Each pull-down box starts on row 2, just below the bar, at the same left value as its item's
    // position.
    ui::AddSubmenu(menus, 1, 2, 0, Orientation::Vertical, kSingle, kBoxColours, "");
    AddItems({{"New", 1, 1, 101, ""}, {"Save", 2, 1, 102, ""}});
    ui::EndSubmenu(menus);
    AddItems({{"Edit", 10, 1, 0, ""}});
    ui::AddSubmenu(menus, 10, 2, 0, Orientation::Vertical, kSingle, kBoxColours, "");
    AddItems({{"Cut", 1, 1, 201, ""}, {"Copy", 2, 1, 202, ""}});
    ui::EndSubmenu(menus);
    // This second call ends the bar itself; the one before it ended the "Edit" box.
    ui::EndSubmenu(menus);
    ui::RewindMenu(menus, m);
    return m;
  }

  // Both answers of one ChooseMenuItem call: the key value of the current item and the key that
  // ended the choice.
  struct Choice {
    std::int32_t result;
    console::MenuKeyChar lastKey;
  };
  Choice Choose(ui::Menu* m, ui::MenuClock clock = ui::MenuClock::Hidden) {
    // 77 is a marker that no test expects back from a finished choice, so a call that leaves the
    // variable untouched can be told from one that sets it.
    console::MenuKeyChar last = 77;
    const std::int32_t r = ui::ChooseMenuItem(menus, m, last, clock);
    return {r, last};
  }

  // One scripted run: the keys to feed, then the expected item value and ending key.
  struct NavCase {
    const char* name;
    std::vector<ScriptStep> keys;
    std::int32_t result;
    console::MenuKeyChar lastKey;
  };
  // Each case from a closed, rewound menu; the rows the menu saved come back every time.
  void RunCases(ui::Menu* m, const std::vector<NavCase>& cases, const std::vector<int>& rows = {}) {
    for (const NavCase& c : cases) {
      SCOPED_TRACE(c.name);
      // The whole script is loaded before the choice starts, and the choice must use up exactly
      // these steps.
      for (const ScriptStep& step : c.keys) backend.Script().Add(step);
      const Choice got = Choose(m);
      EXPECT_EQ(got.result, c.result);
      EXPECT_EQ(got.lastKey, c.lastKey);
      // A key left over means the choice ended too early, even if the result happens to be right.
      EXPECT_TRUE(backend.Script().Empty());
      // Rewinding puts the highlight back on the first item, so no case depends on where the
      // previous one stopped.
      ui::CloseMenu(menus, m, ui::Rewind::Yes);
      EXPECT_TRUE(SameRows(con.GetScreen(), original, rows));
      // Drops whatever a failed case left unread; otherwise those keys would run into the next
      // case and make it fail as well.
      backend.Script().Steps().clear();
    }
  }

  // The order of these members matters: the console is built on the backend and the menus on the
  // console, and destruction runs the other way round.
  console::HeadlessBackend backend;
  console::Console con{backend};
  ui::Menus menus{con};
  console::Screen original;
};

// ---------------------------------------------------------------- building

TEST_F(MenuTest, BoxesAreSizedFromTheirItems) {
  // The building order fixes the indexes used below: submenu 0 is the vertical box, 1 the bar, 2
  // the tree's root and 3 its child.
  BuildVertical();
  BuildBar();
  BuildTree({});
  ASSERT_FALSE(menus.MenuError);
  struct Case {
    const char* name;
    const ui::Submenu* s;
    int left, top, right, bottom;
  };
  const auto& subs = menus.owned_submenus;
  // Worked sizes: "Extended Listing" has 16 characters, so the first box spans columns 1 to 16,
  // and its eight items give rows 3 to 10. In the framed root, 4 characters, 2 blanks and 2 frame
  // columns make 8, hence 10 to 17, and three items with two frame rows give 5 to 9.
  const Case cases[] = {
      {"frameless vertical: widest text, one row per item", subs[0].get(), 1, 3, 16, 10},
      {"frameless bar: last item's position and text", subs[1].get(), 1, 24, 79, 24},
      {"framed vertical: frame and blanks around the widest text", subs[2].get(), 10, 5, 17, 9},
      {"framed child", subs[3].get(), 30, 9, 36, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.s->Left, c.left);
    EXPECT_EQ(c.s->Top, c.top);
    EXPECT_EQ(c.s->Right, c.right);
    EXPECT_EQ(c.s->Bottom, c.bottom);
  }
  EXPECT_EQ(ui::BorderWidth(*subs[0]), 0);
  EXPECT_EQ(ui::BorderWidth(*subs[2]), 1);
  // The child hangs on the second item, "File", and not on the box as a whole.
  EXPECT_EQ(subs[2]->FirstItem->NextItem->ChildSubmenu, subs[3].get());
  // Two steps back from the last of three items reach the first, which checks the backward links
  // after a child box was built in between.
  EXPECT_EQ(subs[2]->LastItem->PrevItem->PrevItem, subs[2]->FirstItem);
  EXPECT_EQ(subs[2]->CurrentItem, subs[2]->FirstItem) << "rewound";
}

// Every allocation of building in turn fails: the error sticks and everything after
// it does nothing.
// In monochrome the main menu's item and highlight colours fold into one bright grey;
// the highlight must still be seen.
TEST(MenuColoursInMono, TheHighlightStaysVisible) {
  for (const ui::MenuColours& colours : {kMainColours, kBarColours, kBoxColours}) {
    for (const console::VideoMode mode : {console::VideoMode::Colour, console::VideoMode::Mono}) {
      console::HeadlessBackend backend({}, mode);
      console::Console con{backend};
      ui::Menus menus{con};
      ui::CreateMenu(menus, {});
      ui::AddSubmenu(menus, 1, 3, 24, Orientation::Vertical, ui::kNoFrame, colours, "");
      // Reads the colours as AddSubmenu stored them, while the box is still being built; nothing
      // needs to be drawn for this check.
      const ui::MenuColours& got = menus.BuildingMenu->CurrentSubmenu->BoxColours;
      SCOPED_TRACE(testing::Message() << "item " << int(colours.ItemColour) << " mode "
                                      << (mode == console::VideoMode::Mono ? "mono" : "colour"));
      EXPECT_NE(got.SelectedColour, got.ItemColour);
      // In colour the highlight must come through unchanged. In monochrome only its difference
      // from the item colour matters, so no exact value is demanded there.
      if (mode == console::VideoMode::Colour) {
        EXPECT_EQ(got.SelectedColour, colours.SelectedColour);
      }
    }
  }
}

// Ten requests cover one menu, one box and two items of three requests each: request 5 is the name
// of "One" and request 10 the record of "Two". Adding a request to the building code means raising
// the loop's upper limit.
TEST_F(MenuTest, FailedAllocationWhileBuildingSticks) {
  // Requests: menu, submenu, header, stack node, then name, help and record per item.
  for (std::size_t nth = 1; nth <= 10; ++nth) {
    SCOPED_TRACE("request " + std::to_string(nth));
    // The error stays with the Menus object, so each round needs a fresh one; the console and its
    // memory count are shared by all rounds.
    ui::Menus local{con};
    con.Memory().FailRequest(nth);
    ui::Menu* m = ui::CreateMenu(local, {});
    ui::AddSubmenu(local, 10, 5, 0, Orientation::Vertical, kSingle, kBoxColours, "Head");
    ui::AddMenuItem(local, "One", 1, 1, 1, "");
    ui::AddMenuItem(local, "Two", 2, 1, 2, "");
    ui::EndSubmenu(local);
    ui::RewindMenu(local, m);
    // Zero disarms the failure, so the calls below do nothing because of the remembered error and
    // not because memory is refused again.
    con.Memory().FailRequest(0);
    EXPECT_TRUE(local.MenuError);
    // Only a refusal of the menu's own record gives a null menu. With any later failure the caller
    // still holds a menu, and MenuError is what tells it that building went wrong.
    EXPECT_EQ(m == nullptr, nth == 1);
    const std::size_t requests = con.Memory().Requests();
    EXPECT_EQ(ui::CreateMenu(local, {}), nullptr);
    ui::AddSubmenu(local, 1, 1, 0, Orientation::Vertical, kSingle, kBoxColours, "");
    ui::AddMenuItem(local, "Three", 1, 1, 3, "");
    EXPECT_EQ(con.Memory().Requests(), requests) << "nothing is tried after the error";
    console::MenuKeyChar last = 77;
    // In the first round m is null here, so the error has to be enough for the call to return
    // before it uses the menu.
    EXPECT_EQ(ui::ChooseMenuItem(local, m, last, ui::MenuClock::Hidden), 0);  // no key is read
    EXPECT_EQ(last, 77);
    EXPECT_TRUE(SameRows(con.GetScreen(), original));
  }
}

// ---------------------------------------------------------------- choosing

TEST_F(MenuTest, VerticalNavigationHotLettersAndSelectKeys) {
  ui::Menu* m = BuildVertical();
  const KeyCode kF7{0x4100};  // 128 + 41h: the scan code of F7 is 'A'
  // A hot letter ends the choice as Enter would, with last key 13. A select key reports 128 plus
  // its scan code: Alt-F1 gives 128 + 104 = 232. Only the saved rows are compared, because items
  // drawn below row 10 are not put back.
  RunCases(m,
           {
               {"Enter", {keys::kEnter}, 1, 13},
               {"Down", {keys::kDown, keys::kEnter}, 2, 13},
               {"Up on the first wraps", {keys::kUp, keys::kEnter}, 8, 13},
               {"Down on the last wraps", {keys::kEnd, keys::kDown, keys::kEnter}, 1, 13},
               {"End", {keys::kEnd, keys::kEnter}, 8, 13},
               {"Home", {keys::kDown, keys::kDown, keys::kHome, keys::kEnter}, 1, 13},
               {"hot letter, lower case", {"r"}, 2, 13},
               {"hot letter, upper case", {"E"}, 3, 13},
               {"hot letter inside the text", {"g"}, 6, 13},
               {"first of two items on one letter", {"d"}, 4, 13},
               {"extended keys, control characters and others never match",
                {keys::kDown, CharKey(1), kF7, "x", CharKey(0xC1), keys::kEnter},
                2,
                13},
               {"select key", {keys::kDown, keys::kDown, keys::kAltF1}, 3, 232},
               {"Esc in the root", {keys::kDown, keys::kEsc}, 2, 27},
           },
           kVerticalBoxRows);
}

TEST_F(MenuTest, NavigationKeysInSelectKeysStillNavigate) {
  // The highlight goes 2, 3, 2, 8, 1, 2, and Enter then returns 2. Were any of these keys taken as
  // a select key, the choice would end early and leave keys in the script.
  ui::Menu* m = BuildVertical({mk::kUp, mk::kDown, mk::kHome, mk::kEnd, mk::kEnter, mk::kEsc});
  RunCases(
      m,
      {{"Up, Down, Home, End",
        {keys::kDown, keys::kDown, keys::kUp, keys::kEnd, keys::kHome, keys::kDown, keys::kEnter},
        2,
        13}},
      kVerticalBoxRows);
}

TEST_F(MenuTest, FramelessVerticalBoxShorterThanItsItems) {
  ui::Menu* m = BuildVertical();
  // Measured after building and before the first draw, so it counts the menu itself but none of
  // the buffers that hold covered rows.
  const std::size_t inUse = con.Memory().InUse();
  const console::CursorState cursor = con.Cursor();
  ASSERT_TRUE(cursor.Visible());
  // The select key ends the choice with the box still on the screen and the second item
  // highlighted, which lets the cells be examined.
  Keys({keys::kDown, keys::kAltF1});
  ASSERT_EQ(Choose(m).result, 2);
  const console::Screen& s = con.GetScreen();
  // The box starts at row 3 but position 1 is row 4, so the first row is blank; column 17 already
  // belongs to the old screen.
  EXPECT_EQ(s.Text(3, 1, 17), std::string(16, ' ') + original.Text(3, 17, 1)) << "box row 3";
  EXPECT_EQ(s.Attr(3, 1), 0x1C);
  EXPECT_EQ(s.Attr(3, 16), 0x1C);
  EXPECT_EQ(s.Text(4, 1, 16), "Add a Semester  ");
  EXPECT_EQ(s.Attr(4, 1), 0x1B) << "hot letter";
  EXPECT_EQ(s.Attr(4, 2), 0x1C);
  EXPECT_EQ(s.Attr(4, 16), 0x1C);
  EXPECT_EQ(s.Text(6, 1, 16), "Regular Listing ");
  // The highlight covers the full width of the box and also its hot letter: column 1 has the
  // selected colour like the rest.
  for (int col = 1; col <= 16; ++col) EXPECT_EQ(s.Attr(6, col), 0x0A) << "col " << col;
  EXPECT_EQ(s.Text(5, 1, 16), std::string(16, ' ')) << "blank row inside the box";
  EXPECT_EQ(s.Text(11, 1, 80), original.Text(11, 1, 80)) << "below the box, between items";
  // Row 12 is 3 + 9. An item below the box still paints the box's 16 columns on its own row and
  // nothing further.
  EXPECT_EQ(s.Text(12, 1, 17), "Change a Class  " + original.Text(12, 17, 1));
  EXPECT_EQ(s.Text(14, 1, 16), "The GPA         ");
  EXPECT_EQ(s.Attr(14, 5), 0x1B);
  EXPECT_EQ(s.Attr(14, 1), 0x1C);
  EXPECT_EQ(s.Text(18, 1, 16), "Drop            ");
  // The help text is padded to the full 80 columns, so a shorter text leaves nothing of the
  // previous one behind.
  EXPECT_EQ(s.Text(24, 1, 80), ui::PadRight("List the classes", 80));
  EXPECT_EQ(s.Attr(24, 80), 0x1F);
  // The cursor was hidden while waiting and stood on the highlighted item; it is back.
  EXPECT_FALSE(backend.SnapshotCursor().Visible());
  // Row 6 is where "Regular Listing" stands: top 3 plus position 3.
  EXPECT_EQ(backend.SnapshotCursor().row, 6);
  EXPECT_EQ(con.Cursor(), cursor);

  ui::CloseMenu(menus, m, ui::Rewind::No);
  const console::Screen& after = con.GetScreen();
  for (int row : {3, 4, 10, 24}) EXPECT_EQ(after.Row(row), original.Row(row)) << "row " << row;
  EXPECT_EQ(after.Text(12, 1, 14), "Change a Class") << "only rows 3 to 10 were saved";
  // Closing gives back the buffers of the box and the help row, while the menu stays built and can
  // be chosen from again.
  EXPECT_EQ(con.Memory().InUse(), inUse);
}

TEST_F(MenuTest, HorizontalBar) {
  ui::Menu* m = BuildBar();
  // As above, a select key leaves the bar standing for inspection with its first item highlighted.
  Keys({keys::kPageDown});
  ASSERT_EQ(Choose(m).lastKey, mk::kPageDown);
  const console::Screen& s = con.GetScreen();
  // Column 1 stays blank because positions count from the column after the left edge: "Course" at
  // 1 starts in column 2 and "Name" at 10 in column 11.
  EXPECT_EQ(s.Text(24, 1, 11), " Course   N");
  EXPECT_EQ(s.Attr(24, 1), 0x1B);
  EXPECT_EQ(s.Attr(24, 2), 0x1C) << "the current item in the selected colour";
  EXPECT_EQ(s.Attr(24, 7), 0x1C);
  EXPECT_EQ(s.Attr(24, 8), 0x1B) << "only over its text";
  EXPECT_EQ(s.Attr(24, 11), 0x0E) << "hot letter";
  EXPECT_EQ(s.Attr(24, 12), 0x1B);
  EXPECT_EQ(s.Text(24, 75, 4), "Quit");
  EXPECT_EQ(s.Attr(24, 79), 0x1B);
  EXPECT_EQ(s.Chars(24, 80, 1), original.Chars(24, 80, 1)) << "the box ends at column 79";
  EXPECT_EQ(s.Text(25, 1, 80), ui::PadRight("Change the course", 80));
  ui::CloseMenu(menus, m, ui::Rewind::Yes);
  // The whole screen can be compared here, since every item lies inside the saved box, unlike in
  // the vertical menu.
  EXPECT_TRUE(SameRows(con.GetScreen(), original));

  // Page Down reports 128 + 81 = 209. The bar was rewound just before, so the first case starts at
  // "Course".
  RunCases(m, {
                  {"Left on the first wraps", {keys::kLeft, keys::kEnter}, 4, 13},
                  {"Right", {keys::kRight, keys::kRight, keys::kEnter}, 3, 13},
                  {"Right on the last wraps", {keys::kEnd, keys::kRight, keys::kEnter}, 1, 13},
                  {"Up and Down do nothing without child or parent",
                   {keys::kUp, keys::kDown, keys::kEnter},
                   1,
                   13},
                  {"select key", {keys::kRight, keys::kPageDown}, 2, 209},
                  {"hot letter", {"g"}, 3, 13},
              });
}

TEST_F(MenuTest, FramedSubmenuOpensAndCloses) {
  // Enter, Esc, Left and Right are select keys too; they must keep their own meaning.
  ui::Menu* m = BuildTree({mk::kEnter, mk::kEsc, mk::kLeft, mk::kRight});
  // Keeps a copy of each screen presented, so the states between keys can be checked after the
  // choice is over.
  backend.RecordFrames(true);
  // Frame 0 shows the root, 1 the highlight on "File", 2 the opened child, 3 the root again after
  // Esc, 4 the child reopened by Enter, and 5 the highlight on "Two", which the last Enter picks.
  Keys({keys::kDown, keys::kRight, keys::kEsc, keys::kEnter, keys::kDown, keys::kEnter});
  const Choice got = Choose(m);
  EXPECT_EQ(got.result, 22);
  EXPECT_EQ(got.lastKey, 13);
  const std::vector<console::Screen>& f = backend.Frames();
  ASSERT_EQ(f.size(), 6u);  // one per key read

  // The root: frame, header centred over it, items with a leading blank.
  EXPECT_EQ(f[0].Chars(5, 10, 8), "\xDA\xC4Main\xC4\xBF");
  // The header has its own colour, different from the frame characters on either side of it.
  EXPECT_EQ(f[0].Attr(5, 12), 0x1E);
  EXPECT_EQ(f[0].Attr(5, 10), 0x1F);
  EXPECT_EQ(f[0].Chars(9, 10, 8), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(f[0].Text(6, 11, 6), " Open ");
  EXPECT_EQ(f[0].Attr(6, 11), 0x71);
  EXPECT_EQ(f[0].Text(8, 11, 6), " Exit ");
  EXPECT_EQ(f[0].Attr(8, 13), 0x1C) << "hot letter x";
  EXPECT_EQ(f[0].Attr(8, 12), 0x17);
  EXPECT_EQ(f[0].Text(22, 1, 10), "Open it   ");
  // The child's area is still the old screen as long as the child has not been opened.
  EXPECT_EQ(f[0].Text(9, 30, 7), original.Text(9, 30, 7));

  // Right on an item with a child opens the child.
  EXPECT_EQ(f[2].Chars(9, 30, 7), "\xC9\xCDSub\xCD\xBB");
  EXPECT_EQ(f[2].Text(10, 31, 5), " One ");
  EXPECT_EQ(f[2].Attr(10, 31), 0x71);
  EXPECT_EQ(f[2].Chars(12, 30, 1), "\xC8");
  EXPECT_EQ(f[2].Text(7, 11, 6), " File ");
  EXPECT_EQ(f[2].Attr(7, 11), 0x71) << "the parent keeps its highlight";
  // Esc closed it again, leaving the root as it was.
  EXPECT_TRUE(SameRows(f[3], f[1]));
  EXPECT_TRUE(SameRows(f[4], f[2]));

  // The boxes stay until CloseMenu.
  EXPECT_EQ(con.GetScreen().Text(11, 31, 5), " Two ");
  ui::CloseMenu(menus, m, ui::Rewind::Yes);
  EXPECT_TRUE(SameRows(con.GetScreen(), original));
  // The hot letter of "Exit" is its second, so X chooses it directly with value 30.
  RunCases(m, {{"hot letter past the first", {"X"}, 30, 13},
               {"Esc in a child goes back to its parent",
                {keys::kDown, keys::kEnter, keys::kEsc, keys::kUp, keys::kEnter},
                10,
                13}});
}

TEST_F(MenuTest, PullDownBoxesFollowTheBar) {
  ui::Menu* m = BuildPullDown();
  // With a box open, Right and Left carry the open state along to the neighbour's box; after Esc
  // the bar moves closed and needs Enter or Down to open. In the last case the second Esc ends the
  // choice on "File", whose value is 0.
  RunCases(m, {
                  {"Down opens", {keys::kDown, keys::kEnter}, 101, 13},
                  {"Right moves to the next box",
                   {keys::kDown, keys::kRight, keys::kDown, keys::kEnter},
                   202,
                   13},
                  {"Left wraps to the last box", {keys::kDown, keys::kLeft, keys::kEnter}, 201, 13},
                  {"Esc closes, Enter opens",
                   {keys::kDown, keys::kEsc, keys::kRight, keys::kEnter, keys::kEnter},
                   201,
                   13},
                  {"Esc twice leaves the menu", {keys::kDown, keys::kEsc, keys::kEsc}, 0, 27},
              });
}

TEST_F(MenuTest, HighlightSurvivesUntilRewound) {
  ui::Menu* m = BuildVertical();
  Keys({keys::kDown, keys::kDown, keys::kEnter});
  EXPECT_EQ(Choose(m).result, 3);
  const std::size_t inUse = con.Memory().InUse();
  // A single Enter is enough to show where the highlight stands: it returns the current item
  // without moving.
  Keys({keys::kEnter});
  EXPECT_EQ(Choose(m).result, 3) << "still on the screen";
  EXPECT_EQ(con.Memory().InUse(), inUse) << "the box is not saved twice";
  // Closing without a rewind takes the box off the screen but keeps the current item, so the next
  // choice returns 3 again; only the later rewind leads back to 1.
  ui::CloseMenu(menus, m, ui::Rewind::No);
  Keys({keys::kEnter});
  EXPECT_EQ(Choose(m).result, 3);
  ui::CloseMenu(menus, m, ui::Rewind::Yes);
  Keys({keys::kEnter});
  EXPECT_EQ(Choose(m).result, 1);
  ui::CloseMenu(menus, m, ui::Rewind::No);
  EXPECT_TRUE(SameRows(con.GetScreen(), original, kVerticalBoxRows));
}

TEST_F(MenuTest, TextHookRewritesEveryItemDrawn) {
  std::vector<std::pair<std::string, std::int32_t>> seen;
  // The hook records each call before it answers, and it changes only the item with value 2, so
  // both the changed and the unchanged text can be seen on the screen.
  ui::Menu* m = ui::CreateMenu(menus, {}, [&](std::string_view text, std::int32_t key) {
    seen.emplace_back(std::string(text), key);
    return key == 2 ? ui::UpperCase(text) : std::string(text);
  });
  ui::AddSubmenu(menus, 1, 3, 0, Orientation::Vertical, ui::kNoFrame, kMainColours, "");
  AddItems({{"alpha", 1, 1, 1, ""}, {"beta", 2, 1, 2, ""}, {"gamma", 3, 1, 3, ""}});
  ui::EndSubmenu(menus);
  ui::RewindMenu(menus, m);
  Keys({keys::kDown, keys::kEnter});
  EXPECT_EQ(Choose(m).result, 2);
  EXPECT_EQ(con.GetScreen().Text(5, 1, 5), "BETA ");
  EXPECT_EQ(con.GetScreen().Text(4, 1, 5), "alpha");
  ASSERT_FALSE(seen.empty());
  // "beta" arrives with a blank added, because items are padded to the widest one, five
  // characters, before the hook sees them. Calls 0 to 2 are the first drawing; Down then adds
  // "alpha" without and "beta" with the highlight.
  EXPECT_EQ(seen[1], (std::pair<std::string, std::int32_t>{"beta ", 2})) << "laid out first";
  EXPECT_EQ(seen.size(), 5u) << "three items, then the old and new highlight";
  // The hook is in force only while a choice runs; once Choose has returned, none is active.
  EXPECT_EQ(menus.active_text_hook, nullptr);
  ui::CloseMenu(menus, m, ui::Rewind::No);
}

TEST_F(MenuTest, ItemsPastTheScreenEdgeAreCutOrSkipped) {
  ui::Menu* m = ui::CreateMenu(menus, {});
  // Unclipped, the box would need 16 + 4 = 20 columns, 70 to 89, and 7 + 2 = 9 rows, 20 to 28.
  // Both ends are held to the screen, at 80 and 25.
  ui::AddSubmenu(menus, 70, 20, 0, Orientation::Vertical, kSingle, kBoxColours, "");
  for (int i = 1; i <= 7; ++i) ui::AddMenuItem(menus, "A long item name", i, 1, i, "");
  ui::EndSubmenu(menus);
  const ui::Submenu& s = *m->RootSubmenu;
  EXPECT_EQ(s.Right, 80);
  EXPECT_EQ(s.Bottom, 25);
  ui::RewindMenu(menus, m);
  Keys({keys::kEsc});
  EXPECT_EQ(Choose(m).result, 1);
  // Ten cells remain from column 71 to 80, so the leading blank and nine characters fit.
  EXPECT_EQ(con.GetScreen().Text(21, 71, 10), " A long it");
  // Text running past column 80 of row 21 would continue at the start of row 22, so the part of
  // that row left of the box must be untouched.
  EXPECT_EQ(con.GetScreen().Row(22).substr(0, 69), original.Row(22).substr(0, 69)) << "no wrap";
  ui::CloseMenu(menus, m, ui::Rewind::No);
  EXPECT_TRUE(SameRows(con.GetScreen(), original));
}

// A buffer of the first ChooseMenuItem in turn cannot be had: the stack node, the box,
// the help row, the child box. The choice ends at once with 0 and last key 0, and
// CloseMenu still puts back a box left partly drawn.
TEST_F(MenuTest, BoxThatCannotBeSaved) {
  struct Case {
    const char* name;
    // The request to refuse, counted from the start of the choice: 1 to 3 belong to the root, 4 is
    // the child's stack node and 5 its box.
    std::size_t failing;
    std::vector<ScriptStep> keys;
    bool partlyDrawn;
  };
  const Case cases[] = {
      {"root stack node", 1, {}, false},
      {"root box", 2, {}, false},
      {"root help row", 3, {}, true},
      {"child box", 5, {keys::kDown, keys::kEnter}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Menus for each case, since the error from the previous one would stop this one from
    // being built.
    ui::Menus local{con};
    ui::Menu* m = ui::CreateMenu(local, {});
    ui::AddSubmenu(local, 10, 5, 22, Orientation::Vertical, kSingle, kBoxColours, "Main");
    ui::AddMenuItem(local, "Open", 1, 1, 10, "");
    ui::AddMenuItem(local, "File", 2, 1, 20, "");
    ui::AddSubmenu(local, 30, 9, 0, Orientation::Vertical, kDouble, kBoxColours, "Sub");
    ui::AddMenuItem(local, "One", 1, 1, 21, "");
    ui::EndSubmenu(local);
    ui::EndSubmenu(local);
    ui::RewindMenu(local, m);
    ASSERT_FALSE(local.MenuError);
    const std::size_t inUse = con.Memory().InUse();

    for (const ScriptStep& step : c.keys) backend.Script().Add(step);
    // Armed only after building, so that the count covers the requests of the choice alone.
    con.Memory().FailRequest(c.failing);
    console::MenuKeyChar last = 77;
    EXPECT_EQ(ui::ChooseMenuItem(local, m, last, ui::MenuClock::Hidden), 0);
    con.Memory().FailRequest(0);
    // The call that runs into the failure sets the key to 0, while later calls return before
    // touching it, which is why 77 is expected to survive further down.
    EXPECT_EQ(last, 0);
    EXPECT_TRUE(local.MenuError);
    EXPECT_TRUE(backend.Script().Empty());
    if (c.partlyDrawn) {
      // At this point the box has been cleared to the item colour but has no frame or text yet:
      // even column 10, where the frame belongs, is blank.
      EXPECT_EQ(con.GetScreen().Text(6, 10, 8), std::string(8, ' '));
      EXPECT_EQ(con.GetScreen().Attr(6, 10), 0x17);
    }
    last = 77;
    EXPECT_EQ(ui::ChooseMenuItem(local, m, last, ui::MenuClock::Hidden), 0) << "from now on at once";
    EXPECT_EQ(last, 77);
    ui::CloseMenu(local, m, ui::Rewind::Yes);
    EXPECT_TRUE(SameRows(con.GetScreen(), original));
    // CloseMenu must release what was obtained before the refusal, such as the saved root box when
    // its help row failed.
    EXPECT_EQ(con.Memory().InUse(), inUse);
  }
}

// ---------------------------------------------------------------- clock

TEST(ClockText, HoursOnATwelveHourDial) {
  struct Case {
    int h, m, s;
    const char* text;
  };
  // The rows sit at the edges of the dial: hour 0 reads 12 am, hour 12 reads 12 pm, and 13 is the
  // first to have 12 taken off.
  const Case cases[] = {
      {0, 0, 5, "12:00:05am"},  {9, 5, 7, "09:05:07am"},  {10, 30, 0, "10:30:00am"},
      {11, 59, 59, "11:59:59am"}, {12, 0, 0, "12:00:00pm"}, {13, 7, 0, "01:07:00pm"},
      {22, 10, 9, "10:10:09pm"}, {23, 59, 59, "11:59:59pm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ui::ClockText(dos::TimeOfDay{c.h, c.m, c.s, 0}), c.text);
  }
}

// The frames presented while the clock waits show each second once; the waits end on
// the second, not on a fixed period, and the key that stopped the clock is left waiting.
TEST(MenuClock, RedrawsOncePerSecondWithoutSpinning) {
  struct Case {
    const char* name;
    int h, m, s, hundredths;
    int idleMs;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"three and a half seconds",
       13,
       7,
       0,
       0,
       3500,
       {"01:07:00pm", "01:07:01pm", "01:07:02pm", "01:07:03pm"}},
      {"half a second to midnight", 23, 59, 59, 50, 600, {"11:59:59pm", "12:00:00am"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The idle time lets the clock run before the key arrives. From 23:59:59.50, 600 ms lead to
    // 00:00:00.10, so a fixed wait of one second would miss the change.
    console::HeadlessBackend b(console::KeyScript{Idle{std::chrono::milliseconds(c.idleMs)}, "x"});
    console::Console cn(b);
    b.Time().SetTime(c.h, c.m, c.s, c.hundredths);
    b.RecordFrames(true);
    ui::RunMenuClock(cn);
    std::vector<std::string> shown;
    for (const console::Screen& f : b.Frames()) {
      // Repeated presents of the same second are merged here; their number is limited separately
      // below.
      if (shown.empty() || shown.back() != ClockOn(f)) shown.push_back(ClockOn(f));
    }
    EXPECT_EQ(shown, c.shown);
    // One present more than there are seconds shown is allowed. A loop that kept redrawing while
    // it waited would go far beyond that.
    EXPECT_LE(b.Presents(), static_cast<int>(c.shown.size()) + 1);
    const console::Screen& s = cn.GetScreen();
    EXPECT_EQ(ClockOn(s), c.shown.back());
    for (int col = 65; col <= 74; ++col) EXPECT_EQ(s.Attr(18, col), 0x1A);
    EXPECT_TRUE(cn.KeyWaiting());
    EXPECT_EQ(cn.ReadKeyChar(), 'x');
  }
}

// F1 waiting is read by the clock itself (letting the help key act) and does not end
// the choice; without a help key its scan code must not reach the menu either.
TEST_F(MenuTest, ClockReadsF1) {
  ui::Menu* m = ui::CreateMenu(menus, {});
  ui::AddSubmenu(menus, 1, 3, 0, Orientation::Vertical, ui::kNoFrame, kMainColours, "");
  AddItems({{"First", 1, 1, 1, ""}, {"; semicolon", 2, 1, 2, ""}});  // ';' is F1's scan code
  ui::EndSubmenu(menus);
  ui::RewindMenu(menus, m);
  backend.Time().SetTime(9, 0, 0);

  // The idle step comes after F1, so the clock has to keep running once it has read that key. From
  // 9:00:00, 1500 ms end at 9:00:01. Had F1 reached the menu as a semicolon, the result would be
  // 2.
  Keys({keys::kF1, Idle{std::chrono::milliseconds(1500)}, keys::kEnter});
  Choice got = Choose(m, ui::MenuClock::Shown);
  EXPECT_EQ(got.result, 1);
  EXPECT_EQ(got.lastKey, 13);
  EXPECT_EQ(ClockOn(con.GetScreen()), "09:00:01am");

  std::vector<KeyCode> read;
  console::KeyboardService previous;
  // The replaced service is returned and kept in previous, which the new one calls for the real
  // key. The function captures the variable by reference, so it sees the value assigned here.
  previous = con.ReplaceKeyboardService([&] {
    const KeyCode k = previous();
    read.push_back(k);
    return k == keys::kF1 ? keys::kNone : k;  // the help key shows help, answers 0
  });
  // The menu is still on the screen with "First" highlighted, so a single Down leads to item 2;
  // the two F1 keys must not move or end anything.
  Keys({keys::kF1, keys::kF1, keys::kDown, keys::kEnter});
  got = Choose(m, ui::MenuClock::Shown);
  EXPECT_EQ(got.result, 2);
  EXPECT_EQ(got.lastKey, 13);
  // Each key passes through the service exactly once and in order, so the clock neither swallows a
  // key meant for the menu nor reads F1 twice.
  EXPECT_EQ(read, (std::vector<KeyCode>{keys::kF1, keys::kF1, keys::kDown, keys::kEnter}));
  ui::CloseMenu(menus, m, ui::Rewind::No);
}

}  // namespace
