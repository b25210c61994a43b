// Pop-up windows: boxes drawn over the screen and taken away again so that the screen
// and the console state are exactly as before. Shown windows form a stack; only the top
// one can be hidden.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace ui {

// The console state that a window replaces and puts back.
struct ScreenState {
  console::Rect ActiveWindow;  // top-left and bottom-right corners
  std::uint8_t CursorStartLine = 6;
  std::uint8_t CursorEndLine = 7;
  int CursorColumn = 1;  // absolute
  int CursorRow = 1;     // absolute
  std::uint8_t TextAttr = 0x07;
  console::FrameChars FrameChars = console::kDefaultFrame;
  friend bool operator==(const ScreenState&, const ScreenState&) = default;
};

// One window; the caller holds the pointer from BuildWindow to FreeWindow.
struct Window {
  console::Rect InnerRect;  // the text area
  console::Rect OuterRect;  // the whole box, frame included
  std::uint8_t FrameAttr = 0;
  std::uint8_t WindowAttr = 0;
  std::uint8_t HeaderAttr = 0;
  bool Framed = false;
  bool ClearOnShow = false;
  bool KeepContents = false;
  bool Shown = false;  // on the screen and on the window stack
  bool Drawn = false;  // shown at least once
  // The cells under OuterRect while shown, and the window's own cells while hidden
  // (sized only when KeepContents). Both are sized once, in BuildWindow.
  console::CellBuffer CoveredCells;
  console::CellBuffer ContentCells;
  std::uint16_t CellBufferSize = 0;       // bytes counted for each buffer
  std::optional<std::string> HeaderText;  // none for an empty header
  ScreenState OwnState;                   // the window's own rectangle, cursor and frame characters
  ScreenState SavedState;  // the console's state from just before the window was shown
};

// The window manager's state: the stack of shown windows, the newest last.
struct Windows {
  explicit Windows(console::Console& c) : console(c) {}
  console::Console& console;
  std::vector<Window*> WindowStack;
  // The window of the top node; none when nothing is shown.
  Window* TopWindow() const { return WindowStack.empty() ? nullptr : WindowStack.back(); }
};

// Bytes counted against the memory gate for one stack node (window link + link below).
inline constexpr std::size_t kWindowNodeSize = 2 * sizeof(void*);

// Empties the window stack (nothing is drawn or freed).
void InitWindows(Windows& windows);

// Allocates and fills a window; nothing is drawn. False (window none, nothing left
// allocated) when memory is short or the rectangle is impossible or off the screen.
// Boxes of 2 columns or 2 rows or fewer are never framed.
bool BuildWindow(Windows& windows, Window*& window, int left, int top, int right, int bottom,
                 bool framed, bool clearOnShow, bool keepContents, std::uint8_t windowAttr,
                 std::uint8_t frameAttr, std::uint8_t headerAttr, std::string_view header);

// Saves what the window covers, draws it, makes its text area the active window and
// puts it on top of the stack. False (nothing done) for none, a window already shown,
// or no memory for the stack node.
bool ShowWindow(Windows& windows, Window* window);

// Takes the top window off the screen and the stack, putting back the screen and the
// console state from before it was shown; none when no window is shown.
Window* HideTopWindow(Windows& windows);

// Releases the header copy, both cell buffers and the record; none is ignored. The
// window must not be shown (a shown window is refused and stays as it is).
void FreeWindow(Windows& windows, Window* window);

// The console's current state, and putting one back (the active window is set
// without moving the cursor; then the cursor lines and position).
ScreenState TakeScreenState(const console::Console& console);
void PutScreenState(console::Console& console, const ScreenState& state);

}  // namespace ui
