#include "console/renderer.h"

#include <gtest/gtest.h>

#include <string>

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

std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (auto pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1)) ++n;
  return n;
}

TEST(Renderer, FirstFrameIsAFullPaint) {
  Renderer r(ColourMode::Ansi16);
  Screen s;
  Put(s, 1, 1, "Hi", 0x07);
  std::string expected = "\x1b[0m\x1b[2J";
  for (int row = 1; row <= kRows; ++row) {
    expected += Cup(row, 1);
    if (row == 1) expected += "\x1b[37;40mHi" + std::string(78, ' ');
    else expected += std::string(80, ' ');
  }
  // The default cursor: an underline at the top left.
  expected += Cup(1, 1) + "\x1b[?25h\x1b[3 q";
  EXPECT_EQ(r.Frame(s, CursorState{}), Sync(expected));
  EXPECT_EQ(r.Frame(s, CursorState{}), "") << "nothing changed, nothing sent";
}

TEST(Renderer, SendsOnlyTheChangedCells) {
  struct Change {
    int row, col;
    std::string_view text;
    std::uint8_t attr;
  };
  struct Case {
    const char* name;
    std::vector<Change> changes;
    std::string body;
  };
  const Case cases[] = {
      {"one cell, a code page 437 glyph", {{5, 10, "\xb0", 0x1E}}, Cup(5, 10) + "\x1b[93;44m\u2591"},
      {"adjacent cells share one move and one SGR", {{3, 5, "abc", 0x1E}},
       Cup(3, 5) + "\x1b[93;44mabc"},
      {"a gap needs a second move, same attribute no SGR", {{3, 5, "ab", 0x1E}, {3, 9, "c", 0x1E}},
       Cup(3, 5) + "\x1b[93;44mab" + Cup(3, 9) + "c"},
      {"attribute change inside a run", {{3, 5, "a", 0x1E}, {3, 6, "b", 0x4F}},
       Cup(3, 5) + "\x1b[93;44ma\x1b[97;41mb"},
      {"the next row needs a move after the last column", {{2, 80, "a", 0x07}, {3, 1, "b", 0x07}},
       Cup(2, 80) + "a" + Cup(3, 1) + "b"},
      {"unchanged SGR carries over from the full paint", {{4, 4, "x", 0x07}}, Cup(4, 4) + "x"},
      {"nul shows as a blank", {{1, 1, std::string_view("\0", 1), 0x70}}, Cup(1, 1) + "\x1b[30;47m "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r(ColourMode::Ansi16);
    Screen s;
    r.Frame(s, Hidden());
    for (const Change& ch : c.changes) Put(s, ch.row, ch.col, ch.text, ch.attr);
    EXPECT_EQ(r.Frame(s, Hidden()), Sync(c.body));
  }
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
      {"shown again as underline", cursor(12, 20, 6, 7), Cup(12, 20) + "\x1b[?25h\x1b[3 q"},
      {"off the screen hides it", cursor(26, 1, 6, 7), "\x1b[?25l"},
  };
  Renderer r(ColourMode::Ansi16);
  Screen s;
  CursorState start;  // underline at 1,1
  r.Frame(s, start);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::string frame = r.Frame(s, step.cursor);
    EXPECT_EQ(frame, step.bytes.empty() ? "" : Sync(step.bytes));
  }
}

TEST(Renderer, CentresInALargerTerminal) {
  struct Case {
    const char* name;
    int rows, cols;
    int first_row, first_col;  // where cell 1,1 goes
  };
  const Case cases[] = {
      {"exact size", 25, 80, 1, 1},
      {"larger", 31, 100, 4, 11},
      {"one larger stays put", 26, 81, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer r(ColourMode::Ansi16);
    r.Resize(c.rows, c.cols);
    Screen s;
    const std::string frame = r.Frame(s, Hidden());
    EXPECT_EQ(frame.find(Cup(c.first_row, c.first_col)), kBegin.size() + std::string("\x1b[0m\x1b[2J").size());
    EXPECT_NE(frame.find(Cup(c.first_row + 24, c.first_col)), std::string::npos);
    // A changed cell and the cursor land at the same offset.
    s.At(2, 3).ch = 'x';
    CursorState cur;
    cur.row = 5;
    cur.col = 6;
    const std::string next = r.Frame(s, cur);
    EXPECT_NE(next.find(Cup(c.first_row + 1, c.first_col + 2) + "x"), std::string::npos);
    EXPECT_NE(next.find(Cup(c.first_row + 4, c.first_col + 5)), std::string::npos);
  }
}

TEST(Renderer, ResizeRepaintsEverything) {
  Renderer r(ColourMode::Ansi16);
  Screen s;
  r.Frame(s, Hidden());
  r.Resize(25, 80);  // same size: nothing to do
  EXPECT_EQ(r.Frame(s, Hidden()), "");
  r.Resize(27, 84);
  const std::string frame = r.Frame(s, Hidden());
  EXPECT_NE(frame.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(Count(frame, "H"), 25u) << "one move per row";
  EXPECT_EQ(Count(frame, " "), 2000u);
}

TEST(Renderer, TooSmallShowsANoticeUntilLargeEnough) {
  Renderer r(ColourMode::TrueColor);
  Screen s;
  r.Frame(s, CursorState{});
  r.Resize(24, 80);
  EXPECT_EQ(r.Frame(s, CursorState{}),
            Sync("\x1b[0m\x1b[2J\x1b[?25l\x1b[1;1HPelvar needs an 80x25 terminal"));
  s.At(1, 1).ch = 'x';
  EXPECT_EQ(r.Frame(s, CursorState{}), "") << "the notice stays while too small";

  r.Resize(10, 12);
  EXPECT_EQ(r.Frame(s, CursorState{}), Sync("\x1b[0m\x1b[2J\x1b[?25l\x1b[1;1HPelvar needs"));

  r.Resize(25, 80);
  const std::string frame = r.Frame(s, CursorState{});
  EXPECT_EQ(frame.find(kBegin + "\x1b[0m\x1b[2J" + Cup(1, 1)), 0u);
  EXPECT_EQ(Count(frame, "H"), 26u) << "every row, then the cursor";
  EXPECT_NE(frame.find("\x1b[?25h\x1b[3 q"), std::string::npos) << "cursor shown again";
}

}  // namespace
}  // namespace console
