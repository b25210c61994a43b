#include "ui/window.h"

namespace ui {

namespace {

void ActivateWindow(console::Console& con, const Window& w) {
  const console::Rect& r = w.InnerRect;
  con.SetActiveWindow(r.left, r.top, r.right, r.bottom);
  con.MoveCursorAbs(w.OwnState.CursorColumn, w.OwnState.CursorRow);
  con.SetCursorLines(w.OwnState.CursorStartLine, w.OwnState.CursorEndLine);
}

}  // namespace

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

void PutScreenState(console::Console& con, const ScreenState& s) {
  con.SetTextAttr(s.TextAttr);
  con.SetFrameChars(s.FrameChars);
  con.SetActiveWindowRect(s.ActiveWindow);  // the cursor does not move here
  con.SetCursorLines(s.CursorStartLine, s.CursorEndLine);
  con.MoveCursorAbs(s.CursorColumn, s.CursorRow);
}

bool BuildWindow(Windows& windows, Window*& window, int left, int top, int right, int bottom,
                 bool framed, bool clearOnShow, bool keepContents, std::uint8_t windowAttr,
                 std::uint8_t frameAttr, std::uint8_t headerAttr, std::string_view header) {
  window = nullptr;
  console::Console& con = windows.console;
  // The box is saved and restored cell by cell, so it must lie on the screen.
  if (left < 1 || top < 1 || right > con.ScreenColumns() || bottom > con.ScreenRows() ||
      left > right || top > bottom) {
    return false;
  }
  console::AllocationGate& memory = con.Memory();
  if (!memory.TryAllocate(sizeof(Window))) return false;
  auto* w = new Window{};

  const int columns = right - left + 1;
  const int rows = bottom - top + 1;
  const auto cells = static_cast<std::size_t>(columns * rows);
  w->CellBufferSize = static_cast<std::uint16_t>(columns * 2 * rows);

  auto fail = [&] {
    FreeWindow(windows, w);
    return false;
  };
  if (!memory.TryAllocate(w->CellBufferSize)) return fail();
  w->CoveredCells.assign(cells, console::Cell{});
  if (keepContents) {
    if (!memory.TryAllocate(w->CellBufferSize)) return fail();
    w->ContentCells.assign(cells, console::Cell{});
  }
  if (!header.empty()) {
    if (!memory.TryAllocate(header.size() + 1)) return fail();
    w->HeaderText = std::string(header);
  }

  w->WindowAttr = con.MapAttr(windowAttr);
  w->HeaderAttr = con.MapAttr(headerAttr);
  if (columns <= 2 || rows <= 2) framed = false;
  w->OuterRect = console::Rect{left, top, right, bottom};
  if (framed) {
    w->InnerRect = console::Rect{left + 1, top + 1, right - 1, bottom - 1};
    w->OwnState.FrameChars = con.GetFrameChars();
    w->FrameAttr = con.MapAttr(frameAttr);
  } else {
    w->InnerRect = w->OuterRect;
    w->OwnState.FrameChars = console::FrameChars{' ', ' ', ' ', ' ', ' ', ' '};
    w->FrameAttr = w->WindowAttr;
  }
  if (w->InnerRect.left > w->InnerRect.right || w->InnerRect.top > w->InnerRect.bottom) {
    return fail();
  }
  w->Framed = framed;
  w->ClearOnShow = clearOnShow;
  w->KeepContents = keepContents;
  w->OwnState.ActiveWindow = w->InnerRect;
  w->OwnState.CursorStartLine = con.CursorStartLine();
  w->OwnState.CursorEndLine = con.CursorEndLine();
  w->OwnState.CursorColumn = w->InnerRect.left;
  w->OwnState.CursorRow = w->InnerRect.top;
  w->OwnState.TextAttr = w->WindowAttr;
  window = w;
  return true;
}

bool ShowWindow(Windows& windows, Window* w) {
  if (w == nullptr || w->Shown) return false;
  console::Console& con = windows.console;
  if (!con.Memory().TryAllocate(kWindowNodeSize)) return false;
  windows.WindowStack.push_back(w);

  w->SavedState = TakeScreenState(con);
  const console::Rect& o = w->OuterRect;
  con.SaveRect(o.left, o.top, o.right, o.bottom, false, w->CoveredCells);

  con.SetTextAttr(w->WindowAttr);
  con.SetFrameChars(w->OwnState.FrameChars);
  con.SetActiveWindow(w->InnerRect.left, w->InnerRect.top, w->InnerRect.right, w->InnerRect.bottom);
  if (w->KeepContents && w->Drawn) {
    con.RestoreRect(o.left, o.top, o.right, o.bottom, false, w->ContentCells);
  } else {
    if (w->Framed) {
      con.DrawFrame(o.left, o.top, o.right, o.bottom, w->FrameAttr, w->HeaderAttr,
                    w->HeaderText.value_or(std::string()));
    }
    if (w->ClearOnShow) con.ClearWindow();
  }
  ActivateWindow(con, *w);
  w->Shown = true;
  w->Drawn = true;
  return true;
}

Window* HideTopWindow(Windows& windows) {
  Window* w = windows.TopWindow();
  if (w == nullptr) return nullptr;
  console::Console& con = windows.console;
  const console::Rect& o = w->OuterRect;
  if (w->KeepContents) con.SaveRect(o.left, o.top, o.right, o.bottom, false, w->ContentCells);

  w->OwnState.CursorStartLine = con.CursorStartLine();
  w->OwnState.CursorEndLine = con.CursorEndLine();
  if (w->ClearOnShow) {
    w->OwnState.CursorColumn = w->InnerRect.left;
    w->OwnState.CursorRow = w->InnerRect.top;
  } else {
    w->OwnState.CursorColumn = con.CursorColumn();
    w->OwnState.CursorRow = con.CursorRow();
  }
  con.RestoreRect(o.left, o.top, o.right, o.bottom, false, w->CoveredCells);
  PutScreenState(con, w->SavedState);

  w->Shown = false;
  windows.WindowStack.pop_back();
  con.Memory().Release(kWindowNodeSize);
  return w;
}

void FreeWindow(Windows& windows, Window* w) {
  // A shown window is still on the stack; freeing it would leave the stack dangling.
  if (w == nullptr || w->Shown) return;
  console::AllocationGate& memory = windows.console.Memory();
  if (w->HeaderText) memory.Release(w->HeaderText->size() + 1);
  if (!w->CoveredCells.empty()) memory.Release(w->CellBufferSize);
  if (!w->ContentCells.empty()) memory.Release(w->CellBufferSize);
  memory.Release(sizeof(Window));
  delete w;
}

}  // namespace ui
