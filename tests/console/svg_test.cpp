// The screen as SVG: read back from the picture, every cell must show its background,
// glyph and foreground colour where a VGA screen would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/svg.h"
#include "text/text.h"

namespace console {
namespace {

// Renders a screen with ScreenSvg, parses the SVG text back into what each cell shows, and
// compares that with what the cell's character and attribute call for. ReadBack paints rectangles
// first and glyphs second onto a row-by-row grid of Seen, and ExpectPictureShows compares the grid
// with the screen. A shape its patterns do not match leaves no mark on the grid, so it shows up as
// wrong cells, not as a parse error. The grid cannot tell how many shapes made it, so the last
// test counts rectangles.
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;

// Lower-case digits, because ReadBack's patterns accept no others and colours are compared as
// strings. The buffer fits exactly: '#', six digits and the NUL.
std::string Hex(int colour) {
  const Rgb& c = kVgaPalette[static_cast<std::size_t>(colour)];
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// What a picture shows in one cell.
struct Seen {
  std::string background;
  std::string glyph;  // UTF-8; empty when nothing is drawn
  std::string foreground;
};

// Works in one pass, so text that comes out of one entity is never read as the start of another.
// Entities outside these five stay as they are.
std::string Unescape(const std::string& s) {
  static const std::regex entity("&(amp|lt|gt|quot|apos);");
  std::string out;
  auto last = s.cbegin();
  for (std::sregex_iterator it(s.begin(), s.end(), entity), end; it != end; ++it) {
    out.append(last, (*it)[0].first);
    const std::string name = (*it)[1];
    out += name == "amp" ? "&" : name == "lt" ? "<" : name == "gt" ? ">" : name == "quot" ? "\"" : "'";
    last = (*it)[0].second;
  }
  out.append(last, s.cend());
  return out;
}

std::vector<std::string> SplitUtf8(const std::string& s) {
  std::vector<std::string> glyphs;
  for (std::size_t i = 0; i < s.size();) {
    // At least one byte per step, so that a decoded length of 0 cannot hang the loop.
    const std::size_t len = std::max<std::size_t>(1, text::DecodeUtf8(std::string_view(s).substr(i)).length);
    glyphs.push_back(s.substr(i, len));
    i += len;
  }
  return glyphs;
}

// Paints the picture's rectangles in order and places its glyphs, cell by cell; a
// shape that is not on the cell grid fails the test.
std::vector<Seen> ReadBack(const std::string& svg) {
  std::vector<Seen> cells(kRows * kColumns);
  // Pixel to cell: (81, 48) gives 48 / 16 * 80 + 81 / 9 = 249, which is row 4, column 10 counted
  // from 1. A failed EXPECT does not stop the lambda; an index outside the grid then throws from
  // cells.at. Callers align y themselves.
  auto at = [&cells](int x, int y) -> Seen& {
    EXPECT_EQ(x % kCellWidth, 0);
    EXPECT_TRUE(x >= 0 && x < kColumns * kCellWidth && y >= 0 && y < kRows * kCellHeight) << x << "," << y;
    return cells.at(static_cast<std::size_t>(y / kCellHeight * kColumns + x / kCellWidth));
  };
  // x and y are optional as a pair; a rectangle without them starts at 0,0.
  static const std::regex rect(R"re(<rect (?:x="(\d+)" y="(\d+)" )?width="(\d+)" height="(\d+)" fill="(#[0-9a-f]{6})"/>)re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), rect), end; it != end; ++it) {
    const int x = (*it)[1].matched ? std::stoi((*it)[1]) : 0;
    const int y = (*it)[2].matched ? std::stoi((*it)[2]) : 0;
    const int w = std::stoi((*it)[3]);
    const int h = std::stoi((*it)[4]);
    EXPECT_TRUE(y % kCellHeight == 0 && w % kCellWidth == 0 && h % kCellHeight == 0);
    // Later rectangles overwrite earlier ones, as SVG paints in document order, so a window may
    // lie on a full-size background.
    for (int cy = y; cy < y + h; cy += kCellHeight)
      for (int cx = x; cx < x + w; cx += kCellWidth) at(cx, cy).background = (*it)[5];
  }
  static const std::regex text(R"re(<text x="([\d ]+)" y="(\d+)" fill="(#[0-9a-f]{6})">([^<]*)</text>)re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), text), end; it != end; ++it) {
    std::vector<int> xs;
    std::istringstream in((*it)[1]);
    for (int x; in >> x;) xs.push_back(x);
    // The text's y lies somewhere inside the cell, so it is rounded down to the cell's top: 48 to
    // 63 all give 48.
    const int top = std::stoi((*it)[2]) / kCellHeight * kCellHeight;
    const std::vector<std::string> glyphs = SplitUtf8(Unescape((*it)[4]));
    // One x per glyph. A mismatch is reported and the loop below stops at the shorter list.
    EXPECT_EQ(glyphs.size(), xs.size()) << (*it)[0];
    for (std::size_t i = 0; i < std::min(glyphs.size(), xs.size()); ++i) {
      Seen& cell = at(xs[i], top);
      EXPECT_EQ(cell.glyph, "") << "two glyphs in one cell at x " << xs[i];
      cell.glyph = glyphs[i];
      cell.foreground = (*it)[3];
    }
  }
  return cells;
}

// Blank cells, and glyphs in their own background colour, show nothing.
void ExpectPictureShows(const Screen& screen) {
  const std::string svg = ScreenSvg(screen);
  ASSERT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"400\""));
  ASSERT_TRUE(svg.ends_with("</svg>\n"));
  const std::vector<Seen> seen = ReadBack(svg);
  // Stops after five wrong cells, so a broken picture does not print 2000 failures.
  int wrong = 0;
  for (int row = 1; row <= kRows && wrong < 5; ++row) {
    for (int col = 1; col <= kColumns && wrong < 5; ++col) {
      const Cell& cell = screen.At(row, col);
      // Low four bits foreground, high four background: 0xCE is colour 14 on colour 12. Bit 7
      // counts as brightness, not blinking.
      const int fg = cell.attr & 0x0F;
      const int bg = cell.attr >> 4;
      // A cell that shows nothing must have no glyph in the SVG either; an invisible character
      // drawn in its background colour would fail.
      const bool shown = cell.ch != ' ' && cell.ch != 0 && cell.ch != 0xFF && fg != bg;
      const Seen want{Hex(bg), shown ? std::string(text::Cp437ToUtf8(cell.ch)) : "", shown ? Hex(fg) : ""};
      const Seen& got = seen[static_cast<std::size_t>((row - 1) * kColumns + col - 1)];
      if (got.background != want.background || got.glyph != want.glyph || got.foreground != want.foreground) {
        ++wrong;
        ADD_FAILURE() << "cell " << row << "," << col << ": background " << got.background
                      << " glyph '" << got.glyph << "' in " << got.foreground << ", want "
                      << want.background << " '" << want.glyph << "' in " << want.foreground;
      }
    }
  }
}

TEST(ScreenSvg, ShowsEveryCellOfScreensLikeTheProgramDraws) {
  Screen blank;
  SCOPED_TRACE("blank screen");
  ExpectPictureShows(blank);

  // A blue screen with a framed window, markup characters, the bright-background bit,
  // and a glyph drawn in its own background colour.
  Screen window;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) window.At(r, c) = {' ', 0x1F};
  for (int r = 5; r <= 12; ++r)
    for (int c = 20; c <= 60; ++c) window.At(r, c) = {' ', 0x30};
  window.At(5, 20) = {0xC9, 0x71};
  for (int c = 21; c < 60; ++c) window.At(5, c) = {0xCD, 0x71};
  window.At(5, 60) = {0xBB, 0x71};
  // Characters that markup must escape, then codes 0x01 and 0x7F, which are controls in ASCII but
  // have glyphs in code page 437. The 22 characters fill columns 22 to 43, inside the window.
  const std::string marks = "a<b & c>d \"e\" 'f' \x01\xB0\xDB\x7F";
  for (std::size_t i = 0; i < marks.size(); ++i)
    window.At(7, 22 + static_cast<int>(i)) = {static_cast<std::uint8_t>(marks[i]), 0x30};
  window.At(20, 1) = {'B', 0xCE};  // bright background (bit 7): light red
  window.At(21, 1) = {'X', 0x11};  // invisible
  window.At(22, 80) = {0xFF, 0x4E};
  SCOPED_TRACE("window");
  ExpectPictureShows(window);

  // Random cells from a few attributes, so that runs start and end everywhere.
  std::mt19937 rng(1989);
  // 0x1E and 0x1F share a background but not a foreground, so text runs can break where background
  // runs go on; 0x11 is invisible.
  const std::uint8_t attrs[] = {0x1E, 0x1F, 0x30, 0x07, 0x9F, 0x11};
  for (int n = 0; n < 5; ++n) {
    Screen random;
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c)
        random.At(r, c) = {static_cast<std::uint8_t>(rng() % 256), attrs[rng() % std::size(attrs)]};
    SCOPED_TRACE("random screen " + std::to_string(n));
    ExpectPictureShows(random);
  }
}

// Correct cells could also come from one rectangle per cell; this pins the merging. Columns 10 to
// 50 are 41 * 9 = 369 wide from x = 9 * 9 = 81, and rows 4 to 12 are 9 * 16 = 144 high from y = 3
// * 16 = 48.
TEST(ScreenSvg, OneRectangleForTheBackgroundAndOneForAWindow) {
  Screen screen;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) screen.At(r, c) = {' ', 0x17};
  for (int r = 4; r <= 12; ++r)
    for (int c = 10; c <= 50; ++c) screen.At(r, c) = {'x', 0x30};
  const std::string svg = ScreenSvg(screen);
  const std::regex rect("<rect ");
  EXPECT_EQ(std::distance(std::sregex_iterator(svg.begin(), svg.end(), rect), std::sregex_iterator()), 2);
  EXPECT_NE(svg.find("<rect width=\"720\" height=\"400\" fill=\"#0000aa\"/>"), std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"81\" y=\"48\" width=\"369\" height=\"144\" fill=\"#00aaaa\"/>"), std::string::npos);
}

}  // namespace
}  // namespace console
