// The screen as terminal bytes. A pure class: a Screen and a cursor go in, the bytes
// that bring the terminal from the last frame sent to this one come out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen.h"

namespace console {

// The frame's end of synchronized output and the cursor shown again: the way out
// sends them too, to finish a frame a signal cut short.
inline constexpr std::string_view kSyncEnd = "\x1b[?2026l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";

enum class ColourMode {
  Mono,       // bold, underline and reverse only
  Ansi16,      // the terminal's sixteen colours
  Palette256,  // the entries of the 256-colour palette nearest to the VGA colours
  TrueColor,   // the exact VGA colours as 24-bit colour
};

// The entry of the 256-colour palette (16-255, whose colours every such terminal
// fixes alike) nearest to a DOS colour 0-15 of the VGA palette.
int Palette256Index(int dos_colour);

// The SGR sequence that shows a DOS attribute. Bit 7 (blink on a DOS screen) gives
// a bright background, which every terminal can show and which does not flash.
std::string AttrSgr(std::uint8_t attr, ColourMode mode);

// The DECSCUSR sequence for a visible cursor shape: underline and half block blink
// as on a PC, and a full block stays steady so that the three look different.
std::string_view CursorShapeSequence(CursorState::Shape shape);

// The lines shown instead of the screen while the terminal is smaller than 80x25,
// folded to its width and cut to its height.
std::vector<std::string> TooSmallNotice(int rows, int cols);

class Renderer {
 public:
  // erases_with_background false: the terminal fills erased cells with its own
  // default colours (GNU screen without bce), so blanks in a colour are written.
  explicit Renderer(ColourMode mode, bool erases_with_background = true);

  // The terminal's size; the screen is centred in a larger one. A new size
  // repaints everything on the next frame.
  void Resize(int rows, int cols);
  // Forgets what the terminal shows, so that the next frame repaints everything.
  void Invalidate();

  // Synchronized output (mode 2026), for a terminal that has it: around each frame
  // that changes more than one row, where a half-drawn frame could be seen.
  void SetSynchronized(bool on) { synchronized_ = on; }
  // Cursor shapes (DECSCUSR); off for a terminal whose own style cannot be put back
  // afterwards, where the cursor is only shown or hidden.
  void SetCursorShapes(bool on);

  // The bytes for this frame; empty when nothing changed.
  std::string Frame(const Screen& screen, const CursorState& cursor);

  int RowOffset() const { return row_offset_; }
  int ColumnOffset() const { return col_offset_; }
  bool TooSmall() const { return rows_ < kRows || cols_ < kColumns; }
  // The last frame left the cursor visible.
  bool CursorShown() const { return cursor_shape_ && *cursor_shape_ != CursorState::Shape::Hidden; }

 private:
  // The terminal's output state as our bytes left it.
  struct Output {
    bool pen_known = false;      // false: an SGR must reset before it relies on anything
    std::array<int, 4> pen{};    // SGR channels: colour modes fg, bg; mono bold, underline, reverse, conceal
    std::optional<int> row, col;  // screen coordinates; the column is unknown after the last column
  };
  class Planner;

  ColourMode mode_;
  bool erases_with_background_;
  // The SGR parameters of each colour (0-15, and 16 the terminal's own), foreground
  // and background, made once.
  std::array<std::array<std::string, 17>, 2> codes_;
  bool synchronized_ = true;
  bool cursor_shapes_ = true;
  int rows_ = kRows;
  int cols_ = kColumns;
  int row_offset_ = 0;
  int col_offset_ = 0;

  // What the terminal shows: the last frame, or nothing known.
  std::optional<Screen> shown_;
  // The bytes of the glyphs that are not blanks in each of shown_'s rows: kept while
  // a row's characters stay, and counted again only when a frame needs them.
  using GlyphCounts = std::array<std::size_t, kRows + 1>;
  GlyphCounts glyph_bytes_{};
  bool notice_shown_ = false;
  Output out_;
  std::optional<CursorState::Shape> cursor_shape_;
  std::string body_;  // room for planning a frame, kept between frames
};

}  // namespace console
