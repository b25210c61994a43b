// The Windows console back end. The screen is drawn into a console screen buffer of
// our own, made active while the program runs, so that the user's buffer (its text,
// cursor and modes) is never touched and comes back as it was. Keys come from
// ReadConsoleInputW and go through the one key table; Ctrl-C and Ctrl-Break are keys
// or nothing, never the end of the program; a closed console, a logoff or a shutdown
// ends it as SIGHUP and SIGTERM do on POSIX.
#include "console/windows/windows_console.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/renderer.h"
#include "text/text.h"

namespace console {

namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Not every console tells the program that its window changed size (wine does not):
// while waiting the size is looked at this often as well.
constexpr milliseconds kSizeCheck{250};

// The one global of the back end, as a signal handler's on POSIX: the control handler
// runs on a thread of its own and reaches no object. The first closing event seen.
std::atomic<DWORD> g_asked_to_end{0};
constexpr DWORD kNotAsked = 0;

bool IsClosingEvent(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI OnControlEvent(DWORD event) {
  if (!NoteControlEvent(event)) return FALSE;
  if (IsClosingEvent(event)) {
    // Windows ends the process once this returns (or when its few seconds are up): the
    // main thread meanwhile puts the console back and ends the process itself.
    ::Sleep(INFINITE);
  }
  return TRUE;
}

void ThrowIfAskedToEnd() {
  if (g_asked_to_end.load() != kNotAsked) throw EndingSignal{SIGTERM};
}

std::optional<NamedKey> NamedKeyOf(WORD virtual_key) {
  if (virtual_key >= VK_F1 && virtual_key <= VK_F12) {
    return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (virtual_key - VK_F1));
  }
  switch (virtual_key) {
    case VK_UP: return NamedKey::Up;
    case VK_DOWN: return NamedKey::Down;
    case VK_RIGHT: return NamedKey::Right;
    case VK_LEFT: return NamedKey::Left;
    case VK_HOME: return NamedKey::Home;
    case VK_END: return NamedKey::End;
    case VK_PRIOR: return NamedKey::PageUp;
    case VK_NEXT: return NamedKey::PageDown;
    case VK_INSERT: return NamedKey::Insert;
    case VK_DELETE: return NamedKey::Delete;
    case VK_TAB: return NamedKey::Tab;
    default: return std::nullopt;
  }
}

bool IsModifierKey(WORD virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
    case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL: case VK_LMENU: case VK_RMENU:
    case VK_LWIN: case VK_RWIN: case VK_APPS:
      return true;
    default:
      return false;
  }
}

// The console's size (its window) and where the 80x25 screen sits in it.
struct Layout {
  int rows = kRows;
  int cols = kColumns;
  bool TooSmall() const { return rows < kRows || cols < kColumns; }
  int RowOffset() const { return TooSmall() ? 0 : (rows - kRows) / 2; }
  int ColumnOffset() const { return TooSmall() ? 0 : (cols - kColumns) / 2; }
  friend bool operator==(const Layout&, const Layout&) = default;
};

}  // namespace

bool NoteControlEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return true;
  if (!IsClosingEvent(event)) return false;
  DWORD none = kNotAsked;
  g_asked_to_end.compare_exchange_strong(none, event);
  return true;
}

WindowsConsoleOptions WindowsOptionsFromEnvironment() {
  WindowsConsoleOptions options;
  options.input = GetStdHandle(STD_INPUT_HANDLE);
  options.output = GetStdHandle(STD_OUTPUT_HANDLE);
  const char* no_color = std::getenv("NO_COLOR");
  options.mono = no_color != nullptr && *no_color != '\0';
  return options;
}

std::optional<KeyCode> KeyFromConsoleEvent(const KEY_EVENT_RECORD& event) {
  if (!event.bKeyDown || IsModifierKey(event.wVirtualKeyCode)) return std::nullopt;
  const DWORD state = event.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool shift = (state & SHIFT_PRESSED) != 0;
  const wchar_t ch = event.uChar.UnicodeChar;
  // AltGr is Ctrl with the right Alt; what it types is a character.
  const bool alt_gr = ctrl && (state & RIGHT_ALT_PRESSED) != 0 && ch >= 0x20;

  if (const auto named = NamedKeyOf(event.wVirtualKeyCode)) {
    const int mods = (shift ? keymods::kShift : 0) | (ctrl ? keymods::kCtrl : 0) | (alt ? keymods::kAlt : 0);
    return NamedKeyCode(*named, mods);
  }
  // Esc arrives from some consoles without its character (wine's).
  if (event.wVirtualKeyCode == VK_ESCAPE) return keys::kEsc;
  if (alt && !alt_gr) {
    const wchar_t base = ch != 0 ? ch : static_cast<wchar_t>(event.wVirtualKeyCode);
    if (base < 0x80) {
      const char c = static_cast<char>(base);
      if (const KeyCode letter = AltLetterKey(c); letter != keys::kNone) return letter;
      if (const auto digit = AltDigitKey(c)) return digit;
    }
    if (ch == 0) return std::nullopt;
  }
  if (ch == 0 || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;  // none, or past the BMP
  if (ch < 0x80) return CharKey(static_cast<std::uint8_t>(ch));
  // A typed character with a glyph in the upper half of the code page; the lower
  // half's glyphs are control codes, so a pasted smiley must not become Ctrl-A.
  const auto byte = text::UnicodeToCp437(static_cast<char32_t>(ch));
  if (!byte || *byte < 0x80) return std::nullopt;
  return CharKey(*byte);
}

WORD ConsoleAttribute(std::uint8_t attr) {
  // FOREGROUND_BLUE 1, _GREEN 2, _RED 4, _INTENSITY 8 and the BACKGROUND_ bits above
  // them are the bits of a PC text attribute.
  return static_cast<WORD>(attr);
}

CONSOLE_CURSOR_INFO ConsoleCursor(const CursorState& cursor) {
  switch (cursor.GetShape()) {
    case CursorState::Shape::Hidden: return CONSOLE_CURSOR_INFO{25, FALSE};
    case CursorState::Shape::Underline: return CONSOLE_CURSOR_INFO{25, TRUE};
    case CursorState::Shape::HalfBlock: return CONSOLE_CURSOR_INFO{50, TRUE};
    case CursorState::Shape::FullBlock: return CONSOLE_CURSOR_INFO{100, TRUE};
  }
  return CONSOLE_CURSOR_INFO{25, TRUE};
}

struct WindowsConsoleBackend::Impl {
  explicit Impl(const WindowsConsoleOptions& opts) : options(opts) {}
  ~Impl() { Restore(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void TakeOver();
  void Restore();
  Layout QueryLayout() const;
  // Looks at the size; on a change, fits the buffer to the window and repaints.
  void CheckSize();
  void Draw(const Screen& screen, const CursorState& cursor, bool everything);
  void DrawNotice();
  // Reads what input is waiting (never blocks) into keys.
  void ReadInput();

  WindowsConsoleOptions options;
  HANDLE buffer = INVALID_HANDLE_VALUE;
  dos::SystemClock clock;
  std::vector<std::function<void()>> undo;
  KeyQueue keys;
  Layout layout;
  bool layout_known = false;
  std::optional<Screen> shown;  // what the buffer shows of the screen
  std::optional<Screen> last_screen;
  CursorState last_cursor;
  std::optional<CONSOLE_CURSOR_INFO> shown_cursor;
};

void WindowsConsoleBackend::Impl::TakeOver() {
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  if (!GetConsoleMode(options.input, &input_mode) || !GetConsoleMode(options.output, &output_mode)) {
    throw std::runtime_error("not a console");
  }
  // An event noted before this back end was ours asked no program of it to end.
  g_asked_to_end.store(kNotAsked);
  if (!SetConsoleCtrlHandler(OnControlEvent, TRUE)) throw std::runtime_error("cannot take Ctrl-C and Ctrl-Break");
  undo.emplace_back([] { SetConsoleCtrlHandler(OnControlEvent, FALSE); });

  // Keys one by one, unechoed, Ctrl-C among them; size changes reported; no mouse
  // selection (QuickEdit) to stop the program while the user drags.
  const HANDLE in = options.input;
  undo.emplace_back([in, input_mode] { SetConsoleMode(in, input_mode); });
  if (!SetConsoleMode(in, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS)) {
    throw std::runtime_error("cannot set the console's input mode");
  }
  // Our own text goes through the wide calls, so the code pages matter only to what
  // others write: they are put back all the same.
  const UINT input_cp = GetConsoleCP();
  const UINT output_cp = GetConsoleOutputCP();
  undo.emplace_back([input_cp, output_cp] {
    if (GetConsoleCP() != input_cp) SetConsoleCP(input_cp);
    if (GetConsoleOutputCP() != output_cp) SetConsoleOutputCP(output_cp);
  });

  buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make a console screen buffer");
  undo.emplace_back([this] {
    CloseHandle(buffer);
    buffer = INVALID_HANDLE_VALUE;
  });
  const HANDLE out = options.output;
  undo.emplace_back([out] { SetConsoleActiveScreenBuffer(out); });
  if (!SetConsoleActiveScreenBuffer(buffer)) throw std::runtime_error("cannot show a console screen buffer");
}

void WindowsConsoleBackend::Impl::Restore() {
  while (!undo.empty()) {
    const std::function<void()> step = std::move(undo.back());
    undo.pop_back();
    step();
  }
}

Layout WindowsConsoleBackend::Impl::QueryLayout() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(buffer, &info)) return Layout{};
  return Layout{info.srWindow.Bottom - info.srWindow.Top + 1, info.srWindow.Right - info.srWindow.Left + 1};
}

void WindowsConsoleBackend::Impl::CheckSize() {
  const Layout now = QueryLayout();
  if (layout_known && now == layout) return;
  layout = now;
  layout_known = true;
  // The buffer as large as the window: no scroll bars, and the window at 0,0.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(buffer, &info)) {
    const SMALL_RECT window{0, 0, static_cast<SHORT>(now.cols - 1), static_cast<SHORT>(now.rows - 1)};
    SetConsoleScreenBufferSize(buffer, COORD{static_cast<SHORT>(now.cols), static_cast<SHORT>(now.rows)});
    SetConsoleWindowInfo(buffer, TRUE, &window);
  }
  shown.reset();
  shown_cursor.reset();
  // Blank everything, margins included, in the screen's own colours.
  const std::uint8_t blank_attr = last_screen ? last_screen->At(1, 1).attr : 0x07;
  DWORD written = 0;
  const DWORD cells = static_cast<DWORD>(now.rows) * static_cast<DWORD>(now.cols);
  FillConsoleOutputCharacterW(buffer, L' ', cells, COORD{0, 0}, &written);
  FillConsoleOutputAttribute(buffer, layout.TooSmall() ? 0x07 : ConsoleAttribute(blank_attr), cells, COORD{0, 0},
                             &written);
  if (layout.TooSmall()) {
    DrawNotice();
  } else if (last_screen) {
    Draw(*last_screen, last_cursor, true);
  }
}

void WindowsConsoleBackend::Impl::DrawNotice() {
  SHORT row = 0;
  for (const std::string& line : TooSmallNotice(layout.rows, layout.cols)) {
    const std::wstring wide(line.begin(), line.end());  // the notice is ASCII
    DWORD written = 0;
    WriteConsoleOutputCharacterW(buffer, wide.data(), static_cast<DWORD>(wide.size()), COORD{0, row++}, &written);
  }
  const CONSOLE_CURSOR_INFO hidden{25, FALSE};
  SetConsoleCursorInfo(buffer, &hidden);
  shown_cursor = hidden;
}

void WindowsConsoleBackend::Impl::Draw(const Screen& screen, const CursorState& cursor, bool everything) {
  // The rows that changed, as one rectangle: one call per frame.
  int first = 0;
  int last = 0;
  for (int row = 1; row <= kRows; ++row) {
    if (everything || !shown || !screen.SameRow(*shown, row)) {
      if (first == 0) first = row;
      last = row;
    }
  }
  const SHORT top = static_cast<SHORT>(layout.RowOffset());
  const SHORT left = static_cast<SHORT>(layout.ColumnOffset());
  if (first != 0) {
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>((last - first + 1) * kColumns));
    std::size_t i = 0;
    for (int row = first; row <= last; ++row) {
      for (int col = 1; col <= kColumns; ++col, ++i) {
        const Cell& cell = screen.At(row, col);
        // Every glyph of the code page is in the BMP: one UTF-16 unit. 00h is a blank.
        const char32_t cp = cell.ch == 0 ? U' ' : text::Cp437CodePoint(cell.ch);
        cells[i].Char.UnicodeChar = static_cast<WCHAR>(cp);
        cells[i].Attributes = ConsoleAttribute(cell.attr);
      }
    }
    SMALL_RECT region{left, static_cast<SHORT>(top + first - 1), static_cast<SHORT>(left + kColumns - 1),
                      static_cast<SHORT>(top + last - 1)};
    WriteConsoleOutputW(buffer, cells.data(), COORD{kColumns, static_cast<SHORT>(last - first + 1)}, COORD{0, 0},
                        &region);
    shown = screen;
  }
  const CONSOLE_CURSOR_INFO info = ConsoleCursor(cursor);
  if (info.bVisible) {
    SetConsoleCursorPosition(buffer, COORD{static_cast<SHORT>(left + cursor.col - 1),
                                           static_cast<SHORT>(top + cursor.row - 1)});
  }
  if (!shown_cursor || shown_cursor->bVisible != info.bVisible || shown_cursor->dwSize != info.dwSize) {
    SetConsoleCursorInfo(buffer, &info);
    shown_cursor = info;
  }
}

void WindowsConsoleBackend::Impl::ReadInput() {
  std::array<INPUT_RECORD, 64> records{};
  DWORD waiting = 0;
  while (GetNumberOfConsoleInputEvents(options.input, &waiting) && waiting > 0) {
    DWORD n = 0;
    if (!ReadConsoleInputW(options.input, records.data(), static_cast<DWORD>(records.size()), &n) || n == 0) return;
    for (DWORD i = 0; i < n; ++i) {
      const INPUT_RECORD& r = records[i];
      if (r.EventType == KEY_EVENT) {
        const auto key = KeyFromConsoleEvent(r.Event.KeyEvent);
        // A held key repeats: each repeat is a key, as the BIOS gives it.
        for (WORD k = 0; key && k < std::max<WORD>(r.Event.KeyEvent.wRepeatCount, 1); ++k) keys.Push(*key);
      } else if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        CheckSize();
      }
    }
  }
}

WindowsConsoleBackend::WindowsConsoleBackend(WindowsConsoleOptions options) : impl_(std::make_unique<Impl>(options)) {
  impl_->TakeOver();
  impl_->CheckSize();
}

WindowsConsoleBackend::~WindowsConsoleBackend() = default;

void WindowsConsoleBackend::Present(const Screen& screen, const CursorState& cursor) {
  Impl& w = *impl_;
  w.last_screen = screen;
  w.last_cursor = cursor;
  w.CheckSize();
  if (!w.layout.TooSmall()) w.Draw(screen, cursor, false);
}

std::optional<KeyCode> WindowsConsoleBackend::WaitKey(std::optional<milliseconds> timeout) {
  Impl& w = *impl_;
  std::optional<SteadyClock::time_point> deadline;
  if (timeout) deadline = SteadyClock::now() + std::max(*timeout, milliseconds{0});
  for (;;) {
    ThrowIfAskedToEnd();
    w.ReadInput();
    if (!w.keys.Empty()) {
      const KeyCode key = w.keys.Front();
      w.keys.Pop();
      return key;
    }
    w.CheckSize();
    milliseconds wait = kSizeCheck;
    if (deadline) {
      const auto now = SteadyClock::now();
      if (now >= *deadline) return std::nullopt;
      wait = std::min(wait, std::chrono::ceil<milliseconds>(*deadline - now));
    }
    if (WaitForSingleObject(w.options.input, static_cast<DWORD>(wait.count())) == WAIT_FAILED) {
      ThrowIfAskedToEnd();  // the console went with its window: an orderly end still
      throw std::runtime_error("console closed");
    }
  }
}

void WindowsConsoleBackend::Bell() {
  // The console's own bell, as a terminal rings it: BEL written writes nothing.
  DWORD written = 0;
  WriteConsoleW(impl_->buffer, L"\a", 1, &written, nullptr);
}

void WindowsConsoleBackend::Sleep(milliseconds duration) {
  // Keys typed meanwhile stay in the console's input for the next WaitKey.
  const auto deadline = SteadyClock::now() + duration;
  for (auto now = SteadyClock::now(); now < deadline; now = SteadyClock::now()) {
    ThrowIfAskedToEnd();
    const auto rest = std::chrono::ceil<milliseconds>(deadline - now);
    ::Sleep(static_cast<DWORD>(std::min(rest, kSizeCheck).count()));
    impl_->CheckSize();
  }
}

VideoMode WindowsConsoleBackend::Mode() const { return impl_->options.mono ? VideoMode::Mono : VideoMode::Colour; }

dos::Clock& WindowsConsoleBackend::Clock() { return impl_->clock; }

void WindowsConsoleBackend::Restore() { impl_->Restore(); }

HANDLE WindowsConsoleBackend::ScreenBuffer() const { return impl_->buffer; }

}  // namespace console
