// The Console's screen, window, cursor, key and sound operations on the headless back end.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/headless.h"

namespace console {
namespace {

using std::chrono::milliseconds;

// Checks a Console by what it leaves behind: screen cells, cursor, bytes in use, bells and the
// keys it hands out. The fixture pairs a HeadlessBackend with a Console for the screen, window and
// cursor tests, while the key and sound tests build their own pair, usually round a key script.
// Screen calls change the Console's own cells and cursor; a read, a wait or a pause presents them
// to the back end, whose script then supplies the keys and whose virtual clock moves without real
// delay. TypeAheadBackend replaces the script where the test must look into the key queue itself.
class ConsoleTest : public ::testing::Test {
 protected:
  // Every cell that is not a blank in 07h.
  int ChangedCells() const {
    // Compares whole cells, so a space written in another attribute counts as changed, but a space
    // written in 07h does not.
    int n = 0;
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c)
        if (!(con.GetScreen().At(r, c) == Cell{})) ++n;
    return n;
  }
  // Writes one full-width string a row from column 1, so nothing is clipped. It goes through
  // PutText, which leaves the cursor where it was; tests can refill the screen halfway without
  // losing a cursor position.
  void FillScreen(char ch, std::uint8_t attr) {
    for (int r = 1; r <= kRows; ++r) con.PutText(std::string(kColumns, ch), r, 1, attr);
  }
  // A reference to the live screen: later writes show through it. Copy it into a Screen to keep an
  // earlier state.
  const Screen& S() const { return con.GetScreen(); }

  // Must stay declared before con: members are built in this order, and con takes the back end in
  // its initialiser.
  HeadlessBackend backend;
  Console con{backend};
};

TEST_F(ConsoleTest, StartsLikeInitConsole) {
  EXPECT_EQ(con.TextAttr(), 0x07);
  EXPECT_EQ(con.ActiveWindow(), (Rect{1, 1, 80, 25}));
  EXPECT_EQ(con.Cursor(), (CursorState{1, 1, 6, 7}));
  EXPECT_TRUE(con.BreakStop());
  EXPECT_EQ(con.Mode(), VideoMode::Colour);
  // The mode comes from the back end's second argument; the first is the key script, empty here.
  EXPECT_EQ(HeadlessBackend({}, VideoMode::Mono).Mode(), VideoMode::Mono);
}

// Clipping works on each character's column. "ABCD" at column -1 would cover -1 to 2, so A and B
// are lost and C and D land in columns 1 and 2; "ABCDE" at 78 keeps three characters, for columns
// 78 to 80.
TEST_F(ConsoleTest, PutTextWritesAndClipsAtTheScreenEdges) {
  struct Case {
    const char* name;
    const char* text;
    int row, col;
    int check_col;        // where the expected run starts on that row
    const char* written;  // the run that must appear there
  };
  const Case cases[] = {
      {"inside", "Pelvar", 3, 10, 10, "Pelvar"},
      {"right edge clips, no wrap", "ABCDE", 4, 78, 78, "ABC"},
      {"left of the screen skipped", "ABCD", 5, -1, 1, "CD"},
      {"wholly left of the screen", "ABCD", 5, -3, 1, ""},
      {"wholly right of the screen", "ABCD", 5, 81, 1, ""},
      {"below the screen skipped", "ABCD", 26, 1, 1, ""},
      {"above the screen skipped", "ABCD", 0, 1, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Console for each case, so the count of changed cells starts from a blank screen.
    HeadlessBackend b;
    Console cn(b);
    cn.PutText(c.text, c.row, c.col, 0x1E);
    const std::string w = c.written;
    // Counting over the whole screen catches text that wrapped to the next row or spilled
    // elsewhere, which a look at the expected run alone would miss.
    int changed = 0;
    for (int r = 1; r <= kRows; ++r)
      for (int col = 1; col <= kColumns; ++col)
        if (!(cn.GetScreen().At(r, col) == Cell{})) ++changed;
    EXPECT_EQ(changed, static_cast<int>(w.size()));
    // An empty run has no cell to look at, and check_col is then a filler; the count of zero is
    // the whole check.
    if (!w.empty()) {
      EXPECT_EQ(cn.GetScreen().Chars(c.row, c.check_col, static_cast<int>(w.size())), w);
      EXPECT_EQ(cn.GetScreen().Attr(c.row, c.check_col), 0x1E);
    }
    EXPECT_EQ(cn.Cursor(), (CursorState{1, 1, 6, 7}));  // writes never move the cursor
  }
}

// The two attribute runs meet between columns 8 and 9, and the new text covers columns 7 to 12, so
// it crosses the border. Both colours must survive under it.
TEST_F(ConsoleTest, PutCharsKeepsTheAttributes) {
  con.PutText("....", 2, 5, 0x1A);
  con.PutText("....", 2, 9, 0x4F);
  con.PutChars("abcdef", 2, 7);
  EXPECT_EQ(S().Chars(2, 5, 8), "..abcdef");
  // The dump has two hex digits a cell, so column 5 starts at offset (5 - 1) * 2 = 8, and 16
  // digits cover the eight cells up to column 12.
  EXPECT_EQ(S().AttrDump(2).substr(8, 16), "1A1A1A1A4F4F4F4F");
}

// The window is 11 columns by 4 rows. Window column 5 is screen column 10 + 5 - 1 = 14, which
// leaves room for seven characters. Window column 0 is screen column 9, so "<" is cut and ">"
// falls on column 10.
TEST_F(ConsoleTest, PutTextInWindowIsRelativeAndClipsToTheWindow) {
  con.SetActiveWindow(10, 5, 20, 8);
  con.PutTextInWindow("Hello World!", 1, 5, 0x1E);  // columns 14..20 fit
  con.PutTextInWindow("xy", 0, 1, 0x1E);            // above the window
  con.PutTextInWindow("xy", 5, 1, 0x1E);            // below the window
  con.PutTextInWindow("<>", 4, 0, 0x1E);            // starts left of the window
  EXPECT_EQ(S().Chars(5, 14, 7), "Hello W");
  EXPECT_EQ(S().Chars(8, 10, 1), ">");
  // Seven cells of "Hello W" and the one ">". The space counts too, because its attribute is 1Eh.
  EXPECT_EQ(ChangedCells(), 8);
}

// On a mono screen the blink bit is dropped first: 9Ah is treated as 1Ah. Backgrounds 0 and 1 then
// keep a normal display, where the foreground's intensity bit picks 0Fh over 07h, with 0 and 1 on
// black left as they are. The backgrounds 3, 4 and 7 tried here turn into reverse video, 70h,
// whatever the foreground.
TEST(MapAttr, MonochromeFoldsEachNibble) {
  struct Case {
    const char* name;
    std::uint8_t attr, mono;
  };
  const Case cases[] = {
      {"grey on black stays", 0x07, 0x07},   {"black on black stays", 0x00, 0x00},
      {"blue fg stays underline", 0x01, 0x01}, {"yellow on blue -> bright", 0x1E, 0x0F},
      {"grey on blue -> normal", 0x17, 0x07}, {"green on black -> normal", 0x02, 0x07},
      {"light blue is intense", 0x09, 0x0F},  {"blink dropped", 0x8F, 0x0F},
      {"blink on blue dropped", 0x9A, 0x0F},  {"on grey -> reverse", 0x71, 0x70},
      {"on red -> reverse", 0x4F, 0x70},      {"on cyan blinking -> reverse", 0xB0, 0x70},
  };
  HeadlessBackend colour_backend;
  Console colour(colour_backend);
  HeadlessBackend mono_backend({}, VideoMode::Mono);
  Console mono(mono_backend);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In colour the attribute passes through whole, blink bit included.
    EXPECT_EQ(colour.MapAttr(c.attr), c.attr);
    EXPECT_EQ(mono.MapAttr(c.attr), c.mono);
  }
  // The same attribute goes in by both routes: the window write maps 4Eh to 70h for the mono card,
  // so callers of PutText must map for themselves.
  mono.PutTextInWindow("x", 1, 1, 0x4E);
  mono.PutText("y", 1, 2, 0x4E);  // plain writes are not mapped
  EXPECT_EQ(mono.GetScreen().Attr(1, 1), 0x70);
  EXPECT_EQ(mono.GetScreen().Attr(1, 2), 0x4E);
}

TEST_F(ConsoleTest, DrawFrameCentresTheHeaderAndCutsIt) {
  // header_col and header_len mark the columns that must carry the header's attribute; the empty
  // header's zeros match no column.
  struct Case {
    const char* name;
    const char* header;
    const char* top;     // columns 10..20
    int header_col, header_len;
  };
  // Inner width 9: the header starts at 11 + (9 - length) / 2.
  const Case cases[] = {
      {"odd", "ABC", "╒═══ABC═══╕", 14, 3},
      {"even", "ABCD", "╒══ABCD═══╕", 13, 4},
      {"exactly inner", "123456789", "╒123456789╕", 11, 9},
      {"too long", "ABCDEFGHIJKL", "╒ABCDEFGHI╕", 11, 9},
      {"empty", "", "╒═════════╕", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Left, top, right, bottom, then the frame's attribute and the header's. For "ABCD" the start
    // is 11 + (9 - 4) / 2 = 13: the division drops the half, so the odd column of filler goes to
    // the right.
    con.DrawFrame(10, 3, 20, 6, 0x1B, 0x1E, c.header);
    // Text gives the frame cells as the glyphs of the literals, so the 11 counts screen cells, not
    // bytes of the expected string.
    EXPECT_EQ(S().Text(3, 10, 11), c.top);
    for (int col = 10; col <= 20; ++col) {
      // The attribute must change exactly at the header's ends, even when the header fills the
      // whole inner width; the corners keep the frame's colour.
      const bool in_header = col >= c.header_col && col < c.header_col + c.header_len;
      EXPECT_EQ(S().Attr(3, col), in_header ? 0x1E : 0x1B) << "column " << col;
    }
  }
  EXPECT_EQ(S().Text(4, 10, 11), "│         │");  // the inside is left alone
  EXPECT_EQ(S().Text(6, 10, 11), "╘═════════╛");
  EXPECT_EQ(S().Attr(6, 20), 0x1B);

  // The order is top left, bottom left, top right, bottom right, then the horizontal and the
  // vertical line. Swapping the middle two would put the corners in the wrong places below.
  con.SetFrameChars({0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA});
  EXPECT_EQ(con.GetFrameChars()[0], 0xC9);
  con.DrawFrame(1, 20, 4, 22, 0x07, 0x07, "");
  EXPECT_EQ(S().Text(20, 1, 4) + S().Text(21, 1, 4) + S().Text(22, 1, 4), "╔══╗║  ║╚══╝");
}

// Counted saves charge the gate and the matching restore gives the charge back and empties the
// buffer. Uncounted ones leave both alone, so one buffer can be restored again. A save and its
// restore must therefore use the same Gate.
TEST_F(ConsoleTest, SaveAndRestoreRectRoundTripThroughTheMemoryGate) {
  con.PutText("0123456789", 10, 1, 0x1E);
  con.PutText("abcdefghij", 11, 1, 0x2F);
  CellBuffer buffer;
  // Left, top, right, bottom, all inclusive: columns 3 to 7 on rows 10 and 11 make 5 x 2 = 10
  // cells, charged as 20 bytes.
  ASSERT_TRUE(con.SaveRect(3, 10, 7, 11, console::Console::Gate::Counted, buffer));
  EXPECT_EQ(buffer.size(), 10u);
  EXPECT_EQ(con.Memory().InUse(), 20u);  // rows x columns x 2
  FillScreen('#', 0x70);
  con.RestoreRect(3, 10, 7, 11, console::Console::Gate::Counted, buffer);
  // Only columns 3 to 7 come back; column 3 held "2", and the fill stays on both sides.
  EXPECT_EQ(S().Chars(10, 1, 10), "##23456###");
  EXPECT_EQ(S().Chars(11, 1, 10), "##cdefg###");
  EXPECT_EQ(S().Attr(11, 3), 0x2F);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(con.Memory().InUse(), 0u);
  // Releasing an empty buffer gives nothing back twice.
  con.Memory().TryAllocate(5);
  // The rectangle would stand for 20 bytes, but the empty buffer holds nothing to release. The
  // five bytes taken just before must stay counted.
  con.RestoreRect(3, 10, 7, 11, console::Console::Gate::Counted, buffer);
  EXPECT_EQ(con.Memory().InUse(), 5u);

  // Without allocate/release nothing is counted and the buffer is kept.
  ASSERT_TRUE(con.SaveRect(1, 10, 80, 11, console::Console::Gate::Uncounted, buffer));
  EXPECT_EQ(buffer.size(), 160u);
  // A copy on purpose: S() is a reference, and the fill on the next line would change it too.
  const Screen saved = S();
  FillScreen('#', 0x70);
  con.RestoreRect(1, 10, 80, 11, console::Console::Gate::Uncounted, buffer);
  EXPECT_EQ(S().Row(10), saved.Row(10));
  EXPECT_EQ(S().AttrDump(11), saved.AttrDump(11));
  // The row under the rectangle keeps the fill, so the restore stopped at row 11.
  EXPECT_EQ(S().Chars(12, 1, 1), "#");
  EXPECT_EQ(buffer.size(), 160u);
  EXPECT_EQ(con.Memory().InUse(), 5u);
}

// A refused save must change neither the buffer nor the bytes in use. The rectangle is checked
// before the gate is asked, which is why the two bad rectangles show no request, while a request
// the gate turns down is still counted.
TEST_F(ConsoleTest, SaveRectRefusals) {
  struct Case {
    const char* name;
    // Sets up the gate before the save. The limit of 19 is one byte short of the 20 that the 5 x 2
    // cells need.
    void (*arrange)(AllocationGate&);
    Rect rect;
    std::size_t requests;  // requests the gate should have seen
  };
  const Case cases[] = {
      {"limit too small", [](AllocationGate& g) { g.SetLimit(19); }, {3, 10, 7, 11}, 1},
      {"request fails", [](AllocationGate& g) { g.FailRequest(1); }, {3, 10, 7, 11}, 1},
      {"right of the screen", [](AllocationGate&) {}, {70, 1, 81, 2}, 0},
      {"left past right", [](AllocationGate&) {}, {8, 1, 7, 2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend b;
    Console cn(b);
    c.arrange(cn.Memory());
    // One cell to begin with, so that a refused save which cleared or filled the buffer would be
    // noticed.
    CellBuffer buffer{Cell{'k', 0x07}};
    EXPECT_FALSE(cn.SaveRect(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, console::Console::Gate::Counted, buffer));
    EXPECT_EQ(buffer.size(), 1u);  // untouched
    EXPECT_EQ(cn.Memory().InUse(), 0u);
    EXPECT_EQ(cn.Memory().Requests(), c.requests);
  }
}

TEST_F(ConsoleTest, ActiveWindowClearsAndIgnoresImpossibleRectangles) {
  FillScreen('x', 0x07);
  con.SetTextAttr(0x07);
  con.SetBackground(1);
  EXPECT_EQ(con.TextAttr(), 0x17);
  // Only the background's three bits are replaced: 9 is cut to 1, the foreground Eh stays, and the
  // blink bit of CEh goes, which gives 1Eh.
  con.SetTextAttr(0xCE);
  con.SetBackground(9);  // only 0-7 counts; blink goes
  EXPECT_EQ(con.TextAttr(), 0x1E);

  // An accepted window also moves the cursor to its top left corner. The refused ones further down
  // rely on this to be told apart.
  con.SetActiveWindow(5, 3, 15, 6);
  EXPECT_EQ(con.Cursor().col, 5);
  EXPECT_EQ(con.Cursor().row, 3);
  // ClearWindow has to bring the cursor home from wherever it stands, here sent to row 20, column
  // 40.
  con.MoveCursorAbs(20, 40);
  con.ClearWindow();
  EXPECT_EQ(con.Cursor().col, 5);
  EXPECT_EQ(con.Cursor().row, 3);
  // Looks one row above and below the window and one column to each side, so a clear that goes too
  // far by one shows. Cleared cells take the current text attribute, 1Eh.
  for (int r = 2; r <= 7; ++r) {
    SCOPED_TRACE(r);
    const bool inside = r >= 3 && r <= 6;
    EXPECT_EQ(S().Chars(r, 4, 13), inside ? "x           x" : "xxxxxxxxxxxxx");
    EXPECT_EQ(S().Attr(r, 5), inside ? 0x1E : 0x07);
  }

  FillScreen('x', 0x07);
  con.MoveCursor(2, 3);  // absolute column 7, row 4
  con.SetTextAttr(0x4F);
  // Clears from the cursor to the window's right edge, not the screen's: columns 7 to 15 become
  // nine blanks and columns 16 and 17 keep their "x".
  con.ClearLineEnd();
  EXPECT_EQ(S().Chars(4, 1, 17), "xxxxxx         xx");
  EXPECT_EQ(S().Attr(4, 15), 0x4F);
  EXPECT_EQ(S().Chars(5, 7, 9), "xxxxxxxxx");

  struct Bad {
    const char* name;
    int left, top, right, bottom;
  };
  const Bad bad[] = {
      {"left > right", 10, 3, 9, 6}, {"top > bottom", 5, 7, 15, 6}, {"right off screen", 5, 3, 81, 6},
      {"bottom off screen", 5, 3, 15, 26}, {"left of screen", 0, 3, 15, 6},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    // Had the window been taken, the cursor would have jumped to its corner; column 7 shows that
    // the call changed nothing.
    con.SetActiveWindow(b.left, b.top, b.right, b.bottom);
    EXPECT_EQ(con.ActiveWindow(), (Rect{5, 3, 15, 6}));
    EXPECT_EQ(con.Cursor().col, 7);
  }
  con.SetActiveWindowRect(Rect{1, 1, 80, 25});
  EXPECT_EQ(con.Cursor().col, 7);  // the rectangle alone does not move the cursor
}

TEST_F(ConsoleTest, CursorShapesPositionsAndWords) {
  struct Case {
    const char* name;
    // A pointer to one of the Console's cursor calls, so one loop can run them all.
    void (Console::*set)();
    std::uint8_t start, end;
    CursorState::Shape shape;
  };
  // The shape is read back from the scan lines alone. A start line of 20h hides the cursor,
  // whatever the end line.
  const Case cases[] = {
      {"underline", &Console::ShowCursor, 6, 7, CursorState::Shape::Underline},
      {"half block", &Console::HalfBlockCursor, 4, 7, CursorState::Shape::HalfBlock},
      {"full block", &Console::FullBlockCursor, 0, 7, CursorState::Shape::FullBlock},
      {"hidden", &Console::HideCursor, 0x20, 0, CursorState::Shape::Hidden},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (con.*c.set)();
    EXPECT_EQ(con.CursorStartLine(), c.start);
    EXPECT_EQ(con.CursorEndLine(), c.end);
    EXPECT_EQ(con.Cursor().GetShape(), c.shape);
  }
  // Monochrome cards use a 14-line cell.
  EXPECT_EQ((CursorState{1, 1, 12, 13}).GetShape(), CursorState::Shape::Underline);
  EXPECT_EQ((CursorState{1, 1, 7, 13}).GetShape(), CursorState::Shape::HalfBlock);
  EXPECT_EQ((CursorState{1, 1, 0, 13}).GetShape(), CursorState::Shape::FullBlock);
  // A start line below the end line leaves nothing to draw, so this counts as hidden too.
  EXPECT_EQ((CursorState{1, 1, 7, 6}).GetShape(), CursorState::Shape::Hidden);

  con.MoveCursorAbs(5, 12);
  con.SetCursorLines(6, 7);
  std::uint16_t pos = 0, shape = 0;
  con.GetCursor(pos, shape);
  // Row in the high byte and column in the low: 5 and 12 give 050Ch. The shape word holds start
  // and end line in the same way.
  EXPECT_EQ(pos, 0x050C);
  EXPECT_EQ(shape, 0x0607);
  con.SetCursor(0x1950, 0x2000);  // row 25, column 80, hidden
  EXPECT_EQ(con.CursorRow(), 25);
  EXPECT_EQ(con.CursorColumn(), 80);
  EXPECT_FALSE(con.Cursor().Visible());
  // Position and shape are judged apart: 1Ah is row 26, off the screen, yet the start line still
  // becomes 0.
  con.SetCursor(0x1A01, 0x0007);  // row 26: position not taken, shape is
  EXPECT_EQ(con.CursorRow(), 25);
  EXPECT_EQ(con.CursorStartLine(), 0);

  con.SetActiveWindow(10, 5, 20, 8);
  // Window row 4, column 11 is the last cell inside: 5 + 4 - 1 = 8 and 10 + 11 - 1 = 20.
  con.MoveCursor(4, 11);
  EXPECT_EQ(con.CursorColumn(), 20);
  EXPECT_EQ(con.CursorRow(), 8);
  // The pairs are column first, the reverse of MoveCursor's arguments. They step one past the
  // width of 11, one past the height of 4, and to zero each way.
  for (auto [col, row] : {std::pair{12, 1}, std::pair{1, 5}, std::pair{0, 1}, std::pair{1, 0}}) {
    con.MoveCursor(row, col);  // outside the window: ignored
    EXPECT_EQ(con.CursorColumn(), 20);
    EXPECT_EQ(con.CursorRow(), 8);
  }
  con.MoveCursorAbs(1, 81);
  EXPECT_EQ(con.CursorColumn(), 20);
}

TEST(ConsoleKeys, ReadKeyCharSplitsExtendedKeysAndMapsKeyWordZeroToThree) {
  // Key word 0 stands in the script as a KeyCode, since text cannot easily carry it; ReadKeyChar
  // turns it into 3 so that it is not taken for the 0 that announces a scan code.
  HeadlessBackend backend(KeyScript{keys::kF1, "a", KeyCode{0}, keys::kEnter});
  Console con(backend);
  EXPECT_EQ(con.ReadKeyChar(), 0);
  EXPECT_TRUE(con.KeyWaiting());  // the pending scan code counts
  KeyCode peeked;
  // Looking at the pending scan code must not use it up: the next read still returns 3Bh.
  EXPECT_TRUE(con.PeekKeyCode(peeked));
  EXPECT_EQ(con.ReadKeyChar(), 0x3B);
  EXPECT_EQ(con.ReadKeyChar(), 'a');
  EXPECT_EQ(con.ReadKeyChar(), 3);
  EXPECT_EQ(con.ReadKeyChar(), 13);
}

// A back end whose keys are already typed ahead, as a terminal's are.
class TypeAheadBackend final : public ConsoleBackend {
 public:
  void Present(const Screen&, const CursorState&) override { ++presents; }
  std::optional<KeyCode> WaitKey(std::optional<milliseconds>) override {
    ++waits;
    // An empty queue answers at once, whatever the timeout, where HeadlessBackend would throw.
    // FlushKeys can thus drain it to the end.
    if (keys.empty()) return std::nullopt;
    const KeyCode k = keys.front();
    keys.pop_front();
    return k;
  }
  void Bell() override {}
  void Sleep(milliseconds) override {}
  VideoMode Mode() const override { return VideoMode::Colour; }
  dos::Clock& Clock() override { return clock; }

  // The next key is at the front. Tests fill it directly, also while a Console is using the back
  // end.
  std::deque<KeyCode> keys;
  int waits = 0;
  int presents = 0;
  VirtualClock clock;
};

TEST(ConsoleKeys, PeekKeepsTheKeyAndFlushDrainsTheBackend) {
  TypeAheadBackend backend;
  backend.keys = {CharKey('a'), CharKey('b'), keys::kF2, CharKey('c')};
  Console con(backend);
  KeyCode k;
  // This look already moves "a" from the back end into the Console, so the peeks and the first
  // read must all find it there.
  EXPECT_TRUE(con.KeyWaiting());
  ASSERT_TRUE(con.PeekKeyCode(k));
  EXPECT_EQ(k, CharKey('a'));
  ASSERT_TRUE(con.PeekKeyCode(k));
  EXPECT_EQ(k, CharKey('a'));
  EXPECT_EQ(con.ReadKeyCode(), CharKey('a'));  // the queued key, not a fresh one
  EXPECT_EQ(con.ReadKeyCode(), CharKey('b'));
  EXPECT_EQ(con.ReadKeyChar(), 0);  // F2: scan code now pending
  EXPECT_TRUE(con.PeekKeyCode(k));
  // The scan code is seen as it will be read, in the low byte, and not as the whole word of F2.
  EXPECT_EQ(k, KeyCode{0x3C});
  con.FlushKeys();  // drops the pending scan code and 'c'
  EXPECT_FALSE(con.KeyWaiting());
  EXPECT_FALSE(con.PeekKeyCode(k));
  EXPECT_TRUE(backend.keys.empty());
  // Typed after the flush: a scan code left behind would be returned here in place of "d".
  backend.keys = {CharKey('d')};
  EXPECT_EQ(con.ReadKeyChar(), 'd');
}

TEST(ConsoleKeys, TheKeyboardServiceSeesReadsButNotPeeks) {
  HeadlessBackend backend(KeyScript{"abc", keys::kF1, "d"});
  Console con(backend);
  int calls = 0;
  KeyboardService previous;
  // The hook holds previous by reference, because it is only assigned when this call returns.
  // Copying it would capture an empty service.
  previous = con.ReplaceKeyboardService([&] {
    ++calls;
    const KeyCode k = previous();
    return k == keys::kF1 ? CharKey('!') : k;  // a hook may answer for the key
  });
  EXPECT_EQ(con.ReadKeyCode(), CharKey('a'));
  EXPECT_EQ(con.ReadKeyChar(), 'b');
  // Fetches "c" from the back end without calling the service, so the count stays at 2 until the
  // key is really read.
  ASSERT_TRUE(con.WaitForKey(milliseconds{10}));
  KeyCode k;
  EXPECT_TRUE(con.KeyWaiting());
  EXPECT_TRUE(con.PeekKeyCode(k));
  EXPECT_EQ(calls, 2);
  // The service runs now, for a key already waiting. The F1 after it becomes "!" before
  // ReadKeyChar could split it into 0 and a scan code.
  EXPECT_EQ(con.ReadKeyChar(), 'c');
  EXPECT_EQ(con.ReadKeyChar(), '!');
  EXPECT_EQ(calls, 4);
  // Putting the old service back returns the hook, which is no longer called: "d" leaves the count
  // at 4.
  KeyboardService hook = con.ReplaceKeyboardService(previous);
  EXPECT_TRUE(static_cast<bool>(hook));
  EXPECT_EQ(con.ReadKeyChar(), 'd');
  EXPECT_EQ(calls, 4);
}

TEST(ConsoleKeys, ReadsPresentTheScreenFirst) {
  HeadlessBackend backend(KeyScript{"x"});
  Console con(backend);
  con.PutText("Press a key", 12, 30, 0x1E);
  con.MoveCursorAbs(12, 41);
  con.ReadKeyCode();
  // The key was ready at once, yet the text and the cursor had to reach the back end before it was
  // handed over.
  EXPECT_EQ(backend.Snapshot(), con.GetScreen());
  EXPECT_EQ(backend.SnapshotCursor(), con.Cursor());
}

TEST(ConsoleKeys, WaitForKeyRunsIdleStepsAgainstTheTimeout) {
  struct Wait {
    std::optional<milliseconds> timeout;
    bool key;
    // The clock's total since the start of the case, not the length of this wait.
    milliseconds clock_after;
  };
  struct Case {
    const char* name;
    KeyScript script;
    std::vector<Wait> waits;
  };
  // In the first case, 500 ms of idle use up two waits of 200 ms, and the third finds the key
  // after the last 100 ms. An idle that ends exactly with the timeout still reports no key; the
  // next wait then gets it without moving the clock.
  const std::vector<Case> cases = {
      {"idle longer than timeouts", KeyScript{Idle{milliseconds{500}}, "x"},
       {{milliseconds{200}, false, milliseconds{200}},
        {milliseconds{200}, false, milliseconds{400}},
        {milliseconds{200}, true, milliseconds{500}}}},
      {"idle ends with the timeout", KeyScript{Idle{milliseconds{300}}, "x"},
       {{milliseconds{300}, false, milliseconds{300}}, {milliseconds{1}, true, milliseconds{300}}}},
      {"no timeout runs idle out", KeyScript{Idle{milliseconds{700}}, Idle{milliseconds{300}}, "x"},
       {{std::nullopt, true, milliseconds{1000}}}},
      {"key at once", KeyScript{"x"}, {{milliseconds{50}, true, milliseconds{0}}}},
      {"zero timeout only looks", KeyScript{"x"},
       {{milliseconds{0}, false, milliseconds{0}}, {milliseconds{5}, true, milliseconds{0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend backend(c.script);
    Console con(backend);
    for (const Wait& w : c.waits) {
      EXPECT_EQ(con.WaitForKey(w.timeout), w.key);
      EXPECT_EQ(backend.Time().Monotonic(), w.clock_after);
    }
    EXPECT_TRUE(con.WaitForKey(milliseconds{1}));  // still waiting, not taken twice
    EXPECT_EQ(con.ReadKeyChar(), 'x');
    EXPECT_TRUE(backend.Script().Empty());
  }
}

TEST(ConsoleKeys, AnEmptyScriptEndsTheRunWithTheScreen) {
  // With and without a timeout: a finished script must end either wait, or the run would hang.
  for (std::optional<milliseconds> timeout : {std::optional<milliseconds>{}, std::optional{milliseconds{100}}}) {
    HeadlessBackend backend(KeyScript{"q"});
    Console con(backend);
    con.ReadKeyCode();
    con.PutText("Confirm no Save (Y/N)", 20, 10, 0x1E);  // shown by the wait itself
    EXPECT_FALSE(con.KeyWaiting());  // a look does not throw
    // Caught by hand because the message itself is checked: it must give the number of keys read
    // and show the screen, with column 10 as nine leading spaces and no blanks after the text.
    try {
      con.WaitForKey(timeout);
      ADD_FAILURE() << "no ScriptExhausted";
    } catch (const ScriptExhausted& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("after 1 keys"), std::string::npos) << what;
      EXPECT_NE(what.find("\n         Confirm no Save (Y/N)\n"), std::string::npos) << what;
    }
  }
  // With no script at all, the first read is already past the end.
  HeadlessBackend backend;
  Console con(backend);
  EXPECT_THROW(con.ReadKeyCode(), ScriptExhausted);
}

TEST(ConsoleSound, BeepRingsOnceAndPausesThirtyEightMilliseconds) {
  HeadlessBackend backend;
  Console con(backend);
  con.PutText("!", 1, 1, 0x07);
  con.Beep();
  // The beep is one bell and a pause on the virtual clock, so the test itself does not wait 38 ms.
  EXPECT_EQ(backend.Bells(), 1);
  EXPECT_EQ(backend.Slept(), milliseconds{38});
  EXPECT_EQ(backend.Time().Monotonic(), milliseconds{38});
  EXPECT_FALSE(con.ToneSounding());
  EXPECT_EQ(backend.Snapshot(), con.GetScreen());  // a pause presents first

  // 18 is refused and 19 starts a tone, so the lowest accepted frequency lies between them.
  con.ToneOn(18);
  EXPECT_FALSE(con.ToneSounding());
  con.ToneOn(19);
  // A tone is sounding already, so this rings no second bell: the total of 2 is the beep and the
  // 19. After ToneOff a new tone rings again.
  con.ToneOn(440);
  EXPECT_TRUE(con.ToneSounding());
  EXPECT_EQ(backend.Bells(), 2);
  con.ToneOff();
  con.ToneOn(440);
  EXPECT_EQ(backend.Bells(), 3);
}

}  // namespace
}  // namespace console
