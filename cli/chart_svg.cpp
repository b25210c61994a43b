// The report's chart: the term and cumulative G.P.A. by semester as an SVG line chart.
#include <algorithm>
#include <optional>
#include <sstream>

#include "cli/report_writers.h"
#include "console/screen.h"
#include "formats/formats.h"

namespace cli {
namespace {

// Draws the chart as one SVG text, written front to back into a single stream: frame, scale,
// semester labels, the two data series and the legend. Two small mappings turn a term's index and
// its average into coordinates, and the grid, labels and points share them, so they stay aligned.
// Later elements paint over earlier ones, which is why the background and grid come first.
std::string Colour(int dos_colour) {
  const console::Rgb c = console::kVgaPalette[static_cast<std::size_t>(dos_colour)];
  return formats::HexColour(c.r, c.g, c.b);
}

// One decimal is enough for coordinates and keeps the text short; 60 becomes "60.0".
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

}  // namespace

// A line chart of the term and cumulative G.P.A. by semester on a 0-4 scale. A term
// without a G.P.A. leaves a gap in its line.
std::string ChartSvg(const gpa::TermReport& report) {
  const double left = 60, top = 50, plot_h = 240;
  const double step = 80;
  // Room for the legend however few terms there are.
  const double plot_w = std::max(step * static_cast<double>(report.terms.size()), 320.0);
  // The margins hold the scale labels on the left, the legend above and the slanted semester names
  // below. With up to four terms the picture is 410 by 400.
  const double width = left + plot_w + 30, height = top + plot_h + 110;
  // SVG's y grows downward, so the average is subtracted from the bottom edge: 0 lands at 290, 2.0
  // at 170 and 4.0 at 50.
  auto y_of = [&](double gpa) { return top + plot_h - gpa / 4.0 * plot_h; };
  // The lower bound of 1 avoids dividing by zero when the report has no terms. Two terms share the
  // minimum width of 320, so each column is 160 wide and the centres lie at 140 and 300.
  const double column = plot_w / static_cast<double>(std::max<std::size_t>(report.terms.size(), 1));
  auto x_of = [&](std::size_t i) { return left + column * (static_cast<double>(i) + 0.5); };
  const std::string term_colour = Colour(1), cumulative_colour = Colour(4);

  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Number(width) << "\" height=\"" << Number(height)
      << "\" viewBox=\"0 0 " << Number(width) << " " << Number(height)
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<title>G.P.A. by semester</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
  // The scale: a line and a label at every whole grade point.
  for (int g = 0; g <= 4; ++g) {
    svg << "<line x1=\"" << Number(left) << "\" y1=\"" << Number(y_of(g)) << "\" x2=\"" << Number(left + plot_w)
        << "\" y2=\"" << Number(y_of(g)) << "\" stroke=\"" << (g == 0 ? "#000000" : "#cccccc") << "\"/>\n"
        << "<text x=\"" << Number(left - 8) << "\" y=\"" << Number(y_of(g) + 4) << "\" text-anchor=\"end\">" << g
        << ".00</text>\n";
  }
  svg << "<line x1=\"" << Number(left) << "\" y1=\"" << Number(top) << "\" x2=\"" << Number(left) << "\" y2=\""
      << Number(top + plot_h) << "\" stroke=\"#000000\"/>\n"
      << "<text x=\"14\" y=\"" << Number(top + plot_h / 2) << "\" transform=\"rotate(-90 14 "
      << Number(top + plot_h / 2) << ")\" text-anchor=\"middle\">G.P.A.</text>\n";
  // Each name ends at its column's centre and is turned about that same point, so long names run
  // down to the left instead of into each other.
  for (std::size_t i = 0; i < report.terms.size(); ++i) {
    const double x = x_of(i), y = top + plot_h + 16;
    svg << "<text x=\"" << Number(x) << "\" y=\"" << Number(y) << "\" transform=\"rotate(-35 " << Number(x) << " "
        << Number(y) << ")\" text-anchor=\"end\">" << formats::XmlEscape(Shown(report.terms[i].semester)) << "</text>\n";
  }

  // Points gather in a string until a gap or the end of the terms closes the run.
  auto series = [&](auto figures_of, const std::string& colour, std::string_view dash, std::string_view name) {
    std::string points;
    // Clearing after each polyline keeps the next run from being joined to the last one across a
    // gap.
    auto flush = [&] {
      if (!points.empty()) {
        svg << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"2\"" << dash << " points=\""
            << points << "\"/>\n";
      }
      points.clear();
    };
    for (std::size_t i = 0; i < report.terms.size(); ++i) {
      const std::optional<numbers::Real48> average = gpa::GradePointAverage(figures_of(report.terms[i]));
      if (!average) {
        flush();
        continue;
      }
      // The height comes from whole hundredths: 350 becomes 3.5 and is drawn at y 80.
      const double y = y_of(static_cast<double>(gpa::Hundredths(*average)) / 100.0);
      if (!points.empty()) points += " ";
      points += Number(x_of(i)) + "," + Number(y);
      // The circle is what shows a term standing alone between two gaps, since a polyline of one
      // point has no length. Its title carries the semester and the figure.
      svg << "<circle cx=\"" << Number(x_of(i)) << "\" cy=\"" << Number(y) << "\" r=\"3\" fill=\"" << colour
          << "\"><title>" << formats::XmlEscape(Shown(report.terms[i].semester)) << " " << name << " "
          << Fixed2(*average) << "</title></circle>\n";
    }
    // The last run has no gap after it, so without this call its line would be missing.
    flush();
  };
  // The dash text is pasted straight after another attribute, so it must be empty or begin with a
  // space.
  series([](const gpa::TermFigures& t) { return t.term; }, term_colour, "", "term G.P.A.");
  series([](const gpa::TermFigures& t) { return t.cumulative; }, cumulative_colour,
         " stroke-dasharray=\"6 3\"", "cumulative G.P.A.");

  // The legend above the plot.
  svg << "<line x1=\"" << Number(left) << "\" y1=\"20\" x2=\"" << Number(left + 24) << "\" y2=\"20\" stroke=\""
      << term_colour << "\" stroke-width=\"2\"/>\n"
      << "<text x=\"" << Number(left + 30) << "\" y=\"24\">Term G.P.A.</text>\n"
      << "<line x1=\"" << Number(left + 130) << "\" y1=\"20\" x2=\"" << Number(left + 154)
      << "\" y2=\"20\" stroke=\"" << cumulative_colour << "\" stroke-width=\"2\" stroke-dasharray=\"6 3\"/>\n"
      << "<text x=\"" << Number(left + 160) << "\" y=\"24\">Cumulative G.P.A.</text>\n"
      << "</svg>\n";
  return svg.str();
}

}  // namespace cli
