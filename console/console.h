// The console on which every screen rests: the screen the program draws into, the
// keyboard and the speaker, over a back end that presents the screen and supplies keys.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/memory_gate.h"
#include "console/screen.h"
#include "dos/dos.h"

namespace console {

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

  // Whether a saved rectangle's buffer is counted by the memory gate: asked for when
  // saved, given back when restored.
  enum class Gate { Counted, Uncounted };
  // Copies the cells of a rectangle into buffer; a counted buffer first asks the
  // memory gate for rows x columns x 2 bytes and answers false when refused.
  bool SaveRect(int left, int top, int right, int bottom, Gate gate, CellBuffer& buffer);
  // Writes the cells back; a counted buffer is then freed and cleared.
  void RestoreRect(int left, int top, int right, int bottom, Gate gate, CellBuffer& buffer);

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
  void MoveCursor(int row, int col);
  void MoveCursorAbs(int row, int col);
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
  KeyQueue typeahead_;
  std::optional<std::uint8_t> pending_scan_;
  KeyboardService keyboard_;
  AllocationGate memory_;
  bool tone_on_ = false;
  bool break_stop_ = true;
};

}  // namespace console
