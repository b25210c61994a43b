// A small terminal for the benchmarks: what a program's output leaves on an 80x25
// screen, cell by cell, so that two programs can be checked to show the same thing.
// It knows the sequences pelvar and the floor program send; others are skipped.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// A colour as SGR gives it: kDefault, 0-15, kPalette + index, or kRgb + 0xRRGGBB.
inline constexpr int kDefault = -1;
inline constexpr int kPalette = 0x100;
inline constexpr int kRgb = 0x1000000;

struct VtCell {
  std::string glyph = " ";
  int fg = kDefault, bg = kDefault;
  friend bool operator==(const VtCell&, const VtCell&) = default;
};

class VtScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  void Feed(std::string_view bytes);
  const VtCell& At(int row, int col) const { return cells_[Index(row, col)]; }
  VtCell& At(int row, int col) { return cells_[Index(row, col)]; }
  // The first cell, 1-based, where the two differ, leaving out the cells of skip_row
  // from column skip_from on; {0, 0} when none does.
  std::array<int, 2> FirstDifference(const VtScreen& other, int skip_row = 0, int skip_from = 0) const;

 private:
  static std::size_t Index(int row, int col) { return static_cast<std::size_t>((row - 1) * kColumns + (col - 1)); }
  // One sequence from i (an ESC); the index after it.
  std::size_t Escape(std::string_view bytes, std::size_t i);
  void Csi(char final_byte, std::string_view params);
  void Sgr(std::string_view params);
  void Erase(int row, int from, int to);

  std::array<VtCell, kRows * kColumns> cells_{};
  int row_ = 1, col_ = 1;
  bool wrap_pending_ = false;
  int fg_ = kDefault, bg_ = kDefault;
};

// Frames for the floor program: 80x25 cells each, a glyph's length and bytes and the
// two colours as decimal numbers, one cell a line.
std::string EncodeFrames(const std::vector<VtScreen>& frames);
std::vector<VtScreen> DecodeFrames(std::string_view text);

}  // namespace bench
