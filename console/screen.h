// The screen model: an 80x25 screen of code page 437 cells with DOS attributes, the
// cursor, rectangles, and the VGA colours every picture of the screen shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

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

}  // namespace console
