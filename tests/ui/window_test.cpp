// The window manager: what showing and hiding draw and put back, the stack, and the
// refusals that change nothing.
#include "ui/window.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "console/console.h"
#include "console/headless.h"

namespace {

using console::Rect;

// The order is top left, bottom left, top right, bottom right, horizontal, vertical: the corners
// go down the left side first, then down the right.
constexpr console::FrameChars kSingleLine{0xDA, 0xC0, 0xBF, 0xD9, 0xC4, 0xB3};

class WindowTest : public ::testing::Test {
 protected:
  using Window = ui::Window;

  WindowTest() {
    // A busy background so that every restored cell is checked for what it was.
    for (int row = 1; row <= console::kRows; ++row) {
      std::string line;
      for (int col = 1; col <= console::kColumns; ++col)
        line += static_cast<char>('a' + (row + col) % 26);
      // A cell's letter differs from those beside, above and below it, so content put back one row
      // or column off is noticed. A diagonal shift can give the same letter, but then the row's
      // attribute differs. The attributes run from 10h to 16h, clear of the 70h, 74h and 7Fh that
      // Build gives its windows.
      con.PutText(line, row, 1, static_cast<std::uint8_t>(0x10 + row % 7));
    }
    // This is the console state that hiding the last window has to bring back. The cursor calls
    // take the row first, so the cursor stands at row 9, column 7, inside the active window.
    con.SetActiveWindow(3, 2, 60, 20);
    con.MoveCursorAbs(9, 7);
    con.SetCursorLines(2, 7);
    con.SetTextAttr(0x1E);
    con.SetFrameChars(kSingleLine);
  }

  // The EXPECT lets a test run on after a failed build, so the test itself has to stop, through an
  // ASSERT on the handle or on ShowWindow, before it dereferences the window. Window, frame and
  // header get three different attributes so that a check can tell which part drew a cell.
  ui::OwnedWindow Build(const Rect& outer, ui::WindowOptions options,
                        std::string_view header = "Help") {
    ui::OwnedWindow w = ui::BuildWindow(windows, outer, options, 0x70, 0x74, 0x7F, header);
    EXPECT_TRUE(w);
    return w;
  }

  // The members are held by value, so a snapshot keeps its contents while the console goes on
  // changing. Memory in use is no part of it and is compared separately.
  struct Snapshot {
    console::Screen screen;
    ui::ScreenState state;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  Snapshot Take() const { return {con.GetScreen(), ui::TakeScreenState(con)}; }

  // The order matters: con is built on backend and windows on con. Windows owned by a test body go
  // before these members do, so their owners can still hide and free them.
  console::HeadlessBackend backend;
  console::Console con{backend};
  ui::Windows windows{con};
};

TEST_F(WindowTest, ShownOverContentAndHiddenPutsEverythingBack) {
  const Snapshot before = Take();
  const std::size_t inUse = con.Memory().InUse();
  ui::OwnedWindow w = Build({10, 5, 29, 12}, {.framed = true, .clear_on_show = true});
  ASSERT_TRUE(w);
  // The frame takes one cell on each side, so columns 10 to 29 and rows 5 to 12 leave 11 to 28 and
  // 6 to 11.
  EXPECT_EQ(w->InnerRect, (Rect{11, 6, 28, 11}));
  EXPECT_EQ(con.GetScreen(), before.screen) << "building draws nothing";

  ASSERT_TRUE(ui::ShowWindow(windows, w.get()));
  EXPECT_EQ(windows.TopWindow(), w.get());
  const console::Screen& s = con.GetScreen();
  // Frame in the frame characters current at build time, header centred on the top edge.
  EXPECT_EQ(s.Chars(5, 10, 1), "\xDA");
  EXPECT_EQ(s.Chars(12, 10, 1), "\xC0");
  EXPECT_EQ(s.Chars(5, 29, 1), "\xBF");
  EXPECT_EQ(s.Chars(12, 29, 1), "\xD9");
  EXPECT_EQ(s.Chars(8, 10, 1), "\xB3");
  EXPECT_EQ(s.Attr(8, 29), 0x74);
  // The box is 20 columns wide and the header 4, so the header starts at 10 + (20 - 4) / 2 = 18.
  EXPECT_EQ(s.Text(5, 18, 4), "Help");
  EXPECT_EQ(s.Attr(5, 18), 0x7F);
  EXPECT_EQ(s.Text(6, 11, 18), std::string(18, ' '));
  EXPECT_EQ(s.Attr(11, 28), 0x70);
  EXPECT_EQ(s.Chars(6, 30, 1), before.screen.Chars(6, 30, 1)) << "nothing outside the box";
  // The console now works inside the window.
  EXPECT_EQ(con.ActiveWindow(), (Rect{11, 6, 28, 11}));
  EXPECT_EQ(con.TextAttr(), 0x70);
  EXPECT_EQ(con.CursorColumn(), 11);
  EXPECT_EQ(con.CursorRow(), 6);
  // The start line is still the one the fixture set: showing a window moves the cursor but leaves
  // its shape alone.
  EXPECT_EQ(con.CursorStartLine(), 2);

  // The window's user draws, moves the cursor and changes the console's state.
  con.PutTextInWindow("text", 2, 2, 0x70);
  // These calls leave the console unlike both the fixture's state and the one ShowWindow set up,
  // so hiding can only pass by restoring what was saved.
  con.MoveCursorAbs(9, 15);
  con.HideCursor();
  con.SetTextAttr(0x4F);
  con.SetFrameChars(console::kDefaultFrame);

  EXPECT_EQ(ui::HideTopWindow(windows), w.get());
  EXPECT_EQ(windows.TopWindow(), nullptr);
  // Hiding takes the window off the stack but does not free it, so w may still be read here. Its
  // memory goes back with FreeWindow.
  EXPECT_FALSE(w->Shown);
  EXPECT_TRUE(Take() == before);
  ui::FreeWindow(w);
  EXPECT_EQ(con.Memory().InUse(), inUse);
}

TEST_F(WindowTest, StackedWindowsAreHiddenNewestFirst) {
  const Snapshot before = Take();
  ui::OwnedWindow a = Build({5, 3, 40, 15}, {.framed = true, .clear_on_show = true});
  // The boxes overlap in columns 20 to 40 and rows 10 to 15, so hiding b has to bring back part of
  // a, and the console state a had, rather than the background.
  ui::OwnedWindow b = Build({20, 10, 60, 20}, {.framed = false, .clear_on_show = true}, "");
  ASSERT_TRUE(ui::ShowWindow(windows, a.get()));
  const Snapshot withA = Take();
  ASSERT_TRUE(ui::ShowWindow(windows, b.get()));
  EXPECT_EQ(windows.WindowStack.size(), 2u);
  EXPECT_EQ(con.GetFrameChars(), (console::FrameChars{' ', ' ', ' ', ' ', ' ', ' '}))
      << "an unframed window has blank frame characters";

  EXPECT_EQ(ui::HideTopWindow(windows), b.get());
  EXPECT_TRUE(Take() == withA);
  EXPECT_EQ(windows.TopWindow(), a.get());
  EXPECT_EQ(ui::HideTopWindow(windows), a.get());
  EXPECT_TRUE(Take() == before);
  ui::FreeWindow(a);
  ui::FreeWindow(b);
  EXPECT_EQ(con.Memory().InUse(), 0u);
}

// Second show: a KeepContents window comes back exactly as it was left; the cursor
// starts at the top left only with ClearOnShow.
TEST_F(WindowTest, ShownAgain) {
  struct Case {
    const char* name;
    bool clearOnShow;
    bool keepContents;
    bool textKept;
    // The test leaves the cursor at column 14, row 8, while the interior starts at column 11, row
    // 6. Clearing decides the cursor and keeping decides the text, independently, so a window with
    // both options shows its old text with the cursor back at the top left.
    int cursorCol, cursorRow;
  };
  const Case cases[] = {
      {"keep, no clear", false, true, true, 14, 8},
      {"keep, clear", true, true, true, 11, 6},
      {"no keep, clear", true, false, false, 11, 6},
      {"no keep, no clear", false, false, false, 14, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::OwnedWindow w =
        Build({10, 5, 29, 12}, {.framed = true, .clear_on_show = c.clearOnShow, .keep_contents = c.keepContents});
    ASSERT_TRUE(ui::ShowWindow(windows, w.get()));
    // Without ClearOnShow the interior still holds the background letters, so it is blanked here
    // and the cases start from the same contents.
    if (!c.clearOnShow) con.ClearWindow();
    // Positions here count from the window's interior: 1, 1 is row 6, column 11 of the screen, the
    // very cells that "zzzz" overwrites once the window is hidden.
    con.PutTextInWindow("kept", 1, 1, 0x71);
    con.MoveCursorAbs(8, 14);
    ui::HideTopWindow(windows);

    con.PutText("zzzz", 6, 11, 0x02);  // the screen under the window changes meanwhile
    const console::Screen under = con.GetScreen();
    ASSERT_TRUE(ui::ShowWindow(windows, w.get()));
    const console::Screen& s = con.GetScreen();
    if (c.textKept) {
      EXPECT_EQ(s.Text(6, 11, 4), "kept");
      EXPECT_EQ(s.Attr(6, 11), 0x71);
    } else if (c.clearOnShow) {
      EXPECT_EQ(s.Text(6, 11, 4), "    ");
    } else {
      EXPECT_EQ(s.Text(6, 11, 4), "zzzz") << "redrawn afresh: frame only";
    }
    EXPECT_EQ(s.Text(5, 18, 4), "Help");
    EXPECT_EQ(con.CursorColumn(), c.cursorCol);
    EXPECT_EQ(con.CursorRow(), c.cursorRow);
    ui::HideTopWindow(windows);
    // The covered cells have to be saved again at the second show. Cells kept from the first one
    // would bring back the background without "zzzz".
    EXPECT_EQ(con.GetScreen(), under);
    ui::FreeWindow(w);
  }
  EXPECT_EQ(con.Memory().InUse(), 0u);
}

TEST_F(WindowTest, SmallBoxesAreNeverFramed) {
  struct Case {
    const char* name;
    int left, top, right, bottom;
  };
  const Case cases[] = {
      {"2 columns", 10, 5, 11, 15},
      {"2 rows", 10, 5, 30, 6},
      {"1 cell", 10, 5, 10, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const console::Screen before = con.GetScreen();
    // Clearing is left off so that showing the window should draw nothing at all, which lets the
    // whole screen be compared. A frame on columns 10 and 11 would leave an interior from 11 to
    // 10, so the request for one is dropped.
    ui::OwnedWindow w = Build({c.left, c.top, c.right, c.bottom}, {.framed = true});
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->Framed);
    EXPECT_EQ(w->InnerRect, w->OuterRect);
    // Build passes 74h for the frame and 70h for the window, so equal values mean that the frame's
    // attribute was replaced.
    EXPECT_EQ(w->FrameAttr, w->WindowAttr);
    ASSERT_TRUE(ui::ShowWindow(windows, w.get()));
    EXPECT_EQ(con.GetScreen(), before) << "no frame and no header drawn";
    EXPECT_EQ(con.ActiveWindow(), (Rect{c.left, c.top, c.right, c.bottom}));
    ui::HideTopWindow(windows);
    ui::FreeWindow(w);
  }
}

TEST_F(WindowTest, RefusedRequestsChangeNothing) {
  ui::OwnedWindow w = Build({10, 5, 29, 12}, {.framed = true, .clear_on_show = true});
  ASSERT_TRUE(ui::ShowWindow(windows, w.get()));
  const Snapshot shown = Take();
  const std::size_t inUse = con.Memory().InUse();
  EXPECT_FALSE(ui::ShowWindow(windows, w.get())) << "already shown";
  EXPECT_FALSE(ui::ShowWindow(windows, nullptr));
  ui::FreeWindow(w);  // refused while shown: the stack still holds it
  // FreeWindow empties the handle when it succeeds, so a handle that is still set shows the
  // refusal. After the hide below, the same call goes through and leaves w empty.
  EXPECT_TRUE(w);
  EXPECT_EQ(windows.WindowStack.size(), 1u);
  EXPECT_TRUE(Take() == shown);
  EXPECT_EQ(con.Memory().InUse(), inUse);

  EXPECT_EQ(ui::HideTopWindow(windows), w.get());
  const Snapshot hidden = Take();
  EXPECT_EQ(ui::HideTopWindow(windows), nullptr) << "none shown";
  EXPECT_TRUE(Take() == hidden);
  ui::FreeWindow(w);
  EXPECT_FALSE(w);
  ui::OwnedWindow none;
  ui::FreeWindow(none);
}

TEST_F(WindowTest, ImpossibleRectanglesAreRefused) {
  struct Case {
    const char* name;
    int left, top, right, bottom;
  };
  // Each rectangle breaks one rule and is otherwise good, so a refusal points to that rule.
  // Columns and rows count from 1.
  const Case cases[] = {
      {"left past right", 20, 5, 10, 12},
      {"top past bottom", 10, 12, 20, 5},
      {"past the last column", 70, 5, 81, 12},
      {"past the last row", 10, 20, 20, 26},
      {"column 0", 0, 5, 10, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // BuildWindow is called directly because Build would report the expected refusal as a failure.
    EXPECT_FALSE(ui::BuildWindow(windows, {c.left, c.top, c.right, c.bottom},
                                 {.framed = true, .clear_on_show = true, .keep_contents = true},
                                 0x70, 0x70, 0x70, "Header"));
    EXPECT_EQ(con.Memory().InUse(), 0u);
  }
}

// Each allocation of BuildWindow in turn fails: record, covered cells, content cells,
// header copy. Nothing stays allocated.
TEST_F(WindowTest, BuildWindowOutOfMemoryLeavesNothingAllocated) {
  constexpr ui::WindowOptions kKeepAll{.framed = true, .clear_on_show = true, .keep_contents = true};
  for (std::size_t nth = 1; nth <= 4; ++nth) {
    SCOPED_TRACE("request " + std::to_string(nth));
    // The count starts afresh with this call and the failure happens once, so it is set in each
    // pass and the build after the loop succeeds.
    con.Memory().FailRequest(nth);
    EXPECT_FALSE(ui::BuildWindow(windows, {10, 5, 29, 12}, kKeepAll, 0x70, 0x70, 0x70, "Header"));
    EXPECT_EQ(con.Memory().InUse(), 0u);
  }
  ui::OwnedWindow w = ui::BuildWindow(windows, {10, 5, 29, 12}, kKeepAll, 0x70, 0x70, 0x70, "Header");
  EXPECT_TRUE(w);
  // The covered cells and the kept contents each take the whole box, frame included: 20 * 8 cells
  // of 2 bytes, 320 bytes, twice. The header copy takes 7 bytes, one more than the letters of
  // "Header".
  EXPECT_EQ(con.Memory().InUse(), sizeof(ui::Window) + 2u * 20 * 8 * 2 + 7);
  ui::FreeWindow(w);
  EXPECT_EQ(con.Memory().InUse(), 0u);
}

TEST_F(WindowTest, ShowWithoutMemoryForTheStackNodeDoesNothing) {
  ui::OwnedWindow w = Build({10, 5, 29, 12}, {.framed = true, .clear_on_show = true});
  const Snapshot before = Take();
  // Set after Build, so that the request that fails is the one ShowWindow makes. The unchanged
  // snapshot then shows that nothing is drawn or switched before the stack node is there.
  con.Memory().FailRequest(1);
  EXPECT_FALSE(ui::ShowWindow(windows, w.get()));
  EXPECT_TRUE(Take() == before);
  EXPECT_FALSE(w->Shown);
  EXPECT_EQ(windows.TopWindow(), nullptr);
  EXPECT_TRUE(ui::ShowWindow(windows, w.get())) << "works once memory is back";
  ui::HideTopWindow(windows);
  ui::FreeWindow(w);
  EXPECT_EQ(con.Memory().InUse(), 0u);
}

// The owner frees its window when it goes, hiding it first when it is on top (a
// caller left early); a move hands the window on without freeing it.
TEST_F(WindowTest, OwnerHidesAndFreesItsWindowWhenItGoes) {
  const Snapshot before = Take();
  {
    ui::OwnedWindow w = Build({10, 5, 29, 12}, {.framed = true, .clear_on_show = true});
    ASSERT_TRUE(ui::ShowWindow(windows, w.get()));
    // The stack refers to the window itself and not to its owner, so moving the owner leaves the
    // stack entry valid.
    ui::OwnedWindow moved = std::move(w);
    EXPECT_FALSE(w);
    EXPECT_EQ(windows.TopWindow(), moved.get()) << "still shown after the move";
    ui::OwnedWindow other = Build({40, 5, 60, 12}, {.framed = true});
    other = std::move(moved);  // other's own window is freed, the shown one taken over
    EXPECT_EQ(windows.TopWindow(), other.get());
  }
  // These checks stand outside the block because the hiding and freeing happen as it ends. By then
  // other holds the shown window, and w and moved are empty and have nothing to free.
  EXPECT_TRUE(windows.WindowStack.empty());
  EXPECT_TRUE(Take() == before);
  EXPECT_EQ(con.Memory().InUse(), 0u);
}

}  // namespace
