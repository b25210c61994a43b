// The Windows console back end: key events through the one key table, and the back end
// itself on a real console (wine's, in a pseudo-terminal), driven by WriteConsoleInputW
// and read back by ReadConsoleOutputW.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/windows/windows_console.h"
#include "dos/program.h"
#include "text/text.h"

namespace console {
namespace {

// Checks how console key events, cursor shapes and colours are translated, then checks a live back
// end. The first two tests call plain functions and need no console. The fixture's tests open the
// console's own handles, hand them to a back end through Options(), queue input with Type() or
// draw with Present(), and read the cells back with ReadRow(). The events built by this helper
// leave the scan code at zero, so the expected keys have to follow from the virtual key, the
// character and the modifier state alone.
KEY_EVENT_RECORD Key(WORD virtual_key, wchar_t ch, DWORD state = 0, bool down = true) {
  KEY_EVENT_RECORD e{};
  e.bKeyDown = down ? TRUE : FALSE;
  e.wRepeatCount = 1;
  e.wVirtualKeyCode = virtual_key;
  e.uChar.UnicodeChar = ch;
  e.dwControlKeyState = state;
  return e;
}

// The modifiers and the character compete, and the rows pin down which one wins. AltGr arrives as
// right Alt plus left Ctrl, so Q with '@' must give the character and not an Alt or Ctrl key. Text
// goes to code page 437: U+00E9 becomes 0x82. U+263A is the picture of byte 0x01, which is also
// what Ctrl-A gives, so it must yield no key at all.
TEST(WindowsConsoleKeys, EventsGiveThePcKeys) {
  struct Case {
    const char* name;
    KEY_EVENT_RECORD event;
    std::optional<KeyCode> key;
  } cases[] = {
      {"F1", Key(VK_F1, 0), keys::kF1},
      {"Alt-F1", Key(VK_F1, 0, LEFT_ALT_PRESSED), keys::kAltF1},
      {"Shift-F1", Key(VK_F1, 0, SHIFT_PRESSED), keys::kShiftF1},
      {"Ctrl-F1", Key(VK_F1, 0, RIGHT_CTRL_PRESSED), keys::kCtrlF1},
      {"F10", Key(VK_F10, 0), keys::kF10},
      {"F12", Key(VK_F12, 0), KeyCode{0x8600}},
      {"Up", Key(VK_UP, 0, ENHANCED_KEY), keys::kUp},
      {"Page Down", Key(VK_NEXT, 0, ENHANCED_KEY), keys::kPageDown},
      {"Home", Key(VK_HOME, 0, ENHANCED_KEY), keys::kHome},
      {"End", Key(VK_END, 0, ENHANCED_KEY), keys::kEnd},
      {"Insert", Key(VK_INSERT, 0, ENHANCED_KEY), keys::kInsert},
      {"Delete", Key(VK_DELETE, 0, ENHANCED_KEY), keys::kDelete},
      {"Ctrl-Left", Key(VK_LEFT, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY), keys::kCtrlLeft},
      {"Ctrl-Right", Key(VK_RIGHT, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY), keys::kCtrlRight},
      {"Tab", Key(VK_TAB, L'\t'), keys::kTab},
      {"Shift-Tab", Key(VK_TAB, L'\t', SHIFT_PRESSED), keys::kShiftTab},
      {"Enter", Key(VK_RETURN, L'\r'), keys::kEnter},
      {"Backspace", Key(VK_BACK, L'\b'), keys::kBackspace},
      {"Esc", Key(VK_ESCAPE, 0x1B), keys::kEsc},
      {"Esc without its character", Key(VK_ESCAPE, 0), keys::kEsc},
      {"a", Key('A', L'a'), CharKey('a')},
      {"Shift-A", Key('A', L'A', SHIFT_PRESSED), CharKey('A')},
      {"Ctrl-A", Key('A', 0x01, LEFT_CTRL_PRESSED), CharKey(0x01)},
      {"Ctrl-Y", Key('Y', 0x19, LEFT_CTRL_PRESSED), CharKey(0x19)},
      {"Ctrl-C as a key", Key('C', 0x03, LEFT_CTRL_PRESSED), CharKey(0x03)},
      {"Alt-X", Key('X', L'x', LEFT_ALT_PRESSED), AltLetterKey('X')},
      {"Alt-X without its character", Key('X', 0, LEFT_ALT_PRESSED), AltLetterKey('X')},
      {"Alt-1", Key('1', L'1', LEFT_ALT_PRESSED), KeyCode{0x7800}},
      {"AltGr-@", Key('Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), CharKey('@')},
      {"e acute", Key('E', 0x00E9), CharKey(0x82)},
      {"pound sign", Key('3', 0x00A3, SHIFT_PRESSED), CharKey(0x9C)},
      {"smiley: a glyph of the control range", Key(0, 0x263A), std::nullopt},
      {"no glyph", Key(0, 0x4E2D), std::nullopt},
      {"key-up", Key(VK_F1, 0, 0, false), std::nullopt},
      {"bare Shift", Key(VK_SHIFT, 0, SHIFT_PRESSED), std::nullopt},
      {"bare Alt", Key(VK_MENU, 0, LEFT_ALT_PRESSED), std::nullopt},
      {"key 0 with nothing (wine's Home from ESC [ 1 ~)", Key(0, 0), std::nullopt},
  };
  // The trace puts the row's name into a failure message; without it a mismatch would not say
  // which event it came from.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyFromConsoleEvent(c.event), c.key);
  }
}

TEST(WindowsConsoleKeys, CursorShapesAndAttributes) {
  CursorState cursor;
  // This start line means a hidden cursor, so it must turn visibility off and not be taken as a
  // height.
  cursor.start_line = 0x20;
  EXPECT_FALSE(ConsoleCursor(cursor).bVisible);
  cursor.start_line = 6;
  cursor.end_line = 7;
  EXPECT_EQ(ConsoleCursor(cursor).dwSize, 25u);
  cursor.start_line = 4;
  EXPECT_EQ(ConsoleCursor(cursor).dwSize, 50u);
  cursor.start_line = 0;
  EXPECT_EQ(ConsoleCursor(cursor).dwSize, 100u);
  // The low four bits are the foreground and the high four the background, with the same bit order
  // on both sides. 0x1E splits into 1, blue, and E = 8 + 4 + 2, which is intensity, red and green.
  EXPECT_EQ(ConsoleAttribute(0x1E), FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE);
  // The top bit must come out as a bright background: 0x87 is 7, the three colours without
  // intensity, on 8.
  EXPECT_EQ(ConsoleAttribute(0x87), FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | BACKGROUND_INTENSITY);
}

// The tests below need a console: they run under a pseudo-terminal (script), where
// wine makes one; without it they are skipped, unless PELVAR_NEED_CONSOLE says that
// this run is the one that must have it.
class WindowsConsoleTest : public ::testing::Test {
 protected:
  // Both handles need read and write access: the tests write events into the input and read cells
  // back from the output. FAIL and GTEST_SKIP both return from here, and the test body then does
  // not run, but TearDown still does.
  void SetUp() override {
    // The console itself, whatever the test's output goes to.
    in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
    out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    // A handle that opens is not enough; GetConsoleMode succeeding shows that the input really is
    // a console.
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) {
      if (std::getenv("PELVAR_NEED_CONSOLE") != nullptr) FAIL() << "no console";
      GTEST_SKIP() << "not run on a console (the run under script does that)";
    }
    // Events left over from an earlier test or from the terminal would otherwise be returned by
    // WaitKey ahead of the ones a test queues.
    FlushConsoleInputBuffer(in);
  }
  void TearDown() override {
    // The handles may be null if SetUp never got to them, or INVALID_HANDLE_VALUE if opening
    // failed; neither may be closed.
    for (HANDLE h : {in, out}) {
      if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
  }
  // The fixture keeps ownership of the handles: tests go on using them after the back end is
  // destroyed, and TearDown closes them.
  WindowsConsoleOptions Options() const { return WindowsConsoleOptions{in, out, false}; }

  // Queues the events in one write, so they stay together and in order. A failed ASSERT here
  // returns from this helper only, not from the test that called it.
  void Type(const std::vector<KEY_EVENT_RECORD>& events) const {
    std::vector<INPUT_RECORD> records;
    for (const KEY_EVENT_RECORD& e : events) {
      INPUT_RECORD r{};
      r.EventType = KEY_EVENT;
      r.Event.KeyEvent = e;
      records.push_back(r);
    }
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(in, records.data(), static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
  }

  // The cells of one row of a screen buffer, from column 0.
  static std::vector<CHAR_INFO> ReadRow(HANDLE buffer, SHORT row, SHORT width) {
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width));
    // The rectangle's edges are inclusive, so a width of 10 covers columns 0 to 9. The call also
    // writes back the region it really read, which is why this cannot be const.
    SMALL_RECT region{0, row, static_cast<SHORT>(width - 1), row};
    ReadConsoleOutputW(buffer, cells.data(), COORD{width, 1}, COORD{0, 0}, &region);
    return cells;
  }

  HANDLE in = nullptr;
  HANDLE out = nullptr;
};

// Screen positions count from 1 and buffer positions from 0, and the 80x25 picture is centred in
// the window. Screen row 3, column 5 is therefore looked for at row top + 2, column left + 4.
TEST_F(WindowsConsoleTest, CellsAreTheCodePageGlyphsInTheirColours) {
  WindowsConsoleBackend backend(Options());
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(backend.ScreenBuffer(), &info));
  // The window's edges are inclusive, hence the + 1. A window of 120x30 gives top = (30 - 25) / 2
  // = 2 and left = (120 - 80) / 2 = 20.
  const int top = (info.srWindow.Bottom - info.srWindow.Top + 1 - kRows) / 2;
  const int left = (info.srWindow.Right - info.srWindow.Left + 1 - kColumns) / 2;

  Screen screen;
  // Beside line, shade and accented glyphs this takes in 0x01, which must show as its picture and
  // not act as a control character, and 0x00, which must show as a blank.
  const std::uint8_t glyphs[] = {0xC9, 0xCD, 0xBB, 0xB0, 0xDB, 0xE1, 0x82, 0x01, 0x00, 'A'};
  for (int i = 0; i < 10; ++i) screen.At(3, 5 + i) = Cell{glyphs[i], static_cast<std::uint8_t>(0x10 + i)};
  // The bottom right corner is the cell that an off-by-one in either direction would lose.
  screen.At(25, 80) = Cell{'Z', 0x4F};
  CursorState cursor;
  cursor.row = 3;
  cursor.col = 7;
  cursor.start_line = 0;  // full block
  backend.Present(screen, cursor);

  // ReadRow starts at column 0, so the width has to include the left margin as well as the 80
  // columns.
  const auto row = ReadRow(backend.ScreenBuffer(), static_cast<SHORT>(top + 2), static_cast<SHORT>(left + kColumns));
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const char32_t want = glyphs[i] == 0 ? U' ' : text::Cp437CodePoint(glyphs[i]);
    EXPECT_EQ(static_cast<char32_t>(row[static_cast<std::size_t>(left + 4 + i)].Char.UnicodeChar), want);
    EXPECT_EQ(row[static_cast<std::size_t>(left + 4 + i)].Attributes, 0x10 + i);
  }
  const auto last = ReadRow(backend.ScreenBuffer(), static_cast<SHORT>(top + 24), static_cast<SHORT>(left + kColumns));
  EXPECT_EQ(last[static_cast<std::size_t>(left + 79)].Char.UnicodeChar, L'Z');
  EXPECT_EQ(last[static_cast<std::size_t>(left + 79)].Attributes, 0x4F);

  CONSOLE_CURSOR_INFO shape{};
  ASSERT_TRUE(GetConsoleCursorInfo(backend.ScreenBuffer(), &shape));
  EXPECT_TRUE(shape.bVisible);
  EXPECT_EQ(shape.dwSize, 100u);
  // The information is fetched again because the earlier copy dates from before Present moved the
  // cursor.
  ASSERT_TRUE(GetConsoleScreenBufferInfo(backend.ScreenBuffer(), &info));
  EXPECT_EQ(info.dwCursorPosition.X, left + 6);
  EXPECT_EQ(info.dwCursorPosition.Y, top + 2);
}

// Nine events must give six keys: the bare Shift and the two key-up events are dropped inside
// WaitKey and do not end a wait early.
TEST_F(WindowsConsoleTest, KeysComeThroughTheKeyTable) {
  WindowsConsoleBackend backend(Options());
  Type({Key(VK_SHIFT, 0, SHIFT_PRESSED), Key(VK_F1, 0), Key(VK_F1, 0, 0, false), Key('A', L'a'),
        Key('A', L'a', 0, false), Key(VK_F1, 0, LEFT_ALT_PRESSED), Key(VK_ESCAPE, 0),
        Key('D', 0x04, LEFT_CTRL_PRESSED), Key(VK_LEFT, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY)});
  EXPECT_EQ(backend.WaitKey(std::chrono::milliseconds{1000}), keys::kF1);
  EXPECT_EQ(backend.WaitKey(std::chrono::milliseconds{1000}), CharKey('a'));
  EXPECT_EQ(backend.WaitKey(std::chrono::milliseconds{1000}), keys::kAltF1);
  EXPECT_EQ(backend.WaitKey(std::chrono::milliseconds{1000}), keys::kEsc);
  EXPECT_EQ(backend.WaitKey(std::chrono::milliseconds{1000}), CharKey(0x04));
  EXPECT_EQ(backend.WaitKey(std::chrono::milliseconds{1000}), keys::kCtrlLeft);
  // With the queue drained, a zero timeout must return at once and a short one must run out, both
  // without a key.
  EXPECT_EQ(backend.WaitKey(std::chrono::milliseconds{0}), std::nullopt);
  EXPECT_EQ(backend.WaitKey(std::chrono::milliseconds{30}), std::nullopt);
}

// Everything is recorded before the back end exists, because its constructor may already change
// modes. The inner scope then runs the destructor, and the same values are read again through the
// fixture's own handles.
TEST_F(WindowsConsoleTest, TheConsoleComesBackExactly) {
  DWORD in_mode = 0, out_mode = 0;
  ASSERT_TRUE(GetConsoleMode(in, &in_mode));
  ASSERT_TRUE(GetConsoleMode(out, &out_mode));
  const UINT cp = GetConsoleCP(), output_cp = GetConsoleOutputCP();
  CONSOLE_SCREEN_BUFFER_INFO before{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &before));
  CONSOLE_CURSOR_INFO cursor_before{};
  ASSERT_TRUE(GetConsoleCursorInfo(out, &cursor_before));
  // What the user's buffer showed at the top left.
  const auto user_row = ReadRow(out, before.srWindow.Top, 10);
  {
    WindowsConsoleBackend backend(Options());
    // Drawing goes to a separate buffer; this is what lets the user's own text survive underneath.
    EXPECT_NE(backend.ScreenBuffer(), out);
    Screen screen;
    // A full row of shaded, coloured cells would be easy to spot in the user's buffer if drawing
    // reached it.
    for (int col = 1; col <= kColumns; ++col) screen.At(1, col) = Cell{0xB1, 0x1F};
    CursorState hidden;
    hidden.start_line = 0x20;
    backend.Present(screen, hidden);
    // Code pages belong to the whole console, not to a buffer. Putting them back must therefore
    // mean writing the saved values, even where the back end did not make the change.
    SetConsoleOutputCP(CP_UTF8);  // what someone else might change meanwhile
    SetConsoleCP(CP_UTF8);
  }
  DWORD in_after = 0, out_after = 0;
  ASSERT_TRUE(GetConsoleMode(in, &in_after));
  ASSERT_TRUE(GetConsoleMode(out, &out_after));
  EXPECT_EQ(in_after, in_mode);
  EXPECT_EQ(out_after, out_mode);
  EXPECT_EQ(GetConsoleCP(), cp);
  EXPECT_EQ(GetConsoleOutputCP(), output_cp);
  CONSOLE_SCREEN_BUFFER_INFO after{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &after));
  EXPECT_EQ(after.dwCursorPosition.X, before.dwCursorPosition.X);
  EXPECT_EQ(after.dwCursorPosition.Y, before.dwCursorPosition.Y);
  CONSOLE_CURSOR_INFO cursor_after{};
  ASSERT_TRUE(GetConsoleCursorInfo(out, &cursor_after));
  EXPECT_EQ(cursor_after.bVisible, cursor_before.bVisible);
  EXPECT_EQ(cursor_after.dwSize, cursor_before.dwSize);
  // The row number comes from the window as it was before, so the same cells are compared even if
  // the view has moved.
  const auto row_after = ReadRow(out, before.srWindow.Top, 10);
  for (std::size_t i = 0; i < row_after.size(); ++i) {
    EXPECT_EQ(row_after[i].Char.UnicodeChar, user_row[i].Char.UnicodeChar) << i;
    EXPECT_EQ(row_after[i].Attributes, user_row[i].Attributes) << i;
  }
}

// A console smaller than 80x25 shows the notice instead of the screen; the screen
// comes back once it is large enough, found by the size check while waiting.
TEST_F(WindowsConsoleTest, SmallConsoleShowsTheNoticeAndTheScreenComesBack) {
  WindowsConsoleBackend backend(Options());
  const HANDLE buffer = backend.ScreenBuffer();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer, &info));
  const SMALL_RECT full = info.srWindow;
  Screen screen;
  for (int col = 1; col <= kColumns; ++col) screen.At(1, col) = Cell{'#', 0x1E};
  backend.Present(screen, CursorState{});

  // The edges are inclusive: 0 to 59 and 0 to 19 make the 60x20 that the notice has to name.
  const SMALL_RECT small{0, 0, 59, 19};
  if (!SetConsoleWindowInfo(buffer, TRUE, &small)) GTEST_SKIP() << "this console's window cannot be made smaller";
  // No key is queued, so the wait runs its whole time; a resize may be noticed during it but must
  // not be reported as a key.
  EXPECT_EQ(backend.WaitKey(std::chrono::milliseconds{400}), std::nullopt);
  const auto notice = ReadRow(buffer, 0, 60);
  std::wstring first;
  for (const CHAR_INFO& c : notice) first += c.Char.UnicodeChar;
  // Searching backwards from position 0 can match only at the start, so this asks whether the row
  // begins with the notice.
  EXPECT_EQ(first.rfind(L"Pelvar needs an 80x25 terminal; this one is 60x20.", 0), 0u);

  // A window may not be larger than its buffer, so the buffer has to grow before the window does.
  SetConsoleScreenBufferSize(buffer, COORD{static_cast<SHORT>(full.Right + 1), static_cast<SHORT>(full.Bottom + 1)});
  ASSERT_TRUE(SetConsoleWindowInfo(buffer, TRUE, &full));
  // Present is not called again: the back end has to repaint the last screen it was given.
  EXPECT_EQ(backend.WaitKey(std::chrono::milliseconds{400}), std::nullopt);
  const int top = (full.Bottom - full.Top + 1 - kRows) / 2;
  const int left = (full.Right - full.Left + 1 - kColumns) / 2;
  const auto row = ReadRow(buffer, static_cast<SHORT>(top), static_cast<SHORT>(left + kColumns));
  EXPECT_EQ(row[static_cast<std::size_t>(left)].Char.UnicodeChar, L'#');
  EXPECT_EQ(row[static_cast<std::size_t>(left)].Attributes, 0x1E);
}

// What the commands write is UTF-8, on a console too: its output code page says so
// while they run, and is put back after.
TEST_F(WindowsConsoleTest, CommandsWriteUtf8AndTheCodePageComesBack) {
  // The check is on standard output and not on the fixture's handle, since that is where the
  // commands write.
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) GTEST_SKIP() << "standard output is no console";
  const UINT before = GetConsoleOutputCP();
  // A start value other than UTF-8 makes both the change and the return visible.
  ASSERT_TRUE(SetConsoleOutputCP(437));
  {
    const dos::StandardStreams streams;
    EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
  }
  EXPECT_EQ(GetConsoleOutputCP(), 437u);
  // The checks above do not stop the test when they fail, so the console gets its own code page
  // back either way.
  SetConsoleOutputCP(before);
}

// Process group 0 reaches all processes that share the console. Windows delivers these events on a
// thread of their own, so the pause gives them time to arrive; if they ended the process, the last
// line would not be reached.
TEST_F(WindowsConsoleTest, CtrlBreakAndCtrlCDoNotEndTheProgram) {
  WindowsConsoleBackend backend(Options());
  // Sent to every process on this console, this test's included: it goes on.
  GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
  GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  ::Sleep(200);
  SUCCEED();
}

}  // namespace
}  // namespace console
