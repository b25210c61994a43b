// The regular and the extended listing: ten classes to a page, with the page actions
// of viewing, deleting and changing.
#include <cstdint>
#include <string>

#include "ops/ops.h"
#include "ui/format.h"
#include "ui/menu.h"

namespace ops {
namespace {

using Iter = classdb::ClassList::Records::iterator;

constexpr int kPerPage = 10;
const std::string kRule(80, '\xC4');

// The state of one listing run, handed to the page action.
struct Page {
  Iter cur;
  bool more = true;
  int shown = 0;
  int row = 3;
  std::uint32_t last_shown_index = 0;
};

enum class Layout { Regular, Extended };

void WriteHeadings(console::Console& con, Layout layout) {
  if (layout == Layout::Regular) {
    con.PutChars("Semester", 1, 1);
    con.PutChars("Section  Number", 1, 11);
    con.PutChars(" Class Name", 1, 29);
    con.PutChars("Grade  Cr.", 1, 70);
  } else {
    con.PutChars("Class Name", 1, 1);
    con.PutChars("Teacher's Name", 1, 42);
    con.PutChars("Section", 1, 67);
    con.PutChars("Num", 1, 77);
  }
  con.PutChars(kRule, 2, 1);
}

void WriteClassRow(console::Console& con, Layout layout, const classdb::ClassRecord& r, int row) {
  if (layout == Layout::Regular) {
    con.PutChars(r.Semester.str(), row, 1);
    con.PutChars(r.SectionName.str(), row, 13);
    con.PutChars(ui::FormatNumber("####.##", r.CourseNumber), row, 19);
    con.PutChars(r.CourseName.str(), row, 30);
    con.PutChars(r.Grade.str(), row, 73);
    con.PutChars(ui::NumberToText(r.Credits), row, 78);
  } else {
    con.PutChars(r.CourseName.str(), row, 1);
    con.PutChars(r.TeacherName.str(), row, 42);
    con.PutChars(r.SectionName.str(), row, 68);
    con.PutChars(ui::FormatNumber("####.##", r.CourseNumber), row, 74);
  }
}

// Clears the screen and draws the page that starts at page.cur; afterwards cur is the
// first class not shown, or the last class when all have been shown.
void DrawPage(Ops& ops, Layout layout, Page& page, Iter end) {
  console::Console& con = ops.console;
  con.ClearWindow();
  WriteHeadings(con, layout);
  page.shown = 0;
  page.row = 3;
  while (page.more && page.shown < kPerPage) {
    WriteClassRow(con, layout, *page.cur, page.row);
    ++page.shown;
    page.row += 2;
    page.last_shown_index = page.cur->ListIndex;
    if (std::next(page.cur) != end) {
      ++page.cur;
    } else {
      page.more = false;
    }
  }
}

// Reads the key at a page prompt into LastKey.
void PromptForKey(Ops& ops, std::string_view prompt) {
  ops.console.PutChars(prompt, 24, 1);
  ops.console.FlushKeys();
  ops.LastKey = ops.console.ReadKeyChar();
}

enum class After { Quit, NextPage, FirstPage };

// The teacher mode of the extended listing: asks for a class and edits its teacher;
// course number 0 pages forward. Any other outcome leaves the listing.
After TeacherPageAction(Ops& ops, const Page& page) {
  for (;;) {
    if (!JumpToField(ops, change::kTeacher, page.last_shown_index, page.shown)) ops.LastKey = 0;
    if (ops.LastKey != console::menukeys::kPageDown) return After::Quit;
    if (page.more) return After::NextPage;
    ops.console.Beep();
  }
}

void ClearQuestionRows(console::Console& con) {
  con.MoveCursorAbs(24, 1);
  con.ClearLineEnd();
  con.MoveCursorAbs(25, 1);
  con.ClearLineEnd();
}

// The change mode of the regular listing: the change menu under the page.
After ChangePageAction(Ops& ops, const Page& page) {
  console::Console& con = ops.console;
  for (;;) {
    ops.CurrentHelpTopic = help::kTopicChange;
    con.FlushKeys();
    // A menu system that has failed answers 0 without reading a key: go back to the
    // main menu rather than ask again for ever.
    if (ops.ChangeMenu == nullptr || ops.menus.MenuError) return After::Quit;
    std::int32_t item = ui::ChooseMenuItem(ops.menus, ops.ChangeMenu, ops.MenuLastKey, ui::MenuClock::Hidden);
    if (ops.menus.MenuError && item == 0) {
      ui::CloseMenu(ops.menus, ops.ChangeMenu, ui::Rewind::No);
      return After::Quit;
    }
    bool page_down = false;
    bool next_wanted = false;
    if (ops.MenuLastKey == console::menukeys::kEsc) item = change::kQuit;
    if (ops.MenuLastKey == console::menukeys::kPageDown) {
      page_down = true;
      if (page.more) {
        next_wanted = true;
      } else {
        con.Beep();
      }
    }
    ui::CloseMenu(ops.menus, ops.ChangeMenu, ui::Rewind::No);

    bool first_page = false;
    if (!page_down) {
      if (item == change::kQuit) return After::Quit;
      if (item == change::kTeacher) {
        ExtendedListing(ops, ListingMode::EditTeacher);
        first_page = true;
      } else if (item != 0) {
        first_page = !JumpToField(ops, item, page.last_shown_index, page.shown);
      }
    }
    ClearQuestionRows(con);
    if (next_wanted) return After::NextPage;
    if (first_page) return After::FirstPage;
  }
}

After RunPageAction(Ops& ops, Layout layout, ListingMode mode, const Page& page) {
  switch (mode) {
    case ListingMode::View:
      ops.CurrentHelpTopic = layout == Layout::Regular ? help::kTopicViewRegular : help::kTopicViewExtended;
      PromptForKey(ops, "Press Any Key to Continue....<Esc> to Quit");
      return ops.LastKey == console::menukeys::kEsc ? After::Quit : After::NextPage;
    case ListingMode::Delete:
      PromptForKey(ops, "Press Any Key to Continue Viewing or <D> to Delete or <Esc>");
      if (ops.LastKey == 'D' || ops.LastKey == 'd' || ops.LastKey == console::menukeys::kEsc) {
        return After::Quit;
      }
      return After::NextPage;
    case ListingMode::Change:
      return ChangePageAction(ops, page);
    case ListingMode::EditTeacher:
      return TeacherPageAction(ops, page);
  }
  return After::Quit;
}

void RunListing(Ops& ops, Layout layout, ListingMode mode) {
  ops.console.ClearWindow();
  if (ops.classes.IsEmptyDatabase()) return;
  Page page;
  page.cur = ops.classes.begin();
  for (;;) {
    DrawPage(ops, layout, page, ops.classes.end());
    switch (RunPageAction(ops, layout, mode, page)) {
      case After::Quit:
        return;
      case After::NextPage:
        if (!page.more) return;
        break;
      case After::FirstPage:
        page.cur = ops.classes.begin();
        page.more = true;
        break;
    }
  }
}

}  // namespace

void RegularListing(Ops& ops, ListingMode mode) {
  if (mode == ListingMode::EditTeacher) mode = ListingMode::View;
  RunListing(ops, Layout::Regular, mode);
}

void ExtendedListing(Ops& ops, ListingMode mode) {
  if (mode != ListingMode::EditTeacher) mode = ListingMode::View;
  RunListing(ops, Layout::Extended, mode);
}

}  // namespace ops
