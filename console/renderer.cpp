// The screen as terminal bytes: only the cells that changed since the last frame,
// one cursor move per run of adjacent cells, one SGR per change of attribute.
#include "console/renderer.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace console {

namespace {

// DOS colour (low three bits) to ANSI colour index; the same table maps back.
constexpr std::array<int, 8> kDosToAnsi{0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int r, g, b;
};

// The VGA text-mode palette, indexed by DOS colour.
constexpr std::array<Rgb, 16> kVgaPalette{{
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

constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
constexpr std::string_view kClear = "\x1b[0m\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

// SGR code for a DOS colour: base 30 (foreground) or 40 (background), and the bright
// half of the palette at base + 60.
int AnsiCode(int colour, int base) {
  const int code = base + kDosToAnsi[static_cast<std::size_t>(colour & 7)];
  return (colour & 8) ? code + 60 : code;
}

void AppendRgb(std::string& out, int selector, int colour) {
  const Rgb& c = kVgaPalette[static_cast<std::size_t>(colour)];
  out += std::to_string(selector) + ";2;" + std::to_string(c.r) + ";" + std::to_string(c.g) +
         ";" + std::to_string(c.b);
}

}  // namespace

std::string AttrSgr(std::uint8_t attr, ColourMode mode) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x0F;  // bit 7 is the bright half
  std::string out = "\x1b[";
  switch (mode) {
    case ColourMode::Ansi16:
      out += std::to_string(AnsiCode(fg, 30)) + ";" + std::to_string(AnsiCode(bg, 40));
      break;
    case ColourMode::TrueColor:
      AppendRgb(out, 38, fg);
      out += ";";
      AppendRgb(out, 48, bg);
      break;
    case ColourMode::Mono: {
      // As a monochrome adapter shows it: a light background is reverse video, a
      // black foreground is invisible, foreground 1 is underlined, bit 3 is bold.
      out += "0";
      if (fg & 8) out += ";1";
      if ((bg & 7) == 7) {
        out += ";7";
      } else if ((fg & 7) == 0) {
        out += ";8";
      } else if ((fg & 7) == 1) {
        out += ";4";
      }
      break;
    }
  }
  out += "m";
  return out;
}

std::string_view CursorShapeSequence(CursorState::Shape shape) {
  switch (shape) {
    case CursorState::Shape::Underline: return "\x1b[3 q";  // blinking underline
    case CursorState::Shape::HalfBlock: return "\x1b[1 q";  // blinking block
    case CursorState::Shape::FullBlock: return "\x1b[2 q";  // steady block
    case CursorState::Shape::Hidden: break;
  }
  return "";
}

void Renderer::Resize(int rows, int cols) {
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  row_offset_ = std::max(0, (rows - kRows) / 2);
  col_offset_ = std::max(0, (cols - kColumns) / 2);
  Invalidate();
}

void Renderer::Invalidate() {
  shown_.reset();
  notice_shown_ = false;
  attr_.reset();
  at_row_.reset();
  at_col_.reset();
  cursor_shape_.reset();
}

void Renderer::MoveTo(std::string& out, int row, int col) {
  if (at_row_ == row && at_col_ == col) return;
  out += "\x1b[" + std::to_string(row + row_offset_) + ";" + std::to_string(col + col_offset_) + "H";
  at_row_ = row;
  at_col_ = col;
}

std::string Renderer::Frame(const Screen& screen, const CursorState& cursor) {
  std::string body;
  if (TooSmall()) {
    if (notice_shown_) return "";
    body += kClear;
    body += kHideCursor;
    body += "\x1b[1;1H";
    body += kTooSmallNotice.substr(0, static_cast<std::size_t>(std::max(0, cols_)));
    Invalidate();
    notice_shown_ = true;
    cursor_shape_ = CursorState::Shape::Hidden;
  } else {
    const bool full = !shown_.has_value();
    if (full) {
      body += kClear;
      attr_.reset();
      at_row_.reset();
      at_col_.reset();
    }
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kColumns; ++col) {
        const Cell& cell = screen.At(row, col);
        if (!full && shown_->At(row, col) == cell) continue;
        MoveTo(body, row, col);
        if (attr_ != cell.attr) {
          body += AttrSgr(cell.attr, mode_);
          attr_ = cell.attr;
        }
        const std::string_view glyph = Cp437ToUtf8(cell.ch);
        body += glyph.empty() ? std::string_view(" ") : glyph;
        // After the last column the terminal waits to wrap: its position is unknown.
        if (col == kColumns) {
          at_row_.reset();
          at_col_.reset();
        } else {
          at_col_ = col + 1;
        }
      }
    }
    shown_ = screen;

    CursorState::Shape shape = CursorState::Shape::Hidden;
    if (cursor.Visible() && Screen::Inside(cursor.row, cursor.col)) shape = cursor.GetShape();
    if (shape == CursorState::Shape::Hidden) {
      if (cursor_shape_ != shape) body += kHideCursor;
    } else {
      MoveTo(body, cursor.row, cursor.col);
      if (cursor_shape_ != shape) {
        if (!cursor_shape_ || *cursor_shape_ == CursorState::Shape::Hidden) body += kShowCursor;
        body += CursorShapeSequence(shape);
      }
    }
    cursor_shape_ = shape;
  }
  if (body.empty()) return body;
  std::string out;
  out.reserve(body.size() + kSyncBegin.size() + kSyncEnd.size());
  out += kSyncBegin;
  out += body;
  out += kSyncEnd;
  return out;
}

}  // namespace console
