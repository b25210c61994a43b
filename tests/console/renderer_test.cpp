// Frames to terminal bytes: only changed cells, the fewest moves and colour codes.
#include "console/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "text/text.h"

namespace console {
namespace {

const std::string kBegin = "\x1b[?2026h";
const std::string kEnd = "\x1b[?2026l";

std::string Sync(const std::string& body) { return kBegin + body + kEnd; }
std::string Cup(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

CursorState Hidden() {
  CursorState c;
  c.start_line = 0x20;
  return c;
}

void Put(Screen& s, int row, int col, std::string_view text, std::uint8_t attr) {
  for (char ch : text) s.At(row, col++) = Cell{static_cast<std::uint8_t>(ch), attr};
}

Screen Filled(std::uint8_t attr) {
  Screen s;
  for (int row = 1; row <= kRows; ++row) Put(s, row, 1, std::string(kColumns, ' '), attr);
  return s;
}

// A small terminal: a grid of cells with the cursor and the SGR state, interpreting
// exactly the sequences the renderer may send. Anything else, and anything whose
// outcome differs between terminals (text or a relative move while a wrap is
// pending, a move off the screen, an erase in reverse video), is a failure.
constexpr int kDefault = -2;  // the terminal's own colour

struct Pen {
  int fg = kDefault, bg = kDefault;  // ANSI index 0-15, 0x1000000 | RGB, or 0x2000000 | 256-colour index
  bool bold = false, underline = false, reverse = false, conceal = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

struct ModelCell {
  std::string glyph;
  Pen pen;
  bool known = false;  // false: whatever was there before us
};

// Applies one SGR parameter list to a pen; false for a parameter we do not expect.
bool ApplySgr(Pen& pen, std::string_view params) {
  std::vector<int> p;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = params.find(';', start);
    const std::string_view part = params.substr(start, end == std::string_view::npos ? end : end - start);
    p.push_back(part.empty() ? 0 : std::stoi(std::string(part)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) pen = Pen{};
    else if (v == 1) pen.bold = true;
    else if (v == 4) pen.underline = true;
    else if (v == 7) pen.reverse = true;
    else if (v == 8) pen.conceal = true;
    else if (v == 22) pen.bold = false;
    else if (v == 24) pen.underline = false;
    else if (v == 27) pen.reverse = false;
    else if (v == 28) pen.conceal = false;
    else if (v >= 30 && v <= 37) pen.fg = v - 30;
    else if (v >= 90 && v <= 97) pen.fg = v - 90 + 8;
    else if (v >= 40 && v <= 47) pen.bg = v - 40;
    else if (v >= 100 && v <= 107) pen.bg = v - 100 + 8;
    else if (v == 39) pen.fg = kDefault;
    else if (v == 49) pen.bg = kDefault;
    else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
      (v == 38 ? pen.fg : pen.bg) = 0x1000000 | p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4];
      i += 4;
    } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5 && p[i + 2] >= 16 && p[i + 2] <= 255) {
      (v == 38 ? pen.fg : pen.bg) = 0x2000000 | p[i + 2];
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// How the terminal should show a cell of a DOS attribute: what AttrSgr sets.
Pen PenFor(std::uint8_t attr, ColourMode mode) {
  const std::string sgr = AttrSgr(attr, mode);
  Pen pen;
  EXPECT_TRUE(ApplySgr(pen, std::string_view(sgr).substr(2, sgr.size() - 3))) << sgr;
  return pen;
}

// erases_with_background false: erased cells take the terminal's default colours,
// as in GNU screen without bce.
class TerminalModel {
 public:
  TerminalModel(int rows, int cols, bool erases_with_background = true)
      : rows_(rows), cols_(cols), erases_with_background_(erases_with_background),
        cells_(static_cast<std::size_t>(rows * cols)) {
    // Left by someone else: a colour and attributes set, the cursor waiting to wrap.
    pen_ = Pen{3, 5, true, true, false, false};
    row_ = rows;
    col_ = cols;
    wrap_pending_ = true;
  }

  void Feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = Escape(bytes, i);
      } else if (b == '\r') {
        col_ = 1;
        wrap_pending_ = false;
        ++i;
      } else if (b == '\n') {
        Check(!wrap_pending_, "LF while a wrap is pending");
        Check(row_ < rows_, "LF on the last row scrolls");
        row_ = std::min(row_ + 1, rows_);
        ++i;
      } else if (b < 0x20 || b == 0x7f) {
        Check(false, "control character " + std::to_string(b));
        ++i;
      } else {
        const std::size_t len = b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
        Check(!wrap_pending_, "text while a wrap is pending");
        ModelCell& cell = At(row_, col_);
        cell.glyph = std::string(bytes.substr(i, len));
        cell.pen = pen_;
        cell.known = true;
        if (col_ == cols_) {
          wrap_pending_ = true;
        } else {
          ++col_;
        }
        i += len;
      }
    }
  }

  // Forgets what the screen shows, as after a resize that reflowed it.
  void Scramble() {
    for (ModelCell& cell : cells_) cell.known = false;
  }

  // Differences between the terminal and the screen placed at the offsets; the rest
  // of the terminal must stay blank in its own colours. Empty when they agree.
  std::string Differences(const Screen& screen, ColourMode mode, int row_offset, int col_offset) const {
    std::array<Pen, 256> pens;
    for (int attr = 0; attr < 256; ++attr) pens[static_cast<std::size_t>(attr)] = PenFor(static_cast<std::uint8_t>(attr), mode);
    std::string diffs;
    int count = 0;
    const auto report = [&](int row, int col, const std::string& what) {
      if (++count <= 5) diffs += "(" + std::to_string(row) + "," + std::to_string(col) + ") " + what + "; ";
    };
    for (int row = 1; row <= rows_; ++row) {
      for (int col = 1; col <= cols_; ++col) {
        const ModelCell& got = At(row, col);
        const int r = row - row_offset, c = col - col_offset;
        if (!got.known) {
          report(row, col, "not painted");
          continue;
        }
        if (!Screen::Inside(r, c)) {
          if (got.glyph != " " || got.pen.bg != kDefault || got.pen.reverse || got.pen.underline)
            report(row, col, "outside the screen is painted");
          continue;
        }
        const Cell& want = screen.At(r, c);
        const std::string_view utf8 = text::Cp437ToUtf8(want.ch);
        const std::string glyph = utf8.empty() ? " " : std::string(utf8);
        const Pen& pen = pens[want.attr];
        if (got.glyph != glyph) {
          report(row, col, "glyph '" + got.glyph + "' instead of '" + glyph + "'");
        } else if (glyph == " " ? (got.pen.bg != pen.bg || got.pen.reverse != pen.reverse ||
                                   got.pen.underline != pen.underline)
                                : !(got.pen == pen)) {
          report(row, col, "wrong colours for attribute " + std::to_string(want.attr));
        }
      }
    }
    if (count > 5) diffs += std::to_string(count) + " cells differ";
    return diffs;
  }

  int row() const { return row_; }
  int col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool wrap_pending() const { return wrap_pending_; }

 private:
  ModelCell& At(int row, int col) { return cells_[static_cast<std::size_t>((row - 1) * cols_ + col - 1)]; }
  const ModelCell& At(int row, int col) const {
    return cells_[static_cast<std::size_t>((row - 1) * cols_ + col - 1)];
  }

  void Check(bool ok, const std::string& what) {
    if (!ok) ADD_FAILURE() << what << " at " << row_ << "," << col_;
  }

  void Erase(ModelCell& cell) {
    cell.glyph = " ";
    if (!erases_with_background_) {
      cell.known = true;
      cell.pen = Pen{};
      return;
    }
    // Background colour erase; reverse video and underline do not erase alike everywhere.
    cell.known = !pen_.reverse && !pen_.underline;
    cell.pen = Pen{pen_.fg, pen_.bg};
  }

  std::size_t Escape(std::string_view bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      Check(false, "ESC not followed by [");
      return i + 1;
    }
    std::size_t j = i + 2;
    const bool private_mode = j < bytes.size() && bytes[j] == '?';
    if (private_mode) ++j;
    const std::size_t params_start = j;
    while (j < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';')) ++j;
    const std::string_view params = bytes.substr(params_start, j - params_start);
    const bool space = j < bytes.size() && bytes[j] == ' ';
    if (space) ++j;
    if (j >= bytes.size()) {
      Check(false, "unfinished CSI");
      return j;
    }
    const char final = bytes[j];
    const auto number = [](std::string_view p, int fallback) {
      return p.empty() ? fallback : std::stoi(std::string(p));
    };
    // A count of 0 means 1.
    const auto count = [&] { return std::max(1, number(params, 1)); };
    if (private_mode) {
      Check(final == 'h' || final == 'l', "unknown private mode sequence");
      if (params == "25") cursor_visible_ = final == 'h';
      else Check(params == "2026", "unknown private mode " + std::string(params));
    } else if (space) {
      Check(final == 'q', "unknown sequence with a space");  // DECSCUSR: the shape
    } else if (final == 'm') {
      Check(ApplySgr(pen_, params), "unknown SGR " + std::string(params));
    } else if (final == 'H') {
      const std::size_t semi = params.find(';');
      row_ = number(params.substr(0, semi), 1);
      col_ = semi == std::string_view::npos ? 1 : number(params.substr(semi + 1), 1);
      Check(row_ >= 1 && row_ <= rows_ && col_ >= 1 && col_ <= cols_, "CUP off the screen");
      wrap_pending_ = false;
    } else if (final == 'G') {
      col_ = count();
      Check(col_ <= cols_, "CHA off the screen");
      wrap_pending_ = false;
    } else if (final == 'A' || final == 'B' || final == 'C') {
      Check(!wrap_pending_, "relative move while a wrap is pending");
      if (final == 'A') row_ -= count();
      if (final == 'B') row_ += count();
      if (final == 'C') col_ += count();
      Check(row_ >= 1 && row_ <= rows_ && col_ <= cols_, "relative move off the screen");
      row_ = std::clamp(row_, 1, rows_);
      col_ = std::min(col_, cols_);
    } else if (final == 'K') {
      Check(params.empty() && !wrap_pending_, "EL other than to the end of the line");
      for (int c = col_; c <= cols_; ++c) Erase(At(row_, c));
    } else if (final == 'X') {
      Check(!wrap_pending_, "ECH while a wrap is pending");
      for (int c = col_, end = col_ + count(); c < end && c <= cols_; ++c) Erase(At(row_, c));
    } else if (final == 'J') {
      Check(params == "2", "ED other than the whole screen");
      for (ModelCell& cell : cells_) Erase(cell);
    } else {
      Check(false, std::string("unknown CSI final ") + final);
    }
    return j + 1;
  }

  int rows_, cols_;
  bool erases_with_background_;
  std::vector<ModelCell> cells_;
  Pen pen_;
  int row_, col_;
  bool wrap_pending_;
  bool cursor_visible_ = true;
};

// Renders a frame into the model and checks that the terminal then shows the screen
// and the cursor.
void ApplyAndCheck(Renderer& r, TerminalModel& term, const Screen& s, const CursorState& cursor,
                   ColourMode mode) {
  term.Feed(r.Frame(s, cursor));
  EXPECT_EQ(term.Differences(s, mode, r.RowOffset(), r.ColumnOffset()), "");
  const bool visible = cursor.Visible() && Screen::Inside(cursor.row, cursor.col);
  EXPECT_EQ(term.cursor_visible(), visible);
  if (visible) {
    EXPECT_EQ(term.row(), cursor.row + r.RowOffset());
    EXPECT_EQ(term.col(), cursor.col + r.ColumnOffset());
    EXPECT_FALSE(term.wrap_pending());
  }
}

TEST(Renderer, FirstFrameIsAFullPaint) {
  Renderer r(ColourMode::Ansi16);
  Screen s;
  Put(s, 1, 1, "Hi", 0x07);
  // The screen cleared in its common background, then what is not blank; then the
  // default cursor: an underline at the top left.
  const std::string expected = "\x1b[0;40m\x1b[2J\x1b[H\x1b[37mHi\r\x1b[?25h\x1b[3 q";
  EXPECT_EQ(r.Frame(s, CursorState{}), Sync(expected));
  EXPECT_EQ(r.Frame(s, CursorState{}), "") << "nothing changed, nothing sent";

  // Whatever the terminal showed and whatever its SGR, the first frame sets every cell.
  Renderer fresh(ColourMode::Ansi16);
  TerminalModel term(kRows, kColumns);
  Put(s, 25, 75, "corner", 0x4F);
  ApplyAndCheck(fresh, term, s, CursorState{}, ColourMode::Ansi16);
}

// Text in one attribute put on a screen, for tables of frames.
struct Change {
  int row, col;
  std::string text;
  std::uint8_t attr;
};

void Put(Screen& s, const std::vector<Change>& changes) {
  for (const Change& ch : changes) Put(s, ch.row, ch.col, ch.text, ch.attr);
}

TEST(Renderer, SendsOnlyTheChangedCells) {
  struct Case {
    const char* name;
    std::vector<Change> changes;
    std::string body;
  };
  const Case cases[] = {
      {"one cell, a code page 437 glyph", {{5, 10, "\xb0", 0x1E}}, Cup(5, 10) + "\x1b[93;44m\u2591"},
      {"adjacent cells share one move and one SGR", {{3, 5, "abc", 0x1E}},
       Cup(3, 5) + "\x1b[93;44mabc"},
      {"a long gap is a move, same attribute no SGR", {{3, 5, "ab", 0x1E}, {3, 9, "c", 0x1E}},
       Cup(3, 5) + "\x1b[93;44mab\x1b[9Gc"},
      {"a short gap in the same attribute is rewritten", {{3, 5, "ab", 0x07}, {3, 8, "c", 0x07}},
       Cup(3, 5) + "\x1b[37mab c"},
      {"attribute change inside a run", {{3, 5, "a", 0x1E}, {3, 6, "b", 0x4F}},
       Cup(3, 5) + "\x1b[93;44ma\x1b[97;41mb"},
      {"only the foreground changes", {{3, 5, "a", 0x1E}, {3, 6, "b", 0x1F}},
       Cup(3, 5) + "\x1b[93;44ma\x1b[97mb"},
      {"only the background changes", {{3, 5, "a", 0x1E}, {3, 6, "b", 0x4E}},
       Cup(3, 5) + "\x1b[93;44ma\x1b[41mb"},
      // Two rows: the one frame of these in synchronized output.
      {"CR LF to the next row after the last column", {{2, 80, "a", 0x07}, {3, 1, "b", 0x07}},
       Sync(Cup(2, 80) + "\x1b[37ma\r\nb")},
      {"a blank needs only its background", {{4, 4, " ", 0x1E}}, "\x1b[4;4H\x1b[44m "},
      {"nul shows as a blank", {{1, 1, std::string(1, '\0'), 0x70}}, "\x1b[H\x1b[47m "},
      {"blanks to the end of the row are one erase", {{7, 11, std::string(70, ' '), 0x17}},
       Cup(7, 11) + "\x1b[44m\x1b[K"},
      {"a long blank run inside a row is erased",
       {{9, 10, std::string(40, ' '), 0x17}, {9, 50, "x", 0x17}},
       Cup(9, 10) + "\x1b[37;44m\x1b[40X\x1b[50Gx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r(ColourMode::Ansi16);
    Screen s;
    r.Frame(s, Hidden());
    Put(s, c.changes);
    EXPECT_EQ(r.Frame(s, Hidden()), c.body);
  }
}

// Between two screens with text, the byte for byte choice between a move and a
// rewrite, and between writing a row's end and erasing it, where the cursor and the
// pen are as the first screen left them.
TEST(Renderer, ChoosesTheShorterWay) {
  struct Case {
    const char* name;
    std::vector<Change> before, after;
    std::string body;
  };
  const std::string menu_blanks(24, ' '), row_end(50, ' ');
  const Case cases[] = {
      {"three letters between are rewritten, shorter than CHA", {{3, 5, "x123y", 0x1E}},
       {{3, 5, "X", 0x1E}, {3, 9, "Y", 0x1E}}, "\x1b[5GX123Y"},
      {"two box glyphs between (six bytes) are moved over", {{3, 5, "x\xcd\xcdy", 0x1E}},
       {{3, 5, "X", 0x1E}, {3, 8, "Y", 0x1E}}, "\x1b[5GX\x1b[8GY"},
      {"cells between in another colour are moved over",
       {{3, 5, "x", 0x1E}, {3, 6, "12", 0x4F}, {3, 8, "y", 0x1E}}, {{3, 5, "X", 0x1E}, {3, 8, "Y", 0x1E}},
       "\x1b[5GX\x1b[8GY"},
      {"one blank at the row's end is written, not erased", {{1, 1, "Main Menu", 0x1F}, {9, 80, "z", 0x07}},
       {{9, 80, " ", 0x07}}, "\x1b[80G "},
      {"three blanks at the row's end tie with an erase: written", {{1, 1, "Main Menu", 0x1F}, {9, 78, "abc", 0x07}},
       {{9, 78, "   ", 0x07}}, "\x1b[78G   "},
      {"a highlight moves: one row ends in an erase, the other in ECH",
       {{4, 1, "Update" + menu_blanks, 0x70}, {4, 31, row_end, 0x17}, {6, 1, "View" + menu_blanks + "  ", 0x1E},
        {6, 31, row_end, 0x17}},
       {{4, 1, "Update" + menu_blanks, 0x1E}, {6, 1, "View" + menu_blanks + "  ", 0x70}},
       Sync("\x1b[4HUpdate\x1b[K\r\n\n\x1b[30;47mView\x1b[26X")},
      {"a shorter help line", {{25, 1, "This option adds a number of classes." + std::string(43, ' '), 0x1F}},
       {{25, 1, "Here one may view them." + std::string(14, ' '), 0x1F}}, "\rHere one may view them.\x1b[K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r(ColourMode::Ansi16);
    Screen s;
    Put(s, c.before);
    r.Frame(s, Hidden());
    Put(s, c.after);
    EXPECT_EQ(r.Frame(s, Hidden()), c.body);
  }
}

TEST(Renderer, ScreenTurningBlankIsOneClear) {
  Renderer r(ColourMode::Ansi16);
  Screen s;
  for (int row = 1; row <= kRows; ++row) Put(s, row, 1, std::string(kColumns, 'x'), 0x1E);
  r.Frame(s, Hidden());
  // The pen already has the blue background: the clear needs no SGR.
  EXPECT_EQ(r.Frame(Filled(0x17), Hidden()), Sync("\x1b[2J"));
  EXPECT_EQ(r.Frame(Filled(0x1F), Hidden()), "") << "blanks differ only in foreground: nothing to send";
}

TEST(Renderer, AttributeToSgr) {
  struct Case {
    const char* name;
    std::uint8_t attr;
    ColourMode mode;
    const char* sgr;
  };
  const Case cases[] = {
      {"grey on black", 0x07, ColourMode::Ansi16, "\x1b[37;40m"},
      {"yellow on blue", 0x1E, ColourMode::Ansi16, "\x1b[93;44m"},
      {"light green on blue", 0x1A, ColourMode::Ansi16, "\x1b[92;44m"},
      {"brown", 0x06, ColourMode::Ansi16, "\x1b[33;40m"},
      {"dark grey", 0x08, ColourMode::Ansi16, "\x1b[90;40m"},
      {"bit 7 is a bright background", 0x87, ColourMode::Ansi16, "\x1b[37;100m"},
      {"exact brown", 0x06, ColourMode::TrueColor, "\x1b[38;2;170;85;0;48;2;0;0;0m"},
      {"exact yellow on blue", 0x1E, ColourMode::TrueColor, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
      {"exact bright background", 0x9F, ColourMode::TrueColor,
       "\x1b[38;2;255;255;255;48;2;85;85;255m"},
      {"256 colours: yellow on blue", 0x1E, ColourMode::Palette256, "\x1b[38;5;227;48;5;19m"},
      {"256 colours: brown on light grey", 0x76, ColourMode::Palette256, "\x1b[38;5;130;48;5;248m"},
      {"mono normal", 0x07, ColourMode::Mono, "\x1b[0m"},
      {"mono bright", 0x0F, ColourMode::Mono, "\x1b[0;1m"},
      {"mono underline", 0x01, ColourMode::Mono, "\x1b[0;4m"},
      {"mono bright underline", 0x09, ColourMode::Mono, "\x1b[0;1;4m"},
      {"mono reverse", 0x70, ColourMode::Mono, "\x1b[0;7m"},
      {"mono bright reverse", 0xF8, ColourMode::Mono, "\x1b[0;1;7m"},
      {"mono invisible", 0x00, ColourMode::Mono, "\x1b[0;8m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AttrSgr(c.attr, c.mode), c.sgr);
  }
}

// A sequence of cursors, each frame sending only what changed about it.
TEST(Renderer, CursorChangesOnlyWhenChanged) {
  const auto cursor = [](int row, int col, std::uint8_t start, std::uint8_t end) {
    CursorState c;
    c.row = row;
    c.col = col;
    c.start_line = start;
    c.end_line = end;
    return c;
  };
  struct Step {
    const char* name;
    CursorState cursor;
    std::string bytes;  // the frame's body
  };
  const Step steps[] = {
      {"half block (insert)", cursor(1, 1, 4, 7), "\x1b[1 q"},
      {"same again", cursor(1, 1, 4, 7), ""},
      {"full block", cursor(1, 1, 0, 7), "\x1b[2 q"},
      {"moved only", cursor(10, 20, 0, 7), Cup(10, 20)},
      {"hidden", cursor(10, 20, 0x20, 7), "\x1b[?25l"},
      {"hidden and moved", cursor(12, 20, 0x20, 7), ""},
      {"shown again as underline, two rows down", cursor(12, 20, 6, 7), "\n\n\x1b[?25h\x1b[3 q"},
      {"off the screen hides it", cursor(26, 1, 6, 7), "\x1b[?25l"},
  };
  Renderer r(ColourMode::Ansi16);
  Screen s;
  CursorState start;  // underline at 1,1
  r.Frame(s, start);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::string frame = r.Frame(s, step.cursor);
    EXPECT_EQ(frame, step.bytes) << "a cursor alone needs no synchronized output";
  }
}

// Synchronized output and cursor shapes only for a terminal that has them; shapes
// allowed later reach a cursor already shown with the next frame.
TEST(Renderer, BracketsAndShapesOnlyWhereTheTerminalHasThem) {
  CursorState underline;
  underline.row = 2;
  underline.col = 2;
  Renderer r(ColourMode::Ansi16);
  r.SetSynchronized(false);
  r.SetCursorShapes(false);
  Screen s;
  const std::string first = r.Frame(s, underline);
  EXPECT_EQ(first.find("\x1b[?2026"), std::string::npos);
  EXPECT_EQ(first.find(" q"), std::string::npos);
  EXPECT_TRUE(first.ends_with("\x1b[2;2H\x1b[?25h")) << "shown, in the terminal's own shape";
  Put(s, 5, 1, "ab", 0x1E);
  Put(s, 6, 1, "cd", 0x1E);
  EXPECT_EQ(r.Frame(s, underline).find("\x1b[?2026"), std::string::npos);
  r.SetCursorShapes(true);
  EXPECT_EQ(r.Frame(s, underline), "\x1b[?25h\x1b[3 q");
  r.SetSynchronized(true);
  Put(s, 5, 1, "xy", 0x1E);
  Put(s, 6, 1, "zw", 0x1E);
  EXPECT_TRUE(r.Frame(s, underline).starts_with(kBegin));
}

TEST(Renderer, CentresInALargerTerminal) {
  struct Case {
    const char* name;
    int rows, cols;
    int row_offset, col_offset;  // where cell 1,1 goes, less one
  };
  const Case cases[] = {
      {"exact size", 25, 80, 0, 0},
      {"larger", 31, 100, 3, 10},
      {"one larger stays put", 26, 81, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r(ColourMode::Ansi16);
    r.Resize(c.rows, c.cols);
    EXPECT_EQ(r.RowOffset(), c.row_offset);
    EXPECT_EQ(r.ColumnOffset(), c.col_offset);
    TerminalModel term(c.rows, c.cols);
    Screen s = Filled(0x17);
    ApplyAndCheck(r, term, s, Hidden(), ColourMode::Ansi16);
    // A changed cell, a blank row end and the cursor land at the same offset, and
    // nothing spills into the margins.
    s.At(2, 3).ch = 'x';
    Put(s, 4, 1, std::string(80, ' '), 0x70);
    CursorState cur;
    cur.row = 5;
    cur.col = 6;
    ApplyAndCheck(r, term, s, cur, ColourMode::Ansi16);
  }
}

TEST(Renderer, ResizeRepaintsEverything) {
  Renderer r(ColourMode::Ansi16);
  Screen s;
  Put(s, 12, 30, "middle", 0x1E);
  r.Frame(s, Hidden());
  r.Resize(25, 80);  // same size: nothing to do
  EXPECT_EQ(r.Frame(s, Hidden()), "");
  r.Resize(27, 84);
  TerminalModel term(27, 84);  // shows nothing we know of
  ApplyAndCheck(r, term, s, Hidden(), ColourMode::Ansi16);
}

TEST(Renderer, TooSmallShowsANoticeUntilLargeEnough) {
  Renderer r(ColourMode::TrueColor);
  Screen s;
  r.Frame(s, CursorState{});
  r.Resize(24, 80);
  EXPECT_EQ(r.Frame(s, CursorState{}),
            Sync("\x1b[0m\x1b[2J\x1b[?25l"
                 "\x1b[1;1HPelvar needs an 80x25 terminal; this one is 80x24."
                 "\x1b[2;1HEnlarge the window and the screen comes back."
                 "\x1b[3;1HAt the main menu, Esc then Y quits without saving."));
  s.At(1, 1).ch = 'x';
  EXPECT_EQ(r.Frame(s, CursorState{}), "") << "the notice stays while too small";

  r.Resize(3, 12);
  EXPECT_EQ(r.Frame(s, CursorState{}),
            Sync("\x1b[0m\x1b[2J\x1b[?25l\x1b[1;1HPelvar needs\x1b[2;1Han 80x25\x1b[3;1Hterminal;"));

  r.Resize(25, 80);
  TerminalModel term(25, 80);
  term.Feed("\x1b[?25l");  // as the notice left it
  ApplyAndCheck(r, term, s, CursorState{}, ColourMode::TrueColor);
}

// The notice folds at spaces (cutting a word only when it is wider than the
// terminal) and never goes past the terminal's last row or column.
TEST(Renderer, TooSmallNoticeFitsTheTerminal) {
  struct Case {
    int rows, cols;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {20, 70,
       {"Pelvar needs an 80x25 terminal; this one is 70x20.", "Enlarge the window and the screen comes back.",
        "At the main menu, Esc then Y quits without saving."}},
      {10, 40,
       {"Pelvar needs an 80x25 terminal; this one", "is 40x10.", "Enlarge the window and the screen comes",
        "back.", "At the main menu, Esc then Y quits", "without saving."}},
      {2, 6, {"Pelvar", "needs"}},
      {4, 3, {"Pel", "var", "nee", "ds"}},
      {1, 1, {"P"}},
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    const std::vector<std::string> lines = TooSmallNotice(c.rows, c.cols);
    EXPECT_EQ(lines, c.lines);
    for (const std::string& line : lines) EXPECT_LE(line.size(), static_cast<std::size_t>(c.cols));
  }
  // Every size below 80x25 keeps the first line's size right where it fits.
  for (int cols = 1; cols < kColumns; ++cols) {
    for (int rows = 1; rows < 4; ++rows) {
      for (const std::string& line : TooSmallNotice(rows, cols)) ASSERT_LE(line.size(), static_cast<std::size_t>(cols));
      ASSERT_LE(TooSmallNotice(rows, cols).size(), static_cast<std::size_t>(rows));
    }
  }
}

// The 256-colour entries for the VGA palette, checked by hand against the cube
// levels 0, 95, 135, 175, 215, 255 and the grey ramp 8 + 10n.
TEST(Renderer, Palette256NearestToVga) {
  const int expected[16] = {
      16,   // black         0,0,0
      19,   // blue          0,0,175
      34,   // green         0,175,0
      37,   // cyan          0,175,175
      124,  // red           175,0,0
      127,  // magenta       175,0,175
      130,  // brown         175,95,0
      248,  // light grey    grey 168
      240,  // dark grey     grey 88
      63,   // light blue    95,95,255
      83,   // light green   95,255,95
      87,   // light cyan    95,255,255
      203,  // light red     255,95,95
      207,  // light magenta 255,95,255
      227,  // yellow        255,255,95
      231,  // white         255,255,255
  };
  for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(Palette256Index(colour), expected[colour]) << colour;
}

// ------------------------------------------------------------ frame transitions

// Screens that look like ours: a background, boxes, text runs, highlights, and some
// odd cells (nul, 0xFF, box glyphs, bright backgrounds, black on black).
class ScreenMaker {
 public:
  explicit ScreenMaker(unsigned seed) : rng_(seed) {}

  Screen Fresh() {
    Screen s = Filled(Pick({0x17, 0x07, 0x70, 0x1E, 0x01}));
    for (int i = Uniform(0, 4); i > 0; --i) Box(s);
    for (int i = Uniform(0, 12); i > 0; --i) Text(s);
    return s;
  }

  // The next frame: a few typical edits of the last one.
  Screen Next(Screen s) {
    for (int i = Uniform(1, 3); i > 0; --i) {
      switch (Uniform(0, 7)) {
        case 0: Text(s); break;
        case 1: Box(s); break;
        case 2: {  // a highlight moves: attributes only
          const int row = Uniform(1, kRows), col = Uniform(1, kColumns);
          const std::uint8_t attr = Attr();
          for (int c = col; c <= std::min(kColumns, col + Uniform(1, 60)); ++c) s.At(row, c).attr = attr;
          break;
        }
        case 3: {  // a row end blanked
          const int row = Uniform(1, kRows);
          const int col = Uniform(1, kColumns);
          Put(s, row, col, std::string(static_cast<std::size_t>(kColumns - col + 1), ' '), Attr());
          break;
        }
        case 4: {  // odd cells, often in the last column
          for (int k = Uniform(1, 6); k > 0; --k) {
            const int col = Uniform(0, 2) == 0 ? kColumns : Uniform(1, kColumns);
            s.At(Uniform(1, kRows), col) = Cell{Pick({0x00, 0xFF, 0xB0, 0xC4, 'z', ' '}), Attr()};
          }
          break;
        }
        case 5: return Fresh();
        case 6: return Filled(Attr());
        default: {  // random noise in a band of rows
          const int top = Uniform(1, kRows);
          for (int row = top; row <= std::min(kRows, top + 2); ++row) {
            for (int col = 1; col <= kColumns; ++col) {
              if (Uniform(0, 3) == 0) s.At(row, col) = Cell{static_cast<std::uint8_t>(Uniform(0, 255)), Attr()};
            }
          }
        }
      }
    }
    return s;
  }

  CursorState Cursor() {
    CursorState c;
    c.row = Uniform(1, kRows);
    c.col = Uniform(0, 3) == 0 ? kColumns : Uniform(1, kColumns);
    c.start_line = static_cast<std::uint8_t>(Pick({0x20, 6, 4, 0}));
    return c;
  }

 private:
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::uint8_t Pick(std::initializer_list<int> values) {
    return static_cast<std::uint8_t>(*(values.begin() + Uniform(0, static_cast<int>(values.size()) - 1)));
  }
  std::uint8_t Attr() {
    // Mostly the few attributes a screen uses, sometimes any at all.
    if (Uniform(0, 4) == 0) return static_cast<std::uint8_t>(Uniform(0, 255));
    return Pick({0x17, 0x1E, 0x1F, 0x70, 0x71, 0x30, 0x07, 0x0A, 0x00, 0x01, 0x9F});
  }
  void Box(Screen& s) {
    const int top = Uniform(1, kRows - 2), left = Uniform(1, kColumns - 2);
    const int bottom = Uniform(top + 1, kRows), right = Uniform(left + 1, kColumns);
    const std::uint8_t frame = Attr(), inside = Attr();
    for (int row = top; row <= bottom; ++row) {
      for (int col = left; col <= right; ++col) {
        const bool edge = row == top || row == bottom || col == left || col == right;
        s.At(row, col) = Cell{static_cast<std::uint8_t>(edge ? 0xCD : ' '), edge ? frame : inside};
      }
    }
  }
  void Text(Screen& s) {
    static constexpr std::string_view kWords = "Spring 1990 ENG 201.00 Composition and rhetoric A- 4";
    const int row = Uniform(1, kRows), col = Uniform(1, kColumns);
    const std::size_t len = static_cast<std::size_t>(std::min(kColumns - col + 1, Uniform(1, 40)));
    Put(s, row, col, kWords.substr(static_cast<std::size_t>(Uniform(0, 20)), len), Attr());
  }

  std::mt19937 rng_;
};

// Without background colour erase, a blank in one of our colours is written, never
// erased: a screen turning blue is 2000 blanks, and the first frame clears only to
// the default colours before writing every cell.
TEST(Renderer, WithoutBackgroundEraseWritesBlanks) {
  Renderer r(ColourMode::Ansi16, false);
  const std::string first = r.Frame(Filled(0x17), Hidden());
  std::string rows = std::string(80, ' ');
  for (int row = 2; row <= kRows; ++row) rows += "\r\n" + std::string(80, ' ');
  EXPECT_EQ(first, Sync("\x1b[0m\x1b[2J\x1b[H\x1b[44m" + rows + "\x1b[?25l"));
  Screen s = Filled(0x17);
  Put(s, 7, 11, std::string(70, ' '), 0x70);
  EXPECT_EQ(r.Frame(s, Hidden()), Cup(7, 11) + "\x1b[47m" + std::string(70, ' '));

  // Monochrome erases only to the default look: the same bytes either way.
  Renderer with(ColourMode::Mono, true), without(ColourMode::Mono, false);
  ScreenMaker maker(3);
  Screen m = maker.Fresh();
  for (int step = 0; step < 30; ++step, m = maker.Next(m)) {
    ASSERT_EQ(with.Frame(m, Hidden()), without.Frame(m, Hidden())) << "frame " << step;
  }
}

// Every frame, applied to a terminal that showed the one before, must leave exactly
// the new screen: for each colour mode and terminal size, over chains of frames.
TEST(Renderer, TerminalShowsEveryFrameExactly) {
  struct Size {
    const char* name;
    int rows, cols;
  };
  const Size sizes[] = {
      {"80x25", 25, 80},
      {"centred in 84x27", 27, 84},
      {"one column wider: no erase to the line end", 25, 81},
      {"taller: no clear of the whole screen", 30, 80},
  };
  const std::pair<const char*, ColourMode> modes[] = {{"ansi16", ColourMode::Ansi16},
                                                      {"256", ColourMode::Palette256},
                                                      {"truecolor", ColourMode::TrueColor},
                                                      {"mono", ColourMode::Mono}};
  for (const bool bce : {true, false}) {
  for (const auto& [mode_name, mode] : modes) {
    for (const Size& size : sizes) {
      SCOPED_TRACE(std::string(mode_name) + ", " + size.name + (bce ? "" : ", no background colour erase"));
      ScreenMaker maker(7);
      Renderer r(mode, bce);
      r.Resize(size.rows, size.cols);
      TerminalModel term(size.rows, size.cols, bce);
      Screen s = maker.Fresh();
      for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE("frame " + std::to_string(step));
        const CursorState cursor = step % 3 == 0 ? Hidden() : maker.Cursor();
        if (step == 30) {
          // The terminal lost what it showed: the next frame must repaint it all.
          r.Invalidate();
          term.Scramble();
        }
        ApplyAndCheck(r, term, s, cursor, mode);
        if (HasFailure()) return;
        s = maker.Next(s);
      }
    }
  }
  }
}

// Hand-picked transitions around the edges: blanks, one cell, the last column and
// the bottom right corner, monochrome blanks that must not be erased.
TEST(Renderer, TerminalShowsEdgeTransitions) {
  const auto with = [](Screen s, int row, int col, std::string_view text, std::uint8_t attr) {
    Put(s, row, col, text, attr);
    return s;
  };
  const Screen blue = Filled(0x17);
  struct Case {
    const char* name;
    Screen from, to;
  };
  const Case cases[] = {
      {"blank to blank in another colour", Filled(0x07), Filled(0x70)},
      {"blank to bright background", blue, Filled(0x9F)},
      {"one cell", blue, with(blue, 13, 40, "x", 0x1E)},
      {"one cell back to blank", with(blue, 13, 40, "x", 0x1E), blue},
      {"last column then first", blue, with(with(blue, 5, 80, "a", 0x1E), 6, 1, "b", 0x1E)},
      {"bottom right corner", blue, with(blue, 25, 80, "z", 0x4F)},
      {"last column of every row", blue,
       [&] {
         Screen s = blue;
         for (int row = 1; row <= kRows; ++row) Put(s, row, 80, "|", 0x1F);
         return s;
       }()},
      {"underlined and reverse blanks", blue,
       with(with(with(blue, 3, 1, std::string(80, ' '), 0x01), 4, 10, std::string(71, ' '), 0x70), 5, 1,
            std::string(40, ' '), 0x09)},
      {"text to blank row ends", with(blue, 8, 1, std::string(80, 'q'), 0x1E),
       with(with(blue, 8, 1, "keep", 0x1E), 8, 5, std::string(76, ' '), 0x00)},
      {"full text screen", blue,
       [&] {
         Screen s = blue;
         for (int row = 1; row <= kRows; ++row) Put(s, row, 1, std::string(80, static_cast<char>('A' + row)), 0x1E);
         return s;
       }()},
  };
  for (const bool bce : {true, false}) {
    for (ColourMode mode : {ColourMode::Ansi16, ColourMode::Palette256, ColourMode::TrueColor, ColourMode::Mono}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(static_cast<int>(mode)) +
                     (bce ? "" : ", no background colour erase"));
        Renderer r(mode, bce);
        TerminalModel term(kRows, kColumns, bce);
        ApplyAndCheck(r, term, c.from, Hidden(), mode);
        ApplyAndCheck(r, term, c.to, Hidden(), mode);
      }
    }
  }
}

}  // namespace
}  // namespace console
