// pelvar's commands: the record outside the screen. report, export, import and
// what-if read CLASS25 as the screen program does, but draw nothing: results go to
// standard output, errors to standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <istream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "app/app.h"
#include "app/formats.h"
#include "classdb/classdb.h"
#include "ops/ops.h"
#include "ui/format.h"

namespace app {
namespace {

using classdb::Real48;

// ---------------------------------------------------------------- the database without a screen

// The console under the database code: it takes the screen it would draw (the disk
// error's message) and shows it nowhere; the commands never wait for a key.
class NoScreen final : public console::ConsoleBackend {
 public:
  void Present(const console::Screen&, const console::CursorState&) override {}
  // Nothing in a command may ask for a key, since nobody may be there to press one. The throw
  // reaches RunCommand's handler for std::exception, which prints it and returns 1 instead of
  // hanging.
  std::optional<console::KeyCode> WaitKey(std::optional<std::chrono::milliseconds>) override {
    throw std::logic_error("a command waited for a key");
  }
  void Bell() override {}
  void Sleep(std::chrono::milliseconds) override {}
  console::VideoMode Mode() const override { return console::VideoMode::Colour; }
  dos::Clock& Clock() override { return clock_; }

 private:
  dos::SystemClock clock_;
};

// What a command needs of the program: the disk state before the exit steps that
// refer to it, the exit steps last.
struct Session {
  // The error handler is installed and the database bound before any Load, so the first disk
  // access already finds both in place. Building a Session reads no classes; each command calls
  // Load once its arguments have been checked.
  Session(const std::string& directory, dos::FileOps& ops) : db(console, ops, disk, directory) {
    classdb::InstallCriticalErrorHandler(disk, exit_steps);
    classdb::BindDatabase(db);
  }
  void Load(classdb::LoadMode mode) { classdb::LoadDatabase(db, classes, mode); }

  // Members are built in this order and destroyed in reverse: console needs screen, and db is
  // built from console and disk, so moving db above them would hand it objects that do not exist
  // yet.
  dos::DiskState disk;
  NoScreen screen;
  console::Console console{screen};
  classdb::ClassList classes;
  classdb::Database db;
  dos::ExitSteps exit_steps;
};

// A command that only reads: the file is opened for reading only, and a missing
// CLASS25 is an empty database; nothing is created.
constexpr classdb::LoadMode kReadOnly{true, false};

// The error line of a command; the caller returns 1.
struct Failure {
  // Holds only the text after the colon. RunCommand adds "pelvar: ", the command's name and the
  // line end, so a thrower should add none of these.
  std::string message;
};

// ---------------------------------------------------------------- arguments

struct OptionSpec {
  std::string_view name;  // without the dashes
  bool takes_value;
};

// Options are keyed by their full name without dashes, whatever prefix was typed. A flag without a
// value is stored with an empty string, so Has, not Get, tells whether it was given.
struct Arguments {
  std::map<std::string, std::string, std::less<>> options;
  std::vector<std::string> operands;
  bool Has(std::string_view name) const { return options.find(name) != options.end(); }
  // The fallback stands in only for an option that is absent. "--format=" yields an empty string,
  // which Report and Export then reject as an unknown format.
  std::string Get(std::string_view name, std::string fallback) const {
    const auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
  }
};

// GNU-style long options (--name value, --name=value, an unambiguous prefix of the
// name) wherever they stand up to "--"; --help is always known.
Arguments ParseArguments(std::span<const std::string_view> args, std::span<const OptionSpec> specs) {
  Arguments parsed;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" counts as an operand because import takes it as standard input. After "--" even
    // words that start with a dash land here.
    if (options_done || arg == "-" || !arg.starts_with("-")) {
      parsed.operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // Short options do not exist, so "-f" fails here rather than being taken for a file name.
    if (!arg.starts_with("--")) throw Failure{"unknown option '" + std::string(arg) + "'"};
    const std::string_view body = arg.substr(2);
    const std::size_t eq = body.find('=');
    // Without an "=" eq is npos and substr takes the whole body. Only the first "=" splits, so
    // "--chart=a=b.svg" gives the value "a=b.svg".
    const std::string_view name = body.substr(0, eq);
    std::vector<OptionSpec> matches;
    const OptionSpec help{"help", false};
    // An exact name drops the prefix matches gathered so far and ends the search, so an option
    // whose name begins another option's name can still be typed in full.
    for (const OptionSpec& known : specs) {
      if (known.name == name) {
        matches = {known};
        break;
      }
      if (known.name.starts_with(name)) matches.push_back(known);
    }
    // help is tried only when none of the command's own options match, so a command's option wins
    // a prefix it shares with help. With the present tables "--h" means --help everywhere.
    if (matches.empty() && help.name.starts_with(name)) matches.push_back(help);
    if (matches.size() != 1) {
      throw Failure{(matches.empty() ? "unknown option '" : "ambiguous option '") + std::string(arg) + "'"};
    }
    const OptionSpec& known = matches.front();
    std::string value;
    if (known.takes_value) {
      if (eq != std::string_view::npos) {
        value = std::string(body.substr(eq + 1));
      } else if (i + 1 < args.size()) {
        // The next argument is taken as the value whatever it looks like, and the ++i keeps the
        // loop from reading it again. "--chart --format" therefore names a chart file called
        // "--format".
        value = std::string(args[++i]);
      } else {
        throw Failure{"option '--" + std::string(known.name) + "' needs a value"};
      }
    } else if (eq != std::string_view::npos) {
      throw Failure{"option '--" + std::string(known.name) + "' takes no value"};
    }
    // Storing under known.name makes "--fo csv" visible to Has("format"). An option given twice
    // keeps its last value.
    parsed.options[std::string(known.name)] = value;
  }
  return parsed;
}

// For the commands that take options only. Just the first stray word is named.
void NoOperands(const Arguments& args) {
  if (!args.operands.empty()) throw Failure{"unexpected argument '" + args.operands.front() + "'"};
}

// ---------------------------------------------------------------- figures as text

// Stored text as a person sees it on the screen (a 0 byte as a blank).
std::string Shown(std::string_view cp437) {
  // One code page 437 byte can become two or three UTF-8 bytes, so the result's size() is no
  // longer its width on the screen. Pad or measure text before passing it through here.
  std::string out;
  for (char c : cp437) out.append(console::Cp437ToUtf8(static_cast<std::uint8_t>(c)));
  return out;
}

std::string Fixed2(Real48 value) { return (value.IsNegative() ? "-" : "") + ui::FixedText(value, 2); }

// An empty string means there is no average. Each format gives that its own form: an empty cell in
// CSV, null in JSON, "none" in Markdown.
std::string GpaText(const ops::GpaFigures& f) {
  const std::optional<Real48> average = ops::GradePointAverage(f);
  return average ? Fixed2(*average) : std::string();
}

// Text already as wide as the column is returned whole, never cut. The test also keeps the
// unsigned width - s.size() from wrapping round to a huge count.
std::string PadLeft(std::string_view s, std::size_t width) {
  return s.size() >= width ? std::string(s) : std::string(width - s.size(), ' ') + std::string(s);
}

// A bar of block characters, 20 cells for 4.00, in eighths of a cell.
std::string Bar(Real48 average) {
  // The clamp keeps the bar between 0 and 20 cells. The next step scales 400 hundredths to 160
  // eighths, and the added 200 rounds to the nearest: 3.50 gives (350 * 160 + 200) / 400 = 140
  // eighths, that is 17 full cells and 4 eighths over.
  const std::int64_t hundredths = std::clamp<std::int64_t>(ops::Hundredths(average), 0, 400);
  const std::int64_t eighths = (hundredths * 160 + 200) / 400;
  std::string bar;
  for (std::int64_t i = 0; i < eighths / 8; ++i) bar += console::CodePointToUtf8(U'\u2588');
  // The left-aligned partial blocks run downwards in Unicode, from U+258F for one eighth to U+2589
  // for seven. A remainder of 4 gives 0x2590 - 4 = U+258C, the left half block.
  if (eighths % 8 != 0) bar += console::CodePointToUtf8(static_cast<char32_t>(0x2590 - eighths % 8));
  return bar;
}

// ---------------------------------------------------------------- report

struct ClassColumns {
  // The starting widths are the lengths of the headings "Section", "Course" and "Course name", so
  // a column is never narrower than its heading. Change them together with the heading line in
  // WriteText.
  std::size_t section = 7, number = 6, name = 11;
};

// Widths are counted in stored bytes, one per character, and taken over all terms so that every
// semester's table has the same columns.
ClassColumns MeasureClasses(const ops::TermReport& report) {
  ClassColumns w;
  for (const ops::TermFigures& t : report.terms) {
    for (const classdb::ClassRecord* r : t.classes) {
      w.section = std::max(w.section, r->SectionName.size());
      w.number = std::max(w.number, r->CourseNumber.ShortestDecimal().size());
      w.name = std::max(w.name, r->CourseName.size());
    }
  }
  return w;
}

void WriteText(std::ostream& out, const ops::TermReport& report, bool bars) {
  const ClassColumns w = MeasureClasses(report);
  // The figure columns are sized from the totals, which are expected to be the largest figures in
  // the report, with at least 3 and 6 places. All term lines then share one width.
  const std::size_t credits_width = std::max<std::size_t>(3, std::to_string(report.total.credits).size());
  const std::size_t points_width = std::max<std::size_t>(6, Fixed2(report.total.points).size());
  // Term lines are indented under their semester; the total's figures line up with them.
  auto figures = [&](std::string_view label, const ops::GpaFigures& f, bool bar) {
    const std::optional<Real48> average = ops::GradePointAverage(f);
    // "Total" starts at the margin and gets 14 places; the other labels are written after two
    // blanks and get 12, which brings the credits to the same column. The test is on the label's
    // text, so renaming it in the call below would shift the line.
    std::string line = ui::PadRight(label, label == "Total" ? 14 : 12) + PadLeft(std::to_string(f.credits), credits_width) + " credits  " +
                       PadLeft(Fixed2(f.points), points_width) + " quality points  " +
                       (average ? "G.P.A. " + Fixed2(*average) : std::string("no G.P.A."));
    if (bar && average) line += "  " + Bar(*average);
    return line + "\n";
  };
  // An empty report still ends with the Total line, so the output always has its closing figures.
  if (report.terms.empty()) out << "No classes.\n\n";
  for (const ops::TermFigures& t : report.terms) {
    out << Shown(t.semester) << "\n";
    out << "  " << ui::PadRight("Section", w.section) << "  " << ui::PadRight("Course", w.number) << "  "
        << ui::PadRight("Course name", w.name) << "  Grade  Credits\n";
    // Each stored text is padded first and converted by Shown afterwards. The other way round, an
    // accented letter would count as two or more bytes and pull the columns after it to the left.
    for (const classdb::ClassRecord* r : t.classes) {
      out << "  " << Shown(ui::PadRight(r->SectionName.str(), w.section)) << "  "
          << ui::PadRight(r->CourseNumber.ShortestDecimal(), w.number) << "  "
          << Shown(ui::PadRight(r->CourseName.str(), w.name)) << "  " << Shown(ui::PadRight(r->Grade.str(), 5))
          << "  " << PadLeft(std::to_string(r->Credits), 7) << "\n";
    }
    // Only the term's own line may carry a bar. The extra line end leaves a blank line between
    // semesters and before the total.
    out << "  " << figures("Term", t.term, bars) << "  " << figures("Cumulative", t.cumulative, false) << "\n";
  }
  out << figures("Total", report.total, false);
}

// One row per semester, without its classes and without a total row. The header's names must stay
// in step with the order of the six cells built below.
void WriteCsv(std::ostream& out, const ops::TermReport& report) {
  out << "semester,credits,quality_points,term_gpa,cumulative_credits,cumulative_gpa\r\n";
  for (const ops::TermFigures& t : report.terms) {
    const std::array<std::string, 6> row{Shown(t.semester),         std::to_string(t.term.credits),
                                         Fixed2(t.term.points),     GpaText(t.term),
                                         std::to_string(t.cumulative.credits), GpaText(t.cumulative)};
    out << CsvRecordLine(row);
  }
}

// The figure goes out as a bare JSON number. A semester without counted credits has no average and
// gives null, not 0.
std::string JsonGpa(const ops::GpaFigures& f) {
  const std::string text = GpaText(f);
  return text.empty() ? "null" : text;
}

// The JSON is written by hand, so commas and line breaks are placed here. Each separator goes
// before an element, with a plain line break for the first, which leaves no comma after the last
// one.
void WriteJson(std::ostream& out, const ops::TermReport& report) {
  out << "{\n  \"terms\": [";
  for (std::size_t i = 0; i < report.terms.size(); ++i) {
    const ops::TermFigures& t = report.terms[i];
    out << (i == 0 ? "\n" : ",\n") << "    {\n      \"semester\": " << JsonString(Shown(t.semester))
        << ",\n      \"classes\": [";
    for (std::size_t k = 0; k < t.classes.size(); ++k) {
      const classdb::ClassRecord& r = *t.classes[k];
      // The course number is written unquoted as its shortest exact decimal text, so it does not
      // pass through a double. Credits is widened to int because a stream prints an 8-bit integer
      // as a character.
      out << (k == 0 ? "\n" : ",\n") << "        {\"section\": " << JsonString(Shown(r.SectionName.str()))
          << ", \"course_number\": " << r.CourseNumber.ShortestDecimal()
          << ", \"course_name\": " << JsonString(Shown(r.CourseName.str()))
          << ", \"grade\": " << JsonString(Shown(r.Grade.str())) << ", \"credits\": " << int{r.Credits} << "}";
    }
    out << "\n      ],\n      \"credits\": " << t.term.credits << ",\n      \"quality_points\": "
        << Fixed2(t.term.points) << ",\n      \"term_gpa\": " << JsonGpa(t.term)
        << ",\n      \"cumulative_credits\": " << t.cumulative.credits
        << ",\n      \"cumulative_gpa\": " << JsonGpa(t.cumulative) << "\n    }";
  }
  // With no terms the bracket closes on the same line, giving "terms": [].
  out << (report.terms.empty() ? "" : "\n  ") << "],\n  \"total\": {\"credits\": " << report.total.credits
      << ", \"quality_points\": " << Fixed2(report.total.points) << ", \"gpa\": " << JsonGpa(report.total)
      << "}\n}\n";
}

// Markdown text with the characters that would make markup escaped.
std::string MarkdownText(std::string_view cp437) {
  std::string out;
  for (char c : Shown(cp437)) {
    // The escape is added after conversion, byte by byte. That works because the listed characters
    // are ASCII and the bytes of a longer UTF-8 character are all 0x80 or above. Without it a "|"
    // in a course name would end its table cell early: "A|B" becomes "A\|B".
    if (std::string_view("\\`*_[]<>|#~").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Each semester gets a heading, a table of its classes and two lines of figures; a summary table
// then repeats the figures for all semesters side by side.
void WriteMarkdown(std::ostream& out, const ops::TermReport& report) {
  auto gpa = [](const ops::GpaFigures& f) {
    const std::string text = GpaText(f);
    return text.empty() ? std::string("none") : text;
  };
  out << "# G.P.A. by term\n";
  if (report.terms.empty()) out << "\nNo classes.\n";
  for (const ops::TermFigures& t : report.terms) {
    out << "\n## " << MarkdownText(t.semester) << "\n\n"
        << "| Section | Course | Course name | Grade | Credits |\n|:--|--:|:--|:--|--:|\n";
    for (const classdb::ClassRecord* r : t.classes) {
      out << "| " << MarkdownText(r->SectionName.str()) << " | " << r->CourseNumber.ShortestDecimal() << " | "
          << MarkdownText(r->CourseName.str()) << " | " << MarkdownText(r->Grade.str()) << " | "
          << int{r->Credits} << " |\n";
    }
    // The two blanks before the first line end are Markdown's hard line break. Without them Term
    // and Cumulative would run together in one paragraph.
    out << "\nTerm: " << t.term.credits << " credits, " << Fixed2(t.term.points)
        << " quality points, G.P.A. " << gpa(t.term) << ".  \nCumulative: " << t.cumulative.credits
        << " credits, G.P.A. " << gpa(t.cumulative) << ".\n";
  }
  out << "\n## Summary\n\n| Semester | Credits | Quality points | Term G.P.A. | Cumulative credits | "
         "Cumulative G.P.A. |\n|:--|--:|--:|--:|--:|--:|\n";
  for (const ops::TermFigures& t : report.terms) {
    out << "| " << MarkdownText(t.semester) << " | " << t.term.credits << " | " << Fixed2(t.term.points) << " | "
        << gpa(t.term) << " | " << t.cumulative.credits << " | " << gpa(t.cumulative) << " |\n";
  }
  // The total has no term average, so that cell stays blank, and its credits fill both the term
  // and the cumulative column. The row must keep six cells to match the header.
  out << "| **Total** | " << report.total.credits << " | " << Fixed2(report.total.points) << " | | "
      << report.total.credits << " | " << gpa(report.total) << " |\n";
}

// ---------------------------------------------------------------- chart

std::string Colour(int dos_colour) {
  const console::Rgb c = console::kVgaPalette[static_cast<std::size_t>(dos_colour)];
  // Eight places hold exactly "#", six hex digits and the closing 0 byte.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

// Coordinates are rounded to a tenth of a unit, which is finer than the drawing needs and keeps
// the long point lists short.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// A line chart of the term and cumulative G.P.A. by semester on a 0-4 scale. A term
// without a G.P.A. leaves a gap in its line.
std::string ChartSvg(const ops::TermReport& report) {
  const double left = 60, top = 50, plot_h = 240;
  const double step = 80;
  // Room for the legend however few terms there are.
  const double plot_w = std::max(step * static_cast<double>(report.terms.size()), 320.0);
  // The margins hold the scale's labels on the left and the slanted semester names below. With
  // three terms plot_w is 320, not 240, so the picture is 60 + 320 + 30 = 410 wide and 50 + 240 +
  // 110 = 400 high.
  const double width = left + plot_w + 30, height = top + plot_h + 110;
  // SVG's y grows downwards, so a higher average gets a smaller y: 4.00 lies at 50, 3.00 at 110
  // and 0.00 at 290.
  auto y_of = [&](double gpa) { return top + plot_h - gpa / 4.0 * plot_h; };
  // The terms share the plot's width evenly, and the 1 avoids a division by zero for an empty
  // report. Points sit in the middle of their columns: with three terms a column is about 106.7
  // wide and the first point is at about 113.3.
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
    // The zero line is black because it is also the horizontal axis. SVG places text by its
    // baseline, so the label is moved down by 4 to look centred on its line.
    svg << "<line x1=\"" << Number(left) << "\" y1=\"" << Number(y_of(g)) << "\" x2=\"" << Number(left + plot_w)
        << "\" y2=\"" << Number(y_of(g)) << "\" stroke=\"" << (g == 0 ? "#000000" : "#CCCCCC") << "\"/>\n"
        << "<text x=\"" << Number(left - 8) << "\" y=\"" << Number(y_of(g) + 4) << "\" text-anchor=\"end\">" << g
        << ".00</text>\n";
  }
  svg << "<line x1=\"" << Number(left) << "\" y1=\"" << Number(top) << "\" x2=\"" << Number(left) << "\" y2=\""
      << Number(top + plot_h) << "\" stroke=\"#000000\"/>\n"
      << "<text x=\"14\" y=\"" << Number(top + plot_h / 2) << "\" transform=\"rotate(-90 14 "
      << Number(top + plot_h / 2) << ")\" text-anchor=\"middle\">G.P.A.</text>\n";
  for (std::size_t i = 0; i < report.terms.size(); ++i) {
    // The name is turned about the very point where it ends, so the slanted text hangs down to the
    // left and finishes beneath its column.
    const double x = x_of(i), y = top + plot_h + 16;
    svg << "<text x=\"" << Number(x) << "\" y=\"" << Number(y) << "\" transform=\"rotate(-35 " << Number(x) << " "
        << Number(y) << ")\" text-anchor=\"end\">" << XmlEscape(Shown(report.terms[i].semester)) << "</text>\n";
  }

  // Draws one line of the chart, with figures_of picking the figures out of a term. dash goes
  // straight into the tag, so it must be empty or a whole attribute with a blank before it.
  auto series = [&](auto figures_of, const std::string& colour, std::string_view dash, std::string_view name) {
    std::string points;
    // Writes the points gathered so far as one polyline and starts a new run. For averages in
    // terms 1, 2 and 4 but not 3, the result is a line from 1 to 2 and a separate run holding only
    // 4.
    auto flush = [&] {
      if (!points.empty()) {
        svg << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"2\"" << dash << " points=\""
            << points << "\"/>\n";
      }
      points.clear();
    };
    for (std::size_t i = 0; i < report.terms.size(); ++i) {
      const std::optional<Real48> average = ops::GradePointAverage(figures_of(report.terms[i]));
      if (!average) {
        flush();
        continue;
      }
      // The height comes from the average in whole hundredths, the same precision as the figure in
      // the point's title.
      const double y = y_of(static_cast<double>(ops::Hundredths(*average)) / 100.0);
      if (!points.empty()) points += " ";
      points += Number(x_of(i)) + "," + Number(y);
      // A polyline of a single point draws nothing, so the circle is what makes a lone term
      // visible. Its title is the text viewers show when the pointer rests on it.
      svg << "<circle cx=\"" << Number(x_of(i)) << "\" cy=\"" << Number(y) << "\" r=\"3\" fill=\"" << colour
          << "\"><title>" << XmlEscape(Shown(report.terms[i].semester)) << " " << name << " "
          << Fixed2(*average) << "</title></circle>\n";
    }
    // The last run has no gap after it to end it, so it has to be written here.
    flush();
  };
  // Later shapes are painted over earlier ones. The dashed cumulative line comes second, so where
  // the two coincide the solid term line still shows between the dashes.
  series([](const ops::TermFigures& t) { return t.term; }, term_colour, "", "term G.P.A.");
  series([](const ops::TermFigures& t) { return t.cumulative; }, cumulative_colour,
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

// Writes a new file beside path and renames it into place, so that path is either
// as it was or complete.
void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  // Through symbolic links, as CLASS25 is saved; a directory, device or FIFO is never
  // renamed over.
  const std::string resolved = classdb::ResolveLinks(path);
  // A path that does not exist yet passes, since lstat fails and the file is simply created. lstat
  // is used rather than stat so that a link still left after ResolveLinks is seen as a link and
  // gets its own message.
  struct stat st {};
  if (::lstat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    throw Failure{"cannot write " + path + ": " +
                  (S_ISDIR(st.st_mode)   ? std::string(std::strerror(EISDIR))
                   : S_ISLNK(st.st_mode) ? "a symbolic link to no file"
                                         : "not a regular file")};
  }
  const std::filesystem::path target(resolved);
  // The temporary file must be in the target's own directory, because rename cannot move a file to
  // another file system. A bare file name has no parent path, hence the ".".
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  // For out/chart.svg and process 4321 the first name tried is out/.chart.svg.4321.new, then
  // out/.chart.svg.4321.1.new and so on. The leading dot keeps it out of plain listings.
  const std::string stem = (dir / ("." + target.filename().string() + "." + std::to_string(::getpid()))).string();
  // A leftover of an earlier run with our pid is skipped, never removed.
  std::string temp = stem + ".new";
  int fd = -1;
  for (int n = 1; n < 100; ++n) {
    // O_EXCL makes open fail when the name exists, so a file that was already there is never
    // written into. Any error other than EEXIST ends the search at once, and errno still holds the
    // reason for the message below.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) break;
    temp = stem + "." + std::to_string(n) + ".new";
  }
  if (fd < 0) throw Failure{"cannot write " + path + ": " + std::strerror(errno)};
  // Removes the temporary file and throws, so it never returns. The target has not been touched at
  // any point where this is called.
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    throw Failure{"cannot write " + path + ": " + std::strerror(err)};
  };
  std::size_t done = 0;
  // write may take only part of the bytes, so the loop carries on from done until all are written.
  // An empty text skips it and gives an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so it is reported as a full disk. errno is copied before
      // close, which could overwrite it.
      const int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      fail(err);
    }
    done += static_cast<std::size_t>(n);
  }
  // The bytes must be on the disk before the rename. Otherwise a crash could leave the final name
  // pointing at an empty or partial file.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    fail(err);
  }
  // Some file systems report a failed write only at close, so its result counts too. The
  // descriptor is not closed a second time after an error.
  if (::close(fd) != 0) fail(errno);
  // rename swaps the file in as one step: a reader opens either the old file or the complete new
  // one.
  if (::rename(temp.c_str(), resolved.c_str()) != 0) fail(errno);
}

// True when path would replace the class database: its very file (through links), or
// a name the programs would take for CLASS25 in its directory (any letter case).
bool IsDatabaseFile(const std::string& path, const std::string& directory) {
  namespace fs = std::filesystem;
  const fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
  const fs::path target(classdb::ResolveLinks(path));
  // The database's real name is looked up first, since it may be stored in another letter case,
  // and then followed through links just as the target is.
  const fs::path database(classdb::ResolveLinks((dir / classdb::ResolveDosName(directory, classdb::kDatabaseName)).string()));
  // Device and inode numbers are compared, not names, so hard links and different spellings of one
  // path count as the same. When either file is missing the answer is false, which is why a test
  // by name is needed as well.
  const auto same = [](const fs::path& a, const fs::path& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
  };
  const auto parent = [](const fs::path& p) { return p.has_parent_path() ? p.parent_path() : fs::path("."); };
  const std::string name = target.filename().string();
  const bool database_name = std::equal(name.begin(), name.end(), classdb::kDatabaseName.begin(),
                                        classdb::kDatabaseName.end(), [](char a, char b) {
                                          // Only the path's letter is raised, so kDatabaseName
                                          // itself must be in upper case. The cast matters because
                                          // toupper is undefined for negative char values, which
                                          // bytes of UTF-8 text can be.
                                          return std::toupper(static_cast<unsigned char>(a)) == b;
                                        });
  // The second half covers a CLASS25 that does not exist yet: "class25" in the database's
  // directory is refused, while the same name in another directory is allowed.
  return same(target, database) || (database_name && same(parent(target), parent(database)));
}

constexpr const char* kReportUsage =
    "Usage: pelvar [-C DIR] report [--format text|csv|json|markdown] [--chart FILE.svg]\n"
    "The G.P.A. term by term: each semester's classes, counted credits, quality\n"
    "points and G.P.A., the cumulative figures through it, then the totals.\n"
    "  --format F      text (the default), csv, json or markdown\n"
    "  --chart FILE    also write an SVG line chart of the term and cumulative G.P.A.\n";

// All arguments are checked before Load, so a mistyped option is reported without opening the
// database.
int Report(const Arguments& args, Session& session, std::ostream& out, const CommandOptions& options) {
  NoOperands(args);
  const std::string format = args.Get("format", "text");
  if (format != "text" && format != "csv" && format != "json" && format != "markdown") {
    throw Failure{"unknown format '" + format + "' (text, csv, json or markdown)"};
  }
  // "--chart=" counts as given but has an empty value, which could not name a file.
  if (args.Has("chart") && args.Get("chart", "").empty()) throw Failure{"--chart needs a file name"};
  if (args.Has("chart") && IsDatabaseFile(args.Get("chart", ""), session.db.directory)) {
    throw Failure{"--chart " + args.Get("chart", "") + " would replace the class database"};
  }
  session.Load(kReadOnly);
  const ops::TermReport report = ops::ComputeTermReport(session.classes);
  // The chart first: when it cannot be written, nothing else is.
  if (args.Has("chart")) WriteFileAtomically(args.Get("chart", ""), ChartSvg(report));
  // format was checked above, so exactly one of these four runs. Bars are drawn only on a
  // terminal, which keeps them out of text sent to a file or a pipe.
  if (format == "text") WriteText(out, report, options.out_is_terminal);
  if (format == "csv") WriteCsv(out, report);
  if (format == "json") WriteJson(out, report);
  if (format == "markdown") WriteMarkdown(out, report);
  return 0;
}

// ---------------------------------------------------------------- export and import

// The fields of a class in the order of the CSV header.
constexpr std::array<std::string_view, 7> kFields{"semester", "section",  "course_number", "teacher",
                                                  "credits",  "grade",    "course_name"};

constexpr const char* kExportUsage =
    "Usage: pelvar [-C DIR] export [--format csv|json]\n"
    "Every class in list order with every field, as UTF-8 CSV (the default) or JSON.\n";

// Writes what import reads back: kFields gives the names and the order in both formats.
int Export(const Arguments& args, Session& session, std::ostream& out) {
  NoOperands(args);
  const std::string format = args.Get("format", "csv");
  if (format != "csv" && format != "json") throw Failure{"unknown format '" + format + "' (csv or json)"};
  session.Load(kReadOnly);
  std::vector<const classdb::ClassRecord*> classes;
  // An empty database is still a list with a placeholder head record. Without this test that
  // record would be exported as if it were a class. The pointers refer into session.classes, which
  // must not change while they are in use.
  if (!ops::HoldsNoClass(session.classes)) {
    for (const classdb::ClassRecord& r : session.classes) classes.push_back(&r);
  }
  // The seven values must stand in the order of kFields, because the CSV header and the JSON keys
  // are matched to them by position alone.
  auto fields = [](const classdb::ClassRecord& r) {
    return std::array<std::string, 7>{console::Cp437TextToUtf8(r.Semester.str()),
                                      console::Cp437TextToUtf8(r.SectionName.str()),
                                      r.CourseNumber.ShortestDecimal(),
                                      console::Cp437TextToUtf8(r.TeacherName.str()),
                                      std::to_string(r.Credits),
                                      console::Cp437TextToUtf8(r.Grade.str()),
                                      console::Cp437TextToUtf8(r.CourseName.str())};
  };
  if (format == "csv") {
    // The header is written even when there are no classes, so that import accepts the file.
    const std::vector<std::string> header(kFields.begin(), kFields.end());
    out << CsvRecordLine(header);
    for (const classdb::ClassRecord* r : classes) out << CsvRecordLine(fields(*r));
    return 0;
  }
  out << "{\n  \"classes\": [";
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const std::array<std::string, 7> f = fields(*classes[i]);
    out << (i == 0 ? "\n    {" : ",\n    {");
    for (std::size_t k = 0; k < kFields.size(); ++k) {
      // Numbers stay numbers: the course number as its exact shortest text.
      const bool number = kFields[k] == "course_number" || kFields[k] == "credits";
      // Both kinds come out of fields as text, and only the quoting differs. Import checks for the
      // same split between numbers and strings.
      out << (k == 0 ? "" : ", ") << JsonString(kFields[k]) << ": " << (number ? f[k] : JsonString(f[k]));
    }
    out << "}";
  }
  out << (classes.empty() ? "" : "\n  ") << "]\n}\n";
  return 0;
}

// A field's text inside a message: quoted, its line breaks and control characters
// escaped so that each message stays one line, and cut when long.
std::string Echo(std::string_view text) {
  constexpr std::size_t kShown = 24;
  if (text.size() <= kShown) return JsonString(text);
  // text[cut] is the first byte left out. If it continues a character, the cut moves back to where
  // that character starts: with a two-byte letter at bytes 23 and 24, cut goes from 24 to 23 and
  // the letter is dropped whole.
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a whole character
  return JsonString(text.substr(0, cut)) + "...";
}

// One class as the file gives it: the fields in header order, numbers as written.
struct ImportedRow {
  std::size_t line = 0;
  // There are always seven entries, so CheckRow can index 0 to 6 without testing. Both readers
  // pass on complete rows only.
  std::vector<std::string> fields = std::vector<std::string>(7);
};

struct RowProblem {
  std::size_t line;
  std::string what;
};

// The rows of a CSV file with the export's header.
std::vector<ImportedRow> RowsFromCsv(std::string_view text, std::vector<RowProblem>& problems) {
  // An error in the syntax or the header makes the rest meaningless, so it is reported alone and
  // no rows are returned. A row with the wrong number of fields is noted and skipped, and reading
  // goes on so that later errors show as well.
  std::vector<ImportedRow> rows;
  CsvParse csv = ParseCsv(text);
  if (!csv.error.empty()) {
    problems.push_back({csv.error_line, csv.error});
    return rows;
  }
  std::string header;
  for (std::string_view f : kFields) header += (header.empty() ? "" : ",") + std::string(f);
  if (csv.records.empty() ||
      !std::equal(csv.records.front().fields.begin(), csv.records.front().fields.end(), kFields.begin(),
                  kFields.end())) {
    problems.push_back({csv.records.empty() ? 1 : csv.records.front().line, "the header must be " + header});
    return rows;
  }
  for (auto it = std::next(csv.records.begin()); it != csv.records.end(); ++it) {
    if (it->fields.size() != kFields.size()) {
      problems.push_back({it->line, std::to_string(kFields.size()) + " fields expected, " +
                                        std::to_string(it->fields.size()) + " found"});
      continue;
    }
    ImportedRow row;
    row.line = it->line;
    row.fields = std::move(it->fields);  // the parse's strings, not copies of them
    rows.push_back(std::move(row));
  }
  return rows;
}

// The rows of export's JSON: {"classes": [{every field}, ...]}.
std::vector<ImportedRow> RowsFromJson(std::string_view text, std::vector<RowProblem>& problems) {
  std::vector<ImportedRow> rows;
  const JsonParse json = ParseJson(text);
  if (!json.value) {
    problems.push_back({json.error_line, json.error});
    return rows;
  }
  const JsonValue& root = *json.value;
  // The order of the tests matters: members[0] may be looked at only once the size is known to be
  // 1.
  if (root.kind != JsonValue::Kind::Object || root.members.size() != 1 || root.members[0].key != "classes" ||
      root.members[0].value.kind != JsonValue::Kind::Array) {
    problems.push_back({root.line, "the JSON must be an object with one member, \"classes\", a list"});
    return rows;
  }
  for (const JsonValue& item : root.members[0].value.items) {
    if (item.kind != JsonValue::Kind::Object) {
      problems.push_back({item.line, "a class must be a JSON object"});
      continue;
    }
    ImportedRow row;
    row.line = item.line;
    // Only the first problem of each object is reported. Once it is set the member loop stops and
    // the search for missing fields is skipped, so an unknown field does not also raise a
    // complaint about the fields after it.
    std::string wrong;
    std::array<bool, 7> seen{};
    for (const JsonMember& m : item.members) {
      // Members may come in any order; the position in kFields decides where the value goes, so
      // that the row looks the same as one from CSV.
      const auto field = std::find(kFields.begin(), kFields.end(), m.key);
      if (field == kFields.end()) {
        wrong = "unknown field " + Echo(m.key);
        break;
      }
      const auto k = static_cast<std::size_t>(field - kFields.begin());
      const bool number = *field == "course_number" || *field == "credits";
      const JsonValue::Kind want = number ? JsonValue::Kind::Number : JsonValue::Kind::String;
      // null and true are refused here as well, since neither is a number or a string.
      if (m.value.kind != want) {
        wrong = m.key + (number ? " must be a number" : " must be a string");
        break;
      }
      seen[k] = true;
      // A number is kept as the text in the file and converted only in CheckRow, so both formats
      // go through the same checks.
      row.fields[k] = m.value.text;
    }
    for (std::size_t k = 0; k < kFields.size() && wrong.empty(); ++k) {
      if (!seen[k]) wrong = "the field \"" + std::string(kFields[k]) + "\" is missing";
    }
    if (!wrong.empty()) {
      problems.push_back({item.line, wrong});
      continue;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// A text field as stored: code page 437 within the capacity; adds what is wrong.
template <std::size_t N>
void TakeText(const std::string& utf8, std::string_view field, classdb::ShortString<N>& into,
              std::vector<std::string>& wrong) {
  // The length is checked after conversion, because the capacity N counts stored bytes: a letter
  // such as é is two bytes in UTF-8 but one in the record. On any problem into keeps its old value
  // and a message is added.
  std::string problem;
  const std::optional<std::string> text = console::Utf8TextToCp437(utf8, &problem);
  if (!text) {
    wrong.push_back(std::string(field) + ": " + problem);
  } else if (text->size() > N) {
    wrong.push_back(std::string(field) + ": " + std::to_string(text->size()) + " characters, at most " +
                    std::to_string(N));
  } else {
    into = *text;
  }
}

// The class of a row, or what is wrong with it.
std::optional<classdb::ClassRecord> CheckRow(const ImportedRow& row, std::string& problems) {
  // Every field is checked even after one has failed, so that a row's faults can all be mended in
  // one go. They are returned joined by "; " as a single problem.
  classdb::ClassRecord r;
  std::vector<std::string> wrong;
  TakeText(row.fields[0], kFields[0], r.Semester, wrong);
  TakeText(row.fields[1], kFields[1], r.SectionName, wrong);
  const std::string& course_number = row.fields[2];
  const std::optional<Real48> number = Real48::FromDecimal(course_number);
  if (!number) {
    wrong.push_back("course_number: " + Echo(course_number) + " is not a number that fits");
  } else if (number->IsZero()) {
    // A written zero, or a number too small for the record that would be stored as one.
    const bool written_zero =
        course_number.substr(0, course_number.find_first_of("eE")).find_first_of("123456789") == std::string::npos;
    // The exponent is cut off before looking for a digit from 1 to 9. "0.0e5" has none and is a
    // written zero, while "1e-60" has one and is a real number that the six-byte format cannot
    // tell from 0. Zero is refused because it is the mark of the placeholder record.
    wrong.push_back(written_zero ? "course_number: 0 is not a course number (it marks an empty database)"
                                 : "course_number: " + Echo(course_number) + " is too small: it would be stored as 0");
  } else {
    r.CourseNumber = *number;
  }
  TakeText(row.fields[3], kFields[3], r.TeacherName, wrong);
  const std::string& credits = row.fields[4];
  // The text must be one single digit, so "03", "+3" and "3.0" are all refused, although JSON
  // allows the last as a number.
  if (credits.size() != 1 || credits[0] < '0' || credits[0] > '9') {
    wrong.push_back("credits: " + Echo(credits) + " is not a whole number from 0 to 9");
  } else {
    r.Credits = static_cast<std::uint8_t>(credits[0] - '0');
  }
  // Grades are kept in upper case, as the screens store them.
  TakeText(ui::UpperCase(row.fields[5]), kFields[5], r.Grade, wrong);
  TakeText(row.fields[6], kFields[6], r.CourseName, wrong);
  if (!wrong.empty()) {
    for (const std::string& w : wrong) problems += (problems.empty() ? "" : "; ") + w;
    return std::nullopt;
  }
  return r;
}

std::string ReadWholeFile(const std::string& path, std::istream* in) {
  // Far beyond any class list, and the most whose rows fit in memory everywhere (a
  // row of short fields takes some fifty times its bytes once read).
  constexpr std::size_t kLimit = 16u << 20;
  // Both branches may read slightly past the limit and stop; the test at the end then turns that
  // into an error, so a file is never cut short without notice.
  std::string data;
  if (path == "-") {
    if (in == nullptr) throw Failure{"no standard input to read"};
    // In blocks, stopping past the limit: an endless input ends here too.
    char buf[65536];
    // The last block is usually short, which sets the stream's fail state although bytes have
    // arrived, so gcount decides and not the stream. The next read on the failed stream gives 0
    // and ends the loop.
    while (data.size() <= kLimit && in->read(buf, sizeof buf).gcount() > 0) {
      data.append(buf, static_cast<std::size_t>(in->gcount()));
    }
    // End of input also sets the fail bit, so only the bad bit counts as a read error.
    if (in->bad()) throw Failure{"cannot read standard input"};
  } else {
    // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO. The check after it
    // then refuses anything but a regular file, for which the flag makes no difference.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw Failure{"cannot read " + path + ": " + std::strerror(errno)};
    struct stat st {};
    // The open descriptor is examined, not the path, so the file that is checked is the one that
    // is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      throw Failure{"cannot read " + path + ": not a regular file"};
    }
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int err = errno;
        ::close(fd);
        throw Failure{"cannot read " + path + ": " + std::strerror(err)};
      }
      if (n == 0) break;
      data.append(buf, static_cast<std::size_t>(n));
      if (data.size() > kLimit) break;
    }
    ::close(fd);
  }
  // Exactly 16 MiB is still accepted; one byte more is refused.
  if (data.size() > kLimit) throw Failure{path + " is too large for a class list"};
  return data;
}

constexpr const char* kImportUsage =
    "Usage: pelvar [-C DIR] import FILE [--replace]\n"
    "Adds the classes of FILE (CSV or JSON as export writes them; - reads standard\n"
    "input) to CLASS25, creating it when missing. Every row is checked first: on any\n"
    "bad row nothing is written.\n"
    "  --replace       replace all classes instead of adding to them\n";

constexpr std::size_t kProblemsShown = 5;

int Import(const Arguments& args, const std::string& directory, dos::FileOps& file_ops, std::ostream& out,
           std::ostream& err, const CommandOptions& options) {
  if (args.operands.size() != 1) {
    throw Failure{args.operands.empty() ? "a FILE to import is needed"
                                        : "unexpected argument '" + args.operands[1] + "'"};
  }
  const std::string& path = args.operands.front();
  // The input is read and checked in full before the database is held or opened, so a bad file
  // leaves CLASS25 untouched and a slow standard input keeps no one else waiting.
  std::string text = ReadWholeFile(path, options.in);
  // Spreadsheets often write this mark. Left in, it would become part of the first header name,
  // and "semester" would not match.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // a byte-order mark
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // The first character that is not blank decides the format, not the file's name. A "[" counts as
  // JSON too, so a bare list gets the message about the JSON's form and not the one about a CSV
  // header. An empty file goes to the CSV reader.
  const bool json = first != std::string::npos && (text[first] == '{' || text[first] == '[');

  std::vector<RowProblem> problems;
  std::vector<classdb::ClassRecord> records;
  {
    // The braces end the rows' life before the database is loaded, so the file's text, the rows
    // and the class list are not all in memory together.
    const std::vector<ImportedRow> rows = json ? RowsFromJson(text, problems) : RowsFromCsv(text, problems);
    text = std::string();  // the rows hold what is needed of it
    records.reserve(rows.size());
    for (const ImportedRow& row : rows) {
      std::string wrong;
      if (auto r = CheckRow(row, wrong)) {
        records.push_back(std::move(*r));
      } else {
        problems.push_back({row.line, wrong});
      }
    }
  }
  if (!problems.empty()) {
    // The reader's problems were added before those of CheckRow, so they are merged by line here.
    // A stable sort keeps the order of several on one line.
    std::stable_sort(problems.begin(), problems.end(),
              [](const RowProblem& a, const RowProblem& b) { return a.line < b.line; });
    for (std::size_t i = 0; i < problems.size() && i < kProblemsShown; ++i) {
      err << path << ":" << problems[i].line << ": " << problems[i].what << "\n";
    }
    // With 7 problems, 5 are printed and this line says that 2 more rows are wrong.
    if (problems.size() > kProblemsShown) {
      err << path << ": " << problems.size() - kProblemsShown << " more rows are wrong\n";
    }
    err << "pelvar: import: nothing imported; CLASS25 is unchanged\n";
    return 1;
  }

  // One writer per database, as the screen program holds it: never a race with a
  // running pelvar's save.
  const auto hold = classdb::HoldDatabase(directory, "pelvar", err, file_ops);
  // HoldDatabase is given err for its own message, so there is no Failure to throw. hold is
  // declared before session and so lasts until after the save and after session is gone.
  if (!hold) return 1;
  Session session(directory, file_ops);
  // Loading comes after the hold is taken, so the list added to cannot be outdated by another
  // holder's save. Unlike kReadOnly, this mode leaves the file open to the save below.
  session.Load(classdb::LoadMode{false, false});
  // Resetting the list to its placeholder makes the rows below the whole content. Without
  // --replace they are linked in among the classes just loaded.
  if (args.Has("replace")) session.classes.MakePlaceholderHead();
  for (classdb::ClassRecord& r : records) ops::LinkClass(session.classes, std::move(r));
  classdb::SaveDatabase(session.db, session.classes);
  // The message comes after the save, so it does not appear when the save ends in an exception.
  // The records were moved from, but the vector still has its size.
  out << records.size() << (records.size() == 1 ? " class" : " classes") << " added"
      << (args.Has("replace") ? ", replacing the classes before\n" : "\n");
  return 0;
}

// ---------------------------------------------------------------- what-if

constexpr const char* kWhatIfUsage =
    "Usage: pelvar [-C DIR] what-if --target GPA --credits N\n"
    "The average grade points needed over N more counted credits to bring the\n"
    "cumulative G.P.A. to GPA, and the lowest letter grade that reaches it.\n";

int RunWhatIf(const Arguments& args, Session& session, std::ostream& out) {
  NoOperands(args);
  if (!args.Has("target") || !args.Has("credits")) throw Failure{"--target and --credits are both needed"};
  const std::string target_text = args.Get("target", "");
  const std::string credits_text = args.Get("credits", "");
  // Signs, exponents and a second point are ruled out before the conversion, so "1e0" and "-0" are
  // refused while "3.5" passes.
  const bool plain = !target_text.empty() &&
                     target_text.find_first_not_of("0123456789.") == std::string::npos &&
                     std::count(target_text.begin(), target_text.end(), '.') <= 1 && target_text != ".";
  const std::optional<Real48> target = plain ? Real48::FromDecimal(target_text) : std::nullopt;
  // target is empty both for bad text and for a number that does not convert. The lower bound
  // needs no test because a minus sign has already been refused.
  if (!target || Real48::Of(4.0) < *target) {
    throw Failure{"--target must be a G.P.A. from 0.00 to 4.00, not '" + target_text + "'"};
  }
  // Six digits at most keep stoll from overflowing. Bad text becomes 0, which the next test
  // refuses together with a written 0.
  const bool digits = !credits_text.empty() && credits_text.size() <= 6 &&
                      credits_text.find_first_not_of("0123456789") == std::string::npos;
  const std::int64_t credits = digits ? std::stoll(credits_text) : 0;
  if (credits < 1) throw Failure{"--credits must be a whole number from 1 to 999999, not '" + credits_text + "'"};

  session.Load(kReadOnly);
  const ops::TermReport report = ops::ComputeTermReport(session.classes);
  const std::optional<Real48> now = ops::GradePointAverage(report.total);
  out << "Now: " << report.total.credits << " credits, "
      << (now ? "G.P.A. " + Fixed2(*now) : std::string("no G.P.A.")) << "\n";
  const ops::WhatIfAnswer answer = ops::WhatIf(report.total, *target, credits);
  // A negative figure means the target is kept even with no points at all, and is shown as 0.00.
  // With 30 credits at 3.50, a target of 2.00 over 10 more needs (2.00 * 40 - 105) / 10 = -2.50.
  const std::string needed = answer.needed.IsNegative() ? "0.00" : Fixed2(answer.needed);
  // The target as given when it has more than two decimals (3.999 is not 4.00).
  const std::string exact = target->ShortestDecimal();
  const std::size_t point = exact.find('.');
  // exact.size() - point counts the point and the digits after it. For 3.999 that is 4, so the
  // text is shown as it is; for 3.5 it is 2 and Fixed2 gives 3.50; 4 has no point and becomes
  // 4.00.
  const std::string target_shown = point != std::string::npos && exact.size() - point > 3 ? exact : Fixed2(*target);
  out << "To reach " << target_shown << " over " << credits << (credits == 1 ? " more credit: " : " more credits: ")
      << needed
      << " needed on average, "
      << (answer.grade ? "lowest grade " + std::string(*answer.grade) : std::string("not reachable")) << "\n";
  return 0;
}

// ---------------------------------------------------------------- dispatch

struct Command {
  // options only refers to one of the arrays below, which therefore have to stay at namespace
  // level and live as long as the table.
  std::string_view name;
  const char* usage;
  std::span<const OptionSpec> options;
};

constexpr std::array<OptionSpec, 2> kReportOptions{{{"format", true}, {"chart", true}}};
constexpr std::array<OptionSpec, 1> kExportOptions{{{"format", true}}};
constexpr std::array<OptionSpec, 1> kImportOptions{{{"replace", false}}};
constexpr std::array<OptionSpec, 2> kWhatIfOptions{{{"target", true}, {"credits", true}}};
// This table serves the name lookup, the option parsing and --help. A new command also needs its
// own branch in RunCommand, where any name not tested for ends up in RunWhatIf.
constexpr std::array<Command, 4> kCommands{{
    {"report", kReportUsage, kReportOptions},
    {"export", kExportUsage, kExportOptions},
    {"import", kImportUsage, kImportOptions},
    {"what-if", kWhatIfUsage, kWhatIfOptions},
}};

}  // namespace

bool IsCommand(std::string_view word) {
  return std::any_of(kCommands.begin(), kCommands.end(), [&](const Command& c) { return c.name == word; });
}

int RunCommand(std::span<const std::string_view> args, const std::string& directory, std::ostream& out,
               std::ostream& err, const CommandOptions& options) {
  // args[0] is the command's name. The test for empty args comes first, so args[0] is never read
  // from an empty span.
  const auto command = std::find_if(kCommands.begin(), kCommands.end(),
                                    [&](const Command& c) { return !args.empty() && c.name == args[0]; });
  if (command == kCommands.end()) {
    err << "pelvar: unknown command '" << (args.empty() ? "" : args[0]) << "'\n";
    return 1;
  }
  dos::FileOps& file_ops = options.file_ops != nullptr ? *options.file_ops : dos::SystemFileOps();
  try {
    const Arguments parsed = ParseArguments(args.subspan(1), command->options);
    // Help is answered before a Session exists, so it works in a directory without a database and
    // ignores any operands.
    if (parsed.Has("help")) {
      out << command->usage;
      return 0;
    }
    // import is called before the shared Session is built, because it must hold the database first
    // and then makes a session of its own.
    if (command->name == "import") return Import(parsed, directory, file_ops, out, err, options);
    Session session(directory, file_ops);
    if (command->name == "report") return Report(parsed, session, out, options);
    if (command->name == "export") return Export(parsed, session, out);
    return RunWhatIf(parsed, session, out);
  } catch (const Failure& failure) {
    err << "pelvar: " << command->name << ": " << failure.message << "\n";
    return 1;
  } catch (const dos::ProgramExit& end) {
    // The disk-error end, as the screen program reports it once the screen is gone.
    err << "pelvar: " << end.Line() << "\n";
    // Only the low byte of the code is returned, the same as RunPelvar does for its disk-error
    // end.
    return end.code & 0xFF;
  } catch (const std::exception& e) {
    // Takes what is not a Failure or a disk error, such as running out of memory or the
    // logic_error from NoScreen, so that a command still ends with a one-line message and code 1.
    err << "pelvar: " << command->name << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace app
