// The pick list: scrolling, several columns, the window's size and what it refuses.
#include "ui/pick_list.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/headless.h"
#include "console/console.h"
#include "ui/window.h"

namespace {

using console::ScriptStep;
namespace keys = console::keys;

// The list takes its keys from the script in backend, so a test loads them before it calls
// PickFromList. Members are built in the order they are declared, and con takes backend while
// windows takes con, so that order has to stay.
struct Rig {
  Rig() { backend.RecordFrames(true); }
  void Type(const std::vector<ScriptStep>& steps) {
    for (const ScriptStep& s : steps) backend.Script().Add(s);
  }
  console::HeadlessBackend backend;
  console::Console con{backend};
  ui::Windows windows{con};
};

// A framed list in the colours the tests look for (the selection in 1Fh).
ui::PickListBox Box(const console::Rect& outer, std::string_view header = "") {
  return {.outer = outer, .framed = true, .text_attr = 0x30, .frame_attr = 0x71,
          .header_attr = 0x71, .select_attr = 0x1F, .header = header};
}

std::string ItemName(std::uint16_t n) { return "Item " + std::to_string(n); }

// What a frame shows of a list whose interior starts at (top + 1, left + 1).
struct Seen {
  std::vector<std::string> lines;  // interior lines, column by column
  int selected_line = 0;           // 1-based, in the column of the selection
  int selected_column = 0;         // 0-based
};

// Lines are stored one whole column after another, so line r of column j is lines[j * rows + r -
// 1]: with 4 rows, index 8 is the top of the third column. The bar is looked for in the first cell
// of a column's line, and selected_line stays 0 if no such cell has select_attr.
Seen Look(const console::Screen& s, int left, int top, int rows, int columns, int width,
          std::uint8_t select_attr) {
  Seen seen;
  for (int j = 0; j < columns; ++j) {
    for (int r = 1; r <= rows; ++r) {
      const int x = left + 1 + j * width;
      seen.lines.push_back(s.Chars(top + r, x, width));
      if (s.Attr(top + r, x) == select_attr) {
        seen.selected_line = r;
        seen.selected_column = j;
      }
    }
  }
  return seen;
}

struct ListRun {
  bool shown;
  std::uint16_t choice;
  console::MenuKeyChar last_key;
  Seen seen;  // at the wait for the exit key
};

// The caller passes visible_rows because the window may end up shorter than the box. Both 13 and
// 27 are exit keys, so a script may end with either. With no frame recorded seen.lines stays
// empty, so a test has to assert shown before it indexes them.
ListRun RunList(const std::vector<ScriptStep>& keys, std::uint16_t n, ui::PickListSettings settings,
                int left, int top, int right, int bottom, int visible_rows) {
  Rig rig;
  rig.Type(keys);
  ListRun run{};
  run.choice = 1;
  run.shown = ui::PickFromList(rig.windows, settings, ItemName, n, Box({left, top, right, bottom}),
                               {13, 27}, run.choice, run.last_key);
  if (!rig.backend.Frames().empty()) {
    // The two frame columns come off before the split: 30 - 10 - 1 gives 19 cells for a single
    // column, and (32 - 1 - 1) / 3 gives 10 for each of three.
    const int width = (right - left - 1) / settings.Columns;
    run.seen = Look(rig.backend.Frames().back(), left, top, visible_rows, settings.Columns, width, 0x1F);
  }
  EXPECT_TRUE(rig.windows.WindowStack.empty());
  return run;
}

// Chars is asked for the full width of a column, blanks included, so the expected text has to be
// just as wide. Text longer than width is cut.
std::string Padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

TEST(PickFromList, ScrollsALongListAndStopsAtItsEnds) {
  struct Case {
    const char* name;
    bool limit_wrap;
    std::vector<ScriptStep> keys;
    std::uint16_t choice;
    int first_shown;
    int line;
  };
  // 30 items, 5 visible rows: wrapping only when LimitWrap is off.
  const Case cases[] = {
      {"Up on the first stops", true, {keys::kUp}, 1, 1, 1},
      {"Page Up on the first stops", true, {keys::kPageUp}, 1, 1, 1},
      {"End shows the end of the column", true, {keys::kEnd}, 30, 26, 5},
      {"Down on the last stops", true, {keys::kEnd, keys::kDown}, 30, 26, 5},
      {"Page Down on the last stops", true, {keys::kEnd, keys::kPageDown}, 30, 26, 5},
      {"the bar moves, then the list scrolls", true, {keys::kDown, keys::kDown, keys::kDown,
                                                     keys::kDown, keys::kDown, keys::kDown}, 7, 3, 5},
      {"Page Down keeps the screen line", true, {keys::kDown, keys::kPageDown}, 7, 6, 2},
      {"Page Down stops at the last item", true, {keys::kPageDown, keys::kPageDown, keys::kPageDown,
                                                  keys::kPageDown, keys::kPageDown, keys::kPageDown}, 30, 26, 5},
      {"Page Up keeps the screen line", true, {keys::kEnd, keys::kPageUp}, 25, 21, 5},
      {"Home from the end", true, {keys::kEnd, keys::kHome}, 1, 1, 1},
      {"Up at the top of the view scrolls", true, {keys::kEnd, keys::kUp, keys::kUp, keys::kUp,
                                                   keys::kUp, keys::kUp}, 25, 25, 1},
      {"without LimitWrap Up wraps", false, {keys::kUp}, 30, 26, 5},
      {"without LimitWrap Down wraps", false, {keys::kEnd, keys::kDown}, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScriptStep> keys = c.keys;
    // Enter has to come last: RunList looks at the frame of the wait for this key, when the case's
    // own keys have taken effect.
    keys.push_back(keys::kEnter);
    ui::PickListSettings settings;
    settings.LimitWrap = c.limit_wrap;
    const ListRun run = RunList(keys, 30, settings, 10, 5, 30, 11, 5);
    ASSERT_TRUE(run.shown);
    EXPECT_EQ(run.choice, c.choice);
    EXPECT_EQ(run.last_key, 13);
    EXPECT_EQ(run.seen.lines[0], Padded(ItemName(static_cast<std::uint16_t>(c.first_shown)), 19));
    EXPECT_EQ(run.seen.selected_line, c.line);
  }
}

TEST(PickFromList, LaysItemsOutDownSeveralColumns) {
  struct Case {
    const char* name;
    std::vector<ScriptStep> keys;
    std::uint16_t choice;
    int column;  // 0-based
    int line;
  };
  // 10 items in 3 columns of 4 rows: 1-4, 5-8, 9-10; everything visible, so it wraps.
  const Case cases[] = {
      {"Right to the next column", {keys::kRight}, 5, 1, 1},
      {"Right from the last column to the next row", {keys::kRight, keys::kRight, keys::kRight}, 2, 0, 2},
      {"Right past the end of a short column", {keys::kEnd, keys::kRight}, 3, 0, 3},
      {"Left from the first item to the last column's row", {keys::kLeft}, 8, 1, 4},
      {"Left from the top of the first column", {keys::kDown, keys::kLeft}, 9, 2, 1},
      {"Left to the previous column", {keys::kRight, keys::kLeft}, 1, 0, 1},
      {"Down off a column into the next", {keys::kDown, keys::kDown, keys::kDown, keys::kDown}, 5, 1, 1},
      {"Up on the first wraps to the last", {keys::kUp}, 10, 2, 2},
      {"Down on the last wraps to the first", {keys::kEnd, keys::kDown}, 1, 0, 1},
      {"Page Down to the column's end", {keys::kPageDown}, 4, 0, 4},
      {"Page Down past N stops at N", {keys::kRight, keys::kRight, keys::kPageDown}, 10, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScriptStep> keys = c.keys;
    // Leaving with Esc still returns true and still reports the item under the bar, so last_key is
    // what tells it from Enter.
    keys.push_back(keys::kEsc);
    ui::PickListSettings settings;
    settings.Columns = 3;
    // Asked for 8 rows; the window shrinks to the 4 the items need.
    const ListRun run = RunList(keys, 10, settings, 1, 1, 32, 10, 4);
    ASSERT_TRUE(run.shown);
    EXPECT_EQ(run.choice, c.choice);
    EXPECT_EQ(run.last_key, 27);
    EXPECT_EQ(run.seen.selected_column, c.column);
    EXPECT_EQ(run.seen.selected_line, c.line);
    EXPECT_EQ(run.seen.lines[8], Padded("Item 9", 10));
    EXPECT_EQ(run.seen.lines[10], std::string(10, ' ')) << "an item past N is a blank line";
    EXPECT_EQ(run.seen.lines[11], std::string(10, ' '));
  }
}

TEST(PickFromList, WindowIsNoTallerThanTheItemsNeed) {
  Rig rig;
  rig.Type({keys::kEnter});
  std::uint16_t choice = 99;  // out of range: item 1
  console::MenuKeyChar last = 0;
  ASSERT_TRUE(ui::PickFromList(rig.windows, {}, ItemName, 3, Box({10, 5, 30, 20}, " List "), {13},
                               choice, last));
  EXPECT_EQ(choice, 1);
  // This is the frame at the wait for Enter. The box reaches down to row 20, but below the top
  // frame on row 5 three items take rows 6 to 8, so the bottom frame is on row 9 and row 10 stays
  // blank.
  const console::Screen& s = rig.backend.Frames().at(0);
  EXPECT_EQ(s.Chars(9, 10, 1), "\xD4") << "bottom frame right under item 3";
  EXPECT_EQ(s.Chars(10, 10, 1), " ");
}

TEST(PickFromList, RefusesWhatItCannotShow) {
  // No keys are scripted, because each call has to be turned down before the list waits for one.
  // The calls share this rig, so the two checks at the end cover all of them.
  Rig rig;
  std::uint16_t choice = 1;
  console::MenuKeyChar last = 0;
  const ui::PickListSettings settings;
  const std::size_t memory = rig.con.Memory().InUse();
  EXPECT_FALSE(ui::PickFromList(rig.windows, settings, ItemName, 0, Box({10, 5, 30, 11}), {13}, choice, last))
      << "no items";
  EXPECT_FALSE(ui::PickFromList(rig.windows, settings, nullptr, 5, Box({10, 5, 30, 11}), {13}, choice, last))
      << "no item text";
  ui::PickListSettings no_columns;
  no_columns.Columns = 0;
  EXPECT_FALSE(ui::PickFromList(rig.windows, no_columns, ItemName, 5, Box({10, 5, 30, 11}), {13}, choice, last))
      << "no columns";
  rig.con.Memory().FailFrom(2);  // the window record, not its buffers
  EXPECT_FALSE(ui::PickFromList(rig.windows, settings, ItemName, 5, Box({10, 5, 30, 11}), {13}, choice, last))
      << "no memory for the window";
  EXPECT_TRUE(rig.backend.Frames().empty()) << "no key was read";
  EXPECT_EQ(rig.con.Memory().InUse(), memory);
}

}  // namespace
