// The Console: drawing, windows, the cursor, keys and sound over a back end.
#include "console/console.h"

#include <algorithm>
#include <utility>

namespace console {

namespace {
constexpr std::uint8_t kCursorHiddenLine = 0x20;

bool ValidRect(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= kColumns && bottom <= kRows && left <= right &&
         top <= bottom;
}
}  // namespace

Console::Console(ConsoleBackend& backend)
    : backend_(backend),
      mode_(backend.Mode()),
      keyboard_([this] { return BaseReadKey(); }) {
  // The text attribute is the one under the cursor; on a fresh screen that is 07h.
  text_attr_ = screen_.At(cursor_.row, cursor_.col).attr;
  ShowCursor();
}

void Console::PutText(std::string_view text, int row, int col, std::uint8_t attr) {
  if (row < 1 || row > kRows || col > kColumns) return;
  // The part on the screen is found once: the menu writes a few hundred cells a move.
  const auto skip = static_cast<std::size_t>(std::max(0LL, 1 - static_cast<long long>(col)));
  if (skip >= text.size()) return;
  const int first = col < 1 ? 1 : col;
  const std::size_t count = std::min(text.size() - skip, static_cast<std::size_t>(kColumns - first + 1));
  for (std::size_t i = 0; i < count; ++i) {
    screen_.At(row, first + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(text[skip + i]), attr};
  }
}

void Console::PutTextInWindow(std::string_view text, int row, int col, std::uint8_t attr) {
  const int r = window_.top + row - 1;
  if (r < window_.top || r > window_.bottom) return;
  const std::uint8_t mapped = MapAttr(attr);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = window_.left + col - 1 + static_cast<int>(i);
    if (c >= window_.left && c <= window_.right && Screen::Inside(r, c)) {
      screen_.At(r, c) = Cell{static_cast<std::uint8_t>(text[i]), mapped};
    }
  }
}

void Console::PutChars(std::string_view text, int row, int col) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (Screen::Inside(row, c)) screen_.At(row, c).ch = static_cast<std::uint8_t>(text[i]);
  }
}

// The header starts at left + 1 + (inner - length) / 2, so an odd spare column goes
// to the right of it.
void Console::DrawFrame(int left, int top, int right, int bottom, std::uint8_t frame_attr,
                        std::uint8_t header_attr, std::string_view header) {
  if (right <= left || bottom <= top) return;
  auto put = [this, frame_attr](int row, int col, std::uint8_t ch) {
    if (Screen::Inside(row, col)) screen_.At(row, col) = Cell{ch, frame_attr};
  };
  const auto [top_left, bottom_left, top_right, bottom_right, horizontal, vertical] = frame_;
  for (int c = left + 1; c < right; ++c) {
    put(top, c, horizontal);
    put(bottom, c, horizontal);
  }
  for (int r = top + 1; r < bottom; ++r) {
    put(r, left, vertical);
    put(r, right, vertical);
  }
  put(top, left, top_left);
  put(bottom, left, bottom_left);
  put(top, right, top_right);
  put(bottom, right, bottom_right);

  const int inner = right - left - 1;
  const std::string_view cut = header.substr(0, std::min(header.size(), static_cast<std::size_t>(inner)));
  if (cut.empty()) return;
  PutText(cut, top, left + 1 + (inner - static_cast<int>(cut.size())) / 2, header_attr);
}

// A rectangle that is not on the screen is refused: there would be nothing sound to
// copy or to write back.
bool Console::SaveRect(int left, int top, int right, int bottom, Gate gate, CellBuffer& buffer) {
  if (!ValidRect(left, top, right, bottom)) return false;
  const std::size_t cells = static_cast<std::size_t>(right - left + 1) * static_cast<std::size_t>(bottom - top + 1);
  if (gate == Gate::Counted && !memory_.TryAllocate(cells * 2)) return false;
  buffer.clear();
  buffer.reserve(cells);
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) buffer.push_back(screen_.At(r, c));
  }
  return true;
}

// Writes back as many cells as the buffer holds; the release gives back what the
// buffer's allocation counted, and an empty buffer releases nothing.
void Console::RestoreRect(int left, int top, int right, int bottom, Gate gate, CellBuffer& buffer) {
  if (ValidRect(left, top, right, bottom)) {
    std::size_t i = 0;
    for (int r = top; r <= bottom && i < buffer.size(); ++r) {
      for (int c = left; c <= right && i < buffer.size(); ++c) screen_.At(r, c) = buffer[i++];
    }
  }
  if (gate == Gate::Counted && !buffer.empty()) {
    memory_.Release(buffer.size() * 2);
    buffer.clear();
    buffer.shrink_to_fit();
  }
}

void Console::SetActiveWindow(int left, int top, int right, int bottom) {
  if (!ValidRect(left, top, right, bottom)) return;
  window_ = Rect{left, top, right, bottom};
  cursor_.col = left;
  cursor_.row = top;
}

void Console::ClearWindow() {
  for (int r = window_.top; r <= window_.bottom; ++r) {
    for (int c = window_.left; c <= window_.right; ++c) {
      if (Screen::Inside(r, c)) screen_.At(r, c) = Cell{' ', text_attr_};
    }
  }
  cursor_.col = window_.left;
  cursor_.row = window_.top;
}

void Console::ClearLineEnd() {
  if (cursor_.row < window_.top || cursor_.row > window_.bottom) return;
  for (int c = std::max(cursor_.col, window_.left); c <= window_.right; ++c) {
    if (Screen::Inside(cursor_.row, c)) screen_.At(cursor_.row, c) = Cell{' ', text_attr_};
  }
}

// Keeps the foreground and drops the blink bit with the old background.
void Console::SetBackground(std::uint8_t colour) {
  text_attr_ = static_cast<std::uint8_t>((text_attr_ & 0x0F) | ((colour & 0x07) << 4));
}

// Monochrome: a black or blue background is normal video, the foreground becoming
// 0 (black), 1 (blue: underlined on a mono card), 15 (any intense colour) or 7; any
// other background is reverse video, 70h. Blink is dropped.
std::uint8_t Console::MapAttr(std::uint8_t attr) const {
  if (mode_ != VideoMode::Mono) return attr;
  const std::uint8_t fg = attr & 0x0F;
  const std::uint8_t bg = (attr >> 4) & 0x07;
  if (bg > 1) return 0x70;
  if (fg == 0) return 0x00;
  if (fg == 1) return 0x01;
  return (fg & 0x08) ? 0x0F : 0x07;
}

// Shapes in the scan lines of a colour card's 8-line cell; the half block covers the
// lower half.
void Console::HideCursor() { SetCursorLines(kCursorHiddenLine, 0); }
void Console::ShowCursor() { SetCursorLines(6, 7); }
void Console::HalfBlockCursor() { SetCursorLines(4, 7); }
void Console::FullBlockCursor() { SetCursorLines(0, 7); }

void Console::SetCursorLines(std::uint8_t start, std::uint8_t end) {
  cursor_.start_line = start;
  cursor_.end_line = end;
}

void Console::GetCursor(std::uint16_t& position, std::uint16_t& shape) const {
  position = static_cast<std::uint16_t>((cursor_.row << 8) | cursor_.col);
  shape = static_cast<std::uint16_t>((cursor_.start_line << 8) | cursor_.end_line);
}

// A position off the screen is not taken; the shape always is.
void Console::SetCursor(std::uint16_t position, std::uint16_t shape) {
  MoveCursorAbs(position >> 8, position & 0xFF);
  SetCursorLines(static_cast<std::uint8_t>(shape >> 8), static_cast<std::uint8_t>(shape & 0xFF));
}

void Console::MoveCursor(int row, int col) {
  const int c = window_.left + col - 1;
  const int r = window_.top + row - 1;
  if (col < 1 || row < 1 || c > window_.right || r > window_.bottom) return;
  MoveCursorAbs(r, c);
}

void Console::MoveCursorAbs(int row, int col) {
  if (!Screen::Inside(row, col)) return;
  cursor_.col = col;
  cursor_.row = row;
}

// ---------------------------------------------------------------- keys

std::optional<KeyCode> Console::TakeFromBackend(std::optional<std::chrono::milliseconds> timeout) {
  std::optional<KeyCode> key = backend_.WaitKey(timeout);
  if (key) typeahead_.Push(*key);
  return key;
}

// A back end that gives up a wait without a key (it should not) yields the key word
// 0, which readers see as Ctrl-Break, rather than a wait that spins.
KeyCode Console::BaseReadKey() {
  Present();
  if (typeahead_.Empty()) {
    std::optional<KeyCode> key = backend_.WaitKey(std::nullopt);
    return key.value_or(keys::kNone);
  }
  const KeyCode key = typeahead_.Front();
  typeahead_.Pop();
  return key;
}

KeyboardService Console::ReplaceKeyboardService(KeyboardService service) {
  return std::exchange(keyboard_, std::move(service));
}

KeyCode Console::ReadKeyCode() { return keyboard_ ? keyboard_() : BaseReadKey(); }

std::uint8_t Console::ReadKeyChar() {
  if (pending_scan_) return *std::exchange(pending_scan_, std::nullopt);
  const KeyCode key = ReadKeyCode();
  if (key.code == 0) return 3;
  if (key.IsExtended()) {
    pending_scan_ = key.Scan();
    return 0;
  }
  return key.Char();
}

bool Console::KeyWaiting() {
  return pending_scan_.has_value() || !typeahead_.Empty() ||
         TakeFromBackend(std::chrono::milliseconds{0}).has_value();
}

// With a scan code pending, the next thing read is that scan code, so that is shown
// as the key (character = scan code).
bool Console::PeekKeyCode(KeyCode& key) {
  if (pending_scan_) {
    key = KeyCode{*pending_scan_};
    return true;
  }
  if (typeahead_.Empty() && !TakeFromBackend(std::chrono::milliseconds{0})) return false;
  key = typeahead_.Front();
  return true;
}

void Console::FlushKeys() {
  typeahead_.Clear();
  pending_scan_.reset();
  while (backend_.WaitKey(std::chrono::milliseconds{0})) {
  }
}

bool Console::WaitForKey(std::optional<std::chrono::milliseconds> timeout) {
  if (KeyWaiting()) return true;
  Present();
  return TakeFromBackend(timeout).has_value();
}

// ---------------------------------------------------------------- sound

// The speaker is a bell: the first tone after silence rings it once.
void Console::ToneOn(int hz) {
  if (hz < 19) return;
  if (!tone_on_) backend_.Bell();
  tone_on_ = true;
}

void Console::ToneOff() { tone_on_ = false; }

void Console::Pause(std::chrono::milliseconds duration) {
  Present();
  backend_.Sleep(duration);
}

void Console::Beep() {
  ToneOn(3200);
  Pause(std::chrono::milliseconds{28});
  ToneOn(670);
  Pause(std::chrono::milliseconds{10});
  ToneOff();
}

void Console::Present() { backend_.Present(screen_, cursor_); }

}  // namespace console
