// The screen as an SVG picture, for documentation: the same cells, colours and glyphs
// that a terminal shows, without the terminal.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/svg.h"
#include "formats/formats.h"
#include "text/text.h"

namespace console {

namespace {

constexpr int kCellWidth = 9;  // the VGA text cell
constexpr int kCellHeight = 16;
constexpr int kFontSize = 15;  // a monospace advance of 0.6 em is 9 pixels
constexpr int kBaseline = 12;  // from the cell's top: box-drawing strokes reach both edges

int Foreground(const Cell& cell) { return cell.attr & 0x0F; }
// Bit 7 gives the bright half, as on the terminal.
int Background(const Cell& cell) { return cell.attr >> 4; }
bool Blank(const Cell& cell) { return cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF; }

std::string Colour(int index) {
  const Rgb& c = kVgaPalette[static_cast<std::size_t>(index)];
  return formats::HexColour(c.r, c.g, c.b);
}

// A rectangle of one background colour, in cells.
struct Area {
  int left, top, width, height, colour;
};

// The background as the colour most cells have, and areas for the rest: runs of equal
// colour along a row, stacked into one area where the row below has the same run.
std::vector<Area> BackgroundAreas(const Screen& screen, int base) {
  std::vector<Area> areas;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns;) {
      const int colour = Background(screen.At(row, col));
      int end = col + 1;
      while (end <= kColumns && Background(screen.At(row, end)) == colour) ++end;
      if (colour != base) {
        const Area run{col, row, end - col, 1, colour};
        auto above = std::find_if(areas.begin(), areas.end(), [&run](const Area& a) {
          return a.left == run.left && a.width == run.width && a.colour == run.colour &&
                 a.top + a.height == run.top;
        });
        if (above != areas.end()) {
          ++above->height;
        } else {
          areas.push_back(run);
        }
      }
      col = end;
    }
  }
  return areas;
}

int MostCommonBackground(const Screen& screen) {
  std::array<int, 16> counts{};
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) ++counts[static_cast<std::size_t>(Background(screen.At(row, col)))];
  }
  return static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// Each run of visible glyphs in one colour is one text element with a position per
// glyph, so that every glyph sits in its cell whatever the font's own advance.
void AppendRowText(std::string& out, const Screen& screen, int row) {
  const auto visible = [&screen, row](int col) {
    const Cell& cell = screen.At(row, col);
    return !Blank(cell) && Foreground(cell) != Background(cell);
  };
  for (int col = 1; col <= kColumns;) {
    if (!visible(col)) {
      ++col;
      continue;
    }
    const int fg = Foreground(screen.At(row, col));
    int end = col + 1;
    while (end <= kColumns && visible(end) && Foreground(screen.At(row, end)) == fg) ++end;
    out += "<text x=\"";
    for (int c = col; c < end; ++c) {
      if (c > col) out.push_back(' ');
      out += std::to_string((c - 1) * kCellWidth);
    }
    out += "\" y=\"" + std::to_string((row - 1) * kCellHeight + kBaseline) + "\" fill=\"" +
           Colour(fg) + "\">";
    for (int c = col; c < end; ++c) out += formats::XmlEscape(text::Cp437ToUtf8(screen.At(row, c).ch));
    out += "</text>\n";
    col = end;
  }
}

}  // namespace

std::string ScreenSvg(const Screen& screen) {
  const std::string width = std::to_string(kColumns * kCellWidth);
  const std::string height = std::to_string(kRows * kCellHeight);
  std::string out;
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
         "\" viewBox=\"0 0 " + width + " " + height + "\" font-family=\"'DejaVu Sans Mono', " +
         "Consolas, 'Liberation Mono', Menlo, monospace\" font-size=\"" +
         std::to_string(kFontSize) + "\">\n";
  const int base = MostCommonBackground(screen);
  out += "<g shape-rendering=\"crispEdges\">\n";
  out += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"" + Colour(base) + "\"/>\n";
  for (const Area& a : BackgroundAreas(screen, base)) {
    out += "<rect x=\"" + std::to_string((a.left - 1) * kCellWidth) + "\" y=\"" +
           std::to_string((a.top - 1) * kCellHeight) + "\" width=\"" +
           std::to_string(a.width * kCellWidth) + "\" height=\"" +
           std::to_string(a.height * kCellHeight) + "\" fill=\"" + Colour(a.colour) + "\"/>\n";
  }
  out += "</g>\n";
  for (int row = 1; row <= kRows; ++row) AppendRowText(out, screen, row);
  out += "</svg>\n";
  return out;
}

}  // namespace console
