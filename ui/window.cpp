// The window manager: building, showing, hiding and freeing pop-up windows, and the
// console state each one replaces and puts back.
#include "ui/window.h"

namespace ui {

namespace {

// The cell buffers are sized and counted once, in BuildWindow: showing and hiding
// neither ask the memory gate for them nor give them back.
constexpr auto kWindowBuffers = console::Console::Gate::Uncounted;

// Used by ShowWindow as its last console step, after drawing, so that the cursor ends where
// OwnState says. That position is absolute, hence MoveCursorAbs rather than a move relative to the
// text area.
void ActivateWindow(console::Console& con, const Window& w) {
  const console::Rect& r = w.InnerRect;
  con.SetActiveWindow(r.left, r.top, r.right, r.bottom);
  con.MoveCursorAbs(w.OwnState.CursorRow, w.OwnState.CursorColumn);
  con.SetCursorLines(w.OwnState.CursorStartLine, w.OwnState.CursorEndLine);
}

}  // namespace

// Windows dropped here keep their Shown flag, and FreeWindow and ShowWindow refuse a window with
// it set, so call this while nothing is shown.
void InitWindows(Windows& windows) { windows.WindowStack.clear(); }

ScreenState TakeScreenState(const console::Console& con) {
  ScreenState s;
  s.ActiveWindow = con.ActiveWindow();
  s.CursorStartLine = con.CursorStartLine();
  s.CursorEndLine = con.CursorEndLine();
  s.CursorColumn = con.CursorColumn();
  s.CursorRow = con.CursorRow();
  s.TextAttr = con.TextAttr();
  s.FrameChars = con.GetFrameChars();
  return s;
}

// The counterpart of TakeScreenState: a field added to ScreenState must be handled in both, or
// hiding a window will not bring it back.
void PutScreenState(console::Console& con, const ScreenState& s) {
  con.SetTextAttr(s.TextAttr);
  con.SetFrameChars(s.FrameChars);
  con.SetActiveWindowRect(s.ActiveWindow);  // the cursor does not move here
  con.SetCursorLines(s.CursorStartLine, s.CursorEndLine);
  con.MoveCursorAbs(s.CursorRow, s.CursorColumn);
}

// Each part is counted at the memory gate before it is filled in. An early return destroys owned,
// and FreeWindow then releases just the parts that are present.
OwnedWindow BuildWindow(Windows& windows, const console::Rect& outer, WindowOptions options,
                        std::uint8_t window_attr, std::uint8_t frame_attr,
                        std::uint8_t header_attr, std::string_view header) {
  console::Console& con = windows.console;
  const auto [left, top, right, bottom] = outer;
  // The box is saved and restored cell by cell, so it must lie on the screen.
  if (left < 1 || top < 1 || right > con.ScreenColumns() || bottom > con.ScreenRows() ||
      left > right || top > bottom) {
    return {};
  }
  console::AllocationGate& memory = con.Memory();
  if (!memory.TryAllocate(sizeof(Window))) return {};
  OwnedWindow owned(windows, std::make_unique<Window>());
  Window* w = owned.get();

  const int columns = right - left + 1;
  const int rows = bottom - top + 1;
  const auto cells = static_cast<std::size_t>(columns * rows);
  // Two bytes are counted per cell, so a box of 80 by 25 counts 4000 for each buffer.
  w->CellBufferSize = static_cast<std::uint16_t>(columns * 2 * rows);

  // Every way out before the end frees what was counted so far.
  if (!memory.TryAllocate(w->CellBufferSize)) return {};
  w->CoveredCells.assign(cells, console::Cell{});
  if (options.keep_contents) {
    if (!memory.TryAllocate(w->CellBufferSize)) return {};
    w->ContentCells.assign(cells, console::Cell{});
  }
  if (!header.empty()) {
    if (!memory.TryAllocate(header.size() + 1)) return {};
    w->HeaderText = std::string(header);
  }

  w->WindowAttr = con.MapAttr(window_attr);
  w->HeaderAttr = con.MapAttr(header_attr);
  // A frame uses two columns and two rows, so 3 by 3 is the smallest framed box and leaves one
  // cell for text.
  const bool framed = options.framed && columns > 2 && rows > 2;
  w->OuterRect = outer;
  if (framed) {
    w->InnerRect = console::Rect{left + 1, top + 1, right - 1, bottom - 1};
    w->OwnState.FrameChars = con.GetFrameChars();
    w->FrameAttr = con.MapAttr(frame_attr);
  } else {
    w->InnerRect = w->OuterRect;
    w->OwnState.FrameChars = console::FrameChars{' ', ' ', ' ', ' ', ' ', ' '};
    w->FrameAttr = w->WindowAttr;
  }
  if (w->InnerRect.left > w->InnerRect.right || w->InnerRect.top > w->InnerRect.bottom) {
    return {};
  }
  w->Framed = framed;
  w->ClearOnShow = options.clear_on_show;
  w->KeepContents = options.keep_contents;
  w->OwnState.ActiveWindow = w->InnerRect;
  w->OwnState.CursorStartLine = con.CursorStartLine();
  w->OwnState.CursorEndLine = con.CursorEndLine();
  // The first showing puts the cursor here, at the top-left of the text area; HideTopWindow
  // updates the position for later showings.
  w->OwnState.CursorColumn = w->InnerRect.left;
  w->OwnState.CursorRow = w->InnerRect.top;
  w->OwnState.TextAttr = w->WindowAttr;
  return owned;
}

bool ShowWindow(Windows& windows, Window* w) {
  if (w == nullptr || w->Shown) return false;
  console::Console& con = windows.console;
  // Asked for before anything changes, so a refusal leaves the screen, the console state and the
  // stack untouched.
  if (!con.Memory().TryAllocate(kWindowNodeSize)) return false;
  windows.WindowStack.push_back(w);

  // The state and the covered cells must both be taken before the first change below, or hiding
  // would restore the window's own colours and box.
  w->SavedState = TakeScreenState(con);
  const console::Rect& o = w->OuterRect;
  con.SaveRect(o.left, o.top, o.right, o.bottom, kWindowBuffers, w->CoveredCells);

  con.SetTextAttr(w->WindowAttr);
  con.SetFrameChars(w->OwnState.FrameChars);
  con.SetActiveWindow(w->InnerRect.left, w->InnerRect.top, w->InnerRect.right, w->InnerRect.bottom);
  // Before the first drawing ContentCells holds only default cells, so Drawn is needed as well.
  // The saved cells span OuterRect, so the frame and header come back with the text.
  if (w->KeepContents && w->Drawn) {
    con.RestoreRect(o.left, o.top, o.right, o.bottom, kWindowBuffers, w->ContentCells);
  } else {
    if (w->Framed) {
      con.DrawFrame(o.left, o.top, o.right, o.bottom, w->FrameAttr, w->HeaderAttr,
                    w->HeaderText.value_or(std::string()));
    }
    // Without ClearOnShow the text area keeps showing the cells it covers.
    if (w->ClearOnShow) con.ClearWindow();
  }
  ActivateWindow(con, *w);
  w->Shown = true;
  w->Drawn = true;
  return true;
}

// Only the top window can go, because its CoveredCells may include parts of the windows beneath
// it. The record stays with its owner and can be shown again.
Window* HideTopWindow(Windows& windows) {
  Window* w = windows.TopWindow();
  if (w == nullptr) return nullptr;
  console::Console& con = windows.console;
  const console::Rect& o = w->OuterRect;
  // Has to come before the covered cells are restored, which overwrites the window on the screen.
  if (w->KeepContents) con.SaveRect(o.left, o.top, o.right, o.bottom, kWindowBuffers, w->ContentCells);

  // Read before PutScreenState replaces the cursor with the one from before the window was shown.
  w->OwnState.CursorStartLine = con.CursorStartLine();
  w->OwnState.CursorEndLine = con.CursorEndLine();
  if (w->ClearOnShow) {
    w->OwnState.CursorColumn = w->InnerRect.left;
    w->OwnState.CursorRow = w->InnerRect.top;
  } else {
    w->OwnState.CursorColumn = con.CursorColumn();
    w->OwnState.CursorRow = con.CursorRow();
  }
  con.RestoreRect(o.left, o.top, o.right, o.bottom, kWindowBuffers, w->CoveredCells);
  PutScreenState(con, w->SavedState);

  w->Shown = false;
  windows.WindowStack.pop_back();
  con.Memory().Release(kWindowNodeSize);
  return w;
}

void FreeWindow(OwnedWindow& owned) {
  Window* w = owned.get();
  // A shown window is still on the stack; freeing it would leave the stack dangling.
  if (w == nullptr || w->Shown) return;
  console::AllocationGate& memory = owned.windows_->console.Memory();
  // These releases mirror the amounts counted in BuildWindow, and a header or buffer that was
  // never filled in is skipped. Change both places together.
  if (w->HeaderText) memory.Release(w->HeaderText->size() + 1);
  if (!w->CoveredCells.empty()) memory.Release(w->CellBufferSize);
  if (!w->ContentCells.empty()) memory.Release(w->CellBufferSize);
  memory.Release(sizeof(Window));
  owned.window_.reset();
  owned.windows_ = nullptr;
}

// The Window itself stays at the same address, so a pointer on the stack remains valid when
// ownership moves.
OwnedWindow::OwnedWindow(OwnedWindow&& other) noexcept
    : windows_(std::exchange(other.windows_, nullptr)), window_(std::move(other.window_)) {}

OwnedWindow& OwnedWindow::operator=(OwnedWindow&& other) noexcept {
  if (this != &other) {
    // Lets go of the window held so far before taking the new one; without the self-check this
    // would close the very window being assigned.
    Close();
    windows_ = std::exchange(other.windows_, nullptr);
    window_ = std::move(other.window_);
  }
  return *this;
}

OwnedWindow::~OwnedWindow() { Close(); }

void OwnedWindow::Close() {
  if (!window_) return;
  // Hiding clears Shown, so a window that was on top goes on to be freed just below.
  if (window_->Shown && windows_->TopWindow() == window_.get()) HideTopWindow(*windows_);
  if (!window_->Shown) {
    FreeWindow(*this);
    return;
  }
  // Shown under another window: the stack still points at it, so it must outlive
  // this owner rather than leave the stack dangling.
  static_cast<void>(window_.release());
  windows_ = nullptr;
}

}  // namespace ui
