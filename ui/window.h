// Pop-up windows: boxes drawn over the screen and taken away again so that the screen
// and the console state are exactly as before. Shown windows form a stack; only the top
// one can be hidden.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// One window, reached through the OwnedWindow that BuildWindow gives.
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

// How BuildWindow makes a window; name the fields: {.framed = true, .clear_on_show = true}.
struct WindowOptions {
  bool framed = false;         // forced off for boxes of 2 columns or 2 rows or fewer
  bool clear_on_show = false;  // blank the text area whenever the window is drawn afresh
  bool keep_contents = false;  // hold the window's own cells while it is hidden
};

// Owns a built window and gives its bytes back to the memory gate when it goes (or
// at FreeWindow). A window that is still the top of the stack is hidden first, so
// that leaving early (a key script running dry in a test) puts the screen back.
// Empty ("none") when default-made, moved from, freed, or given by a BuildWindow
// that failed.
class OwnedWindow {
 public:
  OwnedWindow() = default;
  OwnedWindow(OwnedWindow&& other) noexcept;
  OwnedWindow& operator=(OwnedWindow&& other) noexcept;
  OwnedWindow(const OwnedWindow&) = delete;
  OwnedWindow& operator=(const OwnedWindow&) = delete;
  ~OwnedWindow();

  Window* get() const { return window_.get(); }
  Window* operator->() const { return window_.get(); }
  explicit operator bool() const { return window_ != nullptr; }

 private:
  friend OwnedWindow BuildWindow(Windows& windows, const console::Rect& outer,
                                 WindowOptions options, std::uint8_t window_attr,
                                 std::uint8_t frame_attr, std::uint8_t header_attr,
                                 std::string_view header);
  friend void FreeWindow(OwnedWindow& window);
  OwnedWindow(Windows& windows, std::unique_ptr<Window> window)
      : windows_(&windows), window_(std::move(window)) {}
  // Hides the window if it is on top, then frees it unless it is still shown.
  void Close();

  Windows* windows_ = nullptr;
  std::unique_ptr<Window> window_;
};

// Bytes counted against the memory gate for one stack node (window link + link below).
inline constexpr std::size_t kWindowNodeSize = 2 * sizeof(void*);

// Empties the window stack (nothing is drawn or freed).
void InitWindows(Windows& windows);

// Allocates and fills a window on the rectangle outer; nothing is drawn. None
// (nothing left allocated) when memory is short or the rectangle is impossible or
// off the screen.
OwnedWindow BuildWindow(Windows& windows, const console::Rect& outer, WindowOptions options,
                        std::uint8_t window_attr, std::uint8_t frame_attr,
                        std::uint8_t header_attr, std::string_view header);

// Saves what the window covers, draws it, makes its text area the active window and
// puts it on top of the stack. False (nothing done) for none, a window already shown,
// or no memory for the stack node.
bool ShowWindow(Windows& windows, Window* window);

// Takes the top window off the screen and the stack, putting back the screen and the
// console state from before it was shown; none when no window is shown.
Window* HideTopWindow(Windows& windows);

// Releases the header copy, both cell buffers and the record, leaving window none;
// none is ignored. A shown window is refused and stays as it is.
void FreeWindow(OwnedWindow& window);

// The console's current state, and putting one back (the active window is set
// without moving the cursor; then the cursor lines and position).
ScreenState TakeScreenState(const console::Console& console);
void PutScreenState(console::Console& console, const ScreenState& state);

}  // namespace ui
