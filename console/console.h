// The text screen, keyboard and speaker on which every screen rests: an 80x25 screen
// of code page 437 cells that the program draws into, and a back end that presents it
// and supplies keys.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

// ---------------------------------------------------------------- screen

struct Cell {
  std::uint8_t ch = ' ';     // code page 437 byte
  std::uint8_t attr = 0x07;  // high nibble background, low nibble foreground
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The screen as a value: 80x25 cells, positions 1-based (row, column).
class Screen {
 public:
  Screen() { cells_.fill(Cell{}); }
  Cell& At(int row, int col) { return cells_[Index(row, col)]; }
  const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }
  static bool Inside(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kColumns; }

  // The characters of a run of cells as raw code page 437 bytes.
  std::string Chars(int row, int col, int len) const;
  // The same run as UTF-8 glyphs (what a person sees).
  std::string Text(int row, int col, int len) const;
  // A whole row as UTF-8, trailing blanks kept.
  std::string Row(int row) const { return Text(row, 1, kColumns); }
  std::uint8_t Attr(int row, int col) const { return At(row, col).attr; }
  // The whole screen as 25 lines of UTF-8 with trailing blanks removed.
  std::string Dump() const;
  // The attributes of a row as two hex digits per cell.
  std::string AttrDump(int row) const;

  friend bool operator==(const Screen&, const Screen&) = default;
  // Whether a row holds the same cells in both screens.
  bool SameRow(const Screen& other, int row) const {
    static_assert(sizeof(Cell) == 2, "cells compare as bytes");
    return std::memcmp(&At(row, 1), &other.At(row, 1), sizeof(Cell) * kColumns) == 0;
  }

 private:
  static std::size_t Index(int row, int col) {
    return static_cast<std::size_t>((row - 1) * kColumns + (col - 1));
  }
  std::array<Cell, kColumns * kRows> cells_;
};

// UTF-8 for a code page 437 byte (0 shows as a blank).
std::string_view Cp437ToUtf8(std::uint8_t ch);

// The UTF-8 bytes of a code point (up to U+10FFFF).
std::string CodePointToUtf8(char32_t cp);

// Stored text (code page 437) as UTF-8, each byte as its glyph; 00h becomes U+0000
// rather than the blank a screen shows, so that the conversion can be undone.
std::string Cp437TextToUtf8(std::string_view text);
// UTF-8 text as code page 437 bytes, the inverse of Cp437TextToUtf8; nullopt when the
// text is not UTF-8 or holds a character the code page has no byte for (a control
// character other than U+0000 among them), with the reason in *problem.
std::optional<std::string> Utf8TextToCp437(std::string_view text, std::string* problem = nullptr);

struct Rgb {
  int r, g, b;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// The VGA text-mode palette, indexed by DOS colour: what every picture of the screen
// (24-bit terminal colour, the SVG drawings) shows.
inline constexpr std::array<Rgb, 16> kVgaPalette{{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown (not dark yellow)
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

// The screen as an SVG picture of a VGA text screen: 9x16-pixel cells in the palette
// above, the glyphs as text in a monospace font. The cursor is not drawn.
std::string ScreenSvg(const Screen& screen);

struct Rect {
  int left = 1, top = 1, right = kColumns, bottom = kRows;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Cursor position (absolute, 1-based) and shape as scan lines of the character cell.
// A start line with bit 5 (20h) set hides the cursor.
struct CursorState {
  int col = 1;
  int row = 1;
  std::uint8_t start_line = 6;
  std::uint8_t end_line = 7;
  bool Visible() const { return (start_line & 0x20) == 0 && start_line <= end_line; }
  // The three shapes a terminal can show for it.
  enum class Shape { Hidden, Underline, HalfBlock, FullBlock };
  Shape GetShape() const;
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

// ---------------------------------------------------------------- keys

// A 16-bit key value: low byte the character, high byte the scan code; a character of
// 0 marks an extended key.
struct KeyCode {
  std::uint16_t code = 0;
  constexpr std::uint8_t Char() const { return static_cast<std::uint8_t>(code & 0xFF); }
  constexpr std::uint8_t Scan() const { return static_cast<std::uint8_t>(code >> 8); }
  constexpr bool IsExtended() const { return Char() == 0; }
  friend constexpr bool operator==(KeyCode, KeyCode) = default;
};
std::ostream& operator<<(std::ostream& os, KeyCode key);

// The key a character makes on a PC keyboard (its scan code beside it): 'a' gives
// 1E61h, Enter (13) 1C0Dh, Esc (27) 011Bh, Backspace (8) 0E08h.
KeyCode CharKey(std::uint8_t ch);
// Alt plus a letter (either case): 00h with the letter's scan code, e.g. Alt-X 2D00h.
KeyCode AltLetterKey(char letter);

namespace keys {
inline constexpr KeyCode kNone{0x0000};
inline constexpr KeyCode kEsc{0x011B};
inline constexpr KeyCode kEnter{0x1C0D};
inline constexpr KeyCode kBackspace{0x0E08};
inline constexpr KeyCode kTab{0x0F09};
inline constexpr KeyCode kShiftTab{0x0F00};
inline constexpr KeyCode kF1{0x3B00};
inline constexpr KeyCode kF2{0x3C00};
inline constexpr KeyCode kF3{0x3D00};
inline constexpr KeyCode kF4{0x3E00};
inline constexpr KeyCode kF5{0x3F00};
inline constexpr KeyCode kF6{0x4000};
inline constexpr KeyCode kF7{0x4100};
inline constexpr KeyCode kF8{0x4200};
inline constexpr KeyCode kF9{0x4300};
inline constexpr KeyCode kF10{0x4400};
inline constexpr KeyCode kShiftF1{0x5400};
inline constexpr KeyCode kCtrlF1{0x5E00};
inline constexpr KeyCode kAltF1{0x6800};
inline constexpr KeyCode kHome{0x4700};
inline constexpr KeyCode kUp{0x4800};
inline constexpr KeyCode kPageUp{0x4900};
inline constexpr KeyCode kLeft{0x4B00};
inline constexpr KeyCode kRight{0x4D00};
inline constexpr KeyCode kEnd{0x4F00};
inline constexpr KeyCode kDown{0x5000};
inline constexpr KeyCode kPageDown{0x5100};
inline constexpr KeyCode kInsert{0x5200};
inline constexpr KeyCode kDelete{0x5300};
inline constexpr KeyCode kCtrlLeft{0x7300};
inline constexpr KeyCode kCtrlRight{0x7400};
inline constexpr KeyCode kCtrlEnd{0x7500};
inline constexpr KeyCode kCtrlHome{0x7700};
}  // namespace keys

// The 8-bit form of a key used by menus, choice fields and the pick list: the
// character, or for an extended key its scan code + 128. Bit 7 is set rather than
// added, so that the enhanced keys with scan codes of 80h and up (Ctrl-Up 8D00h) never
// wrap round onto Enter or Esc.
using MenuKeyChar = std::uint8_t;
constexpr MenuKeyChar ToMenuKeyChar(KeyCode key) {
  return key.IsExtended() ? static_cast<MenuKeyChar>(key.Scan() | 0x80) : key.Char();
}
namespace menukeys {
inline constexpr MenuKeyChar kEnter = 13;
inline constexpr MenuKeyChar kEsc = 27;
inline constexpr MenuKeyChar kHome = 199;
inline constexpr MenuKeyChar kUp = 200;
inline constexpr MenuKeyChar kLeft = 203;
inline constexpr MenuKeyChar kRight = 205;
inline constexpr MenuKeyChar kEnd = 207;
inline constexpr MenuKeyChar kDown = 208;
inline constexpr MenuKeyChar kPageDown = 209;
inline constexpr MenuKeyChar kAltF1 = 232;
}  // namespace menukeys

// A 256-bit set of MenuKeyChar values.
class MenuKeySet {
 public:
  MenuKeySet() = default;
  MenuKeySet(std::initializer_list<MenuKeyChar> members) {
    for (MenuKeyChar m : members) Add(m);
  }
  void Add(MenuKeyChar m) { bits_[m / 64] |= (std::uint64_t{1} << (m % 64)); }
  bool Contains(MenuKeyChar m) const { return (bits_[m / 64] >> (m % 64)) & 1u; }
  friend bool operator==(const MenuKeySet&, const MenuKeySet&) = default;

 private:
  std::array<std::uint64_t, 4> bits_{};
};

// ---------------------------------------------------------------- back end

// The video mode a back end reports: 3 colour text, 7 monochrome text.
enum class VideoMode : std::uint8_t { Colour = 3, Mono = 7 };

// Where the screen is shown and keys come from: a real terminal or a test script.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Shows the screen and the cursor; a back end sends only what changed.
  virtual void Present(const Screen& screen, const CursorState& cursor) = 0;
  // Waits for the next key; nullopt when the timeout passed first. A timeout of 0
  // only looks (never blocks); no timeout waits for ever.
  virtual std::optional<KeyCode> WaitKey(std::optional<std::chrono::milliseconds> timeout) = 0;
  virtual void Bell() = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
  virtual VideoMode Mode() const = 0;
  // The time source that runs with this back end (virtual for tests).
  virtual dos::Clock& Clock() = 0;
};

// Thrown by a back end's WaitKey or Sleep once the program has been asked to end
// (SIGHUP: the terminal went away; SIGTERM): the program unwinds, puts the terminal
// back as far as it can, and ends by that signal.
struct EndingSignal {
  int signal;
};

// ---------------------------------------------------------------- memory seam

// Allocation that may fail: the toolkit asks before it allocates, so that running
// out of memory is answered with false instead of stopping the program. Tests make
// the n-th request fail or set a limit.
class AllocationGate {
 public:
  // True when `bytes` may be allocated; the bytes are then counted as in use.
  bool TryAllocate(std::size_t bytes);
  // Gives back what TryAllocate counted; 0 bytes does nothing.
  void Release(std::size_t bytes);
  // The largest block that could be allocated now.
  std::size_t LargestFree() const;
  std::size_t InUse() const { return in_use_; }
  std::size_t Requests() const { return requests_; }

  // Makes the n-th request from now (1-based) fail; 0 clears it.
  void FailRequest(std::size_t nth) { fail_at_ = nth == 0 ? 0 : requests_ + nth; }
  // Makes every request from the n-th on fail (1-based); 0 clears it.
  void FailFrom(std::size_t nth) { fail_from_ = nth == 0 ? 0 : requests_ + nth; }
  // Caps the bytes in use; nullopt for no cap.
  void SetLimit(std::optional<std::size_t> limit) { limit_ = limit; }

 private:
  std::size_t in_use_ = 0;
  std::size_t requests_ = 0;
  std::size_t fail_at_ = 0;
  std::size_t fail_from_ = 0;
  std::optional<std::size_t> limit_;
};

// ---------------------------------------------------------------- console

// The keyboard service, the stand-in for the BIOS keyboard read: every key read goes
// through it, so that a hook (the help key) can be put in front.
using KeyboardService = std::function<KeyCode()>;

// Frame characters in the order top-left, bottom-left, top-right, bottom-right,
// horizontal, vertical.
using FrameChars = std::array<std::uint8_t, 6>;
inline constexpr FrameChars kDefaultFrame{0xD5, 0xD4, 0xB8, 0xBE, 0xCD, 0xB3};

// Cell contents saved from a rectangle, row by row.
using CellBuffer = std::vector<Cell>;

class Console {
 public:
  // InitConsole: takes the mode from the back end, the text attribute 07h, the whole
  // screen as the active window, the cursor at the top left as an underline.
  explicit Console(ConsoleBackend& backend);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  ConsoleBackend& Backend() { return backend_; }
  dos::Clock& Clock() { return backend_.Clock(); }
  AllocationGate& Memory() { return memory_; }
  const Screen& GetScreen() const { return screen_; }
  VideoMode Mode() const { return mode_; }
  int ScreenColumns() const { return kColumns; }
  int ScreenRows() const { return kRows; }

  // Writes never move the cursor; cells outside the screen are skipped.
  void PutText(std::string_view text, int row, int col, std::uint8_t attr);
  // Row and column relative to the active window; attr goes through MapAttr. Cells
  // outside the window are skipped.
  void PutTextInWindow(std::string_view text, int row, int col, std::uint8_t attr);
  // Characters only; the cells keep their attributes.
  void PutChars(std::string_view text, int row, int col);

  void SetFrameChars(const FrameChars& chars) { frame_ = chars; }
  const FrameChars& GetFrameChars() const { return frame_; }
  // The box in the current frame characters, the header centred on the top edge and
  // cut to the inner width.
  void DrawFrame(int left, int top, int right, int bottom, std::uint8_t frame_attr,
                 std::uint8_t header_attr, std::string_view header);

  // Copies the cells of a rectangle into buffer; with allocate, first asks the
  // memory gate for rows x columns x 2 bytes and answers false when refused.
  bool SaveRect(int left, int top, int right, int bottom, bool allocate, CellBuffer& buffer);
  // Writes the cells back; with release, frees and clears the buffer.
  void RestoreRect(int left, int top, int right, int bottom, bool release, CellBuffer& buffer);

  // Ignores an impossible rectangle; otherwise moves the cursor to its top left.
  void SetActiveWindow(int left, int top, int right, int bottom);
  const Rect& ActiveWindow() const { return window_; }
  // Sets the rectangle without moving the cursor.
  void SetActiveWindowRect(const Rect& rect) { window_ = rect; }
  // Blanks the active window in the text attribute; cursor to its top left.
  void ClearWindow();
  // Blanks from the cursor to the window's right edge.
  void ClearLineEnd();
  std::uint8_t TextAttr() const { return text_attr_; }
  void SetTextAttr(std::uint8_t attr) { text_attr_ = attr; }
  // Sets the background (0-7) of the text attribute.
  void SetBackground(std::uint8_t colour);
  // Unchanged in colour; in monochrome each nibble becomes 0, 1, 7 or 15.
  std::uint8_t MapAttr(std::uint8_t attr) const;

  void HideCursor();
  void ShowCursor();  // underline
  void HalfBlockCursor();
  void FullBlockCursor();
  void SetCursorLines(std::uint8_t start, std::uint8_t end);
  // Position word: row high byte, column low byte (both 1-based); shape word: start
  // line high byte, end line low byte.
  void GetCursor(std::uint16_t& position, std::uint16_t& shape) const;
  void SetCursor(std::uint16_t position, std::uint16_t shape);
  // Window-relative; ignored outside the window.
  void MoveCursor(int col, int row);
  void MoveCursorAbs(int col, int row);
  int CursorColumn() const { return cursor_.col; }
  int CursorRow() const { return cursor_.row; }
  std::uint8_t CursorStartLine() const { return cursor_.start_line; }
  std::uint8_t CursorEndLine() const { return cursor_.end_line; }
  const CursorState& Cursor() const { return cursor_; }

  // Waits for a key through the keyboard service and removes it.
  KeyCode ReadKeyCode();
  // 0 for an extended key, then its scan code on the next call; 3 for a key word of 0.
  std::uint8_t ReadKeyChar();
  // A key is waiting (the pending scan code of ReadKeyChar counts). Not hooked.
  bool KeyWaiting();
  // Looks at the next key without removing it. Not hooked.
  bool PeekKeyCode(KeyCode& key);
  // Discards type-ahead.
  void FlushKeys();
  // Presents the screen and waits until a key is waiting or the timeout passes;
  // true when a key is waiting. Used by the clock so that it never spins.
  bool WaitForKey(std::optional<std::chrono::milliseconds> timeout);

  // The keyboard service every read goes through; Replace gives back the previous.
  KeyboardService ReplaceKeyboardService(KeyboardService service);
  // The service that reads straight from the back end.
  KeyCode BaseReadKey();

  void ToneOn(int hz);  // below 19 Hz ignored
  void ToneOff();
  bool ToneSounding() const { return tone_on_; }
  void Pause(std::chrono::milliseconds duration);
  // The attention sound.
  void Beep();

  bool BreakStop() const { return break_stop_; }
  void SetBreakStop(bool on) { break_stop_ = on; }

  // Sends the screen to the back end now.
  void Present();

 private:
  std::optional<KeyCode> TakeFromBackend(std::optional<std::chrono::milliseconds> timeout);

  ConsoleBackend& backend_;
  VideoMode mode_;
  Screen screen_;
  Rect window_;
  CursorState cursor_;
  std::uint8_t text_attr_ = 0x07;
  FrameChars frame_ = kDefaultFrame;
  std::deque<KeyCode> typeahead_;
  std::optional<std::uint8_t> pending_scan_;
  KeyboardService keyboard_;
  AllocationGate memory_;
  bool tone_on_ = false;
  bool break_stop_ = true;
};

}  // namespace console
