// The screen as terminal bytes: only the cells that look different since the last
// frame, with the shortest cursor moves, SGR changes and erases we can find. Each
// row is planned with and without an erase to its end, and each frame with and
// without a clear of the whole screen; the shorter wins.
#include "console/renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

#include "text/text.h"

namespace console {

namespace {

// DOS colour (low three bits) to ANSI colour index; the same table maps back.
constexpr std::array<int, 8> kDosToAnsi{0, 4, 2, 6, 1, 5, 3, 7};

// The fixed part of the 256-colour palette: a 6x6x6 cube and a grey ramp.
constexpr Rgb Palette256Rgb(int index) {
  if (index >= 232) {
    const int v = 8 + 10 * (index - 232);
    return {v, v, v};
  }
  constexpr std::array<int, 6> kLevels{0, 95, 135, 175, 215, 255};
  const int i = index - 16;
  return {kLevels[static_cast<std::size_t>(i / 36)], kLevels[static_cast<std::size_t>(i / 6 % 6)],
          kLevels[static_cast<std::size_t>(i % 6)]};
}

// Squared colour distance weighted for the eye ("redmean"), times 256.
constexpr int ColourDistance(Rgb a, Rgb b) {
  const int mean = (a.r + b.r) / 2;
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return (512 + mean) * dr * dr + 1024 * dg * dg + (767 - mean) * db * db;
}

constexpr std::array<int, 16> kNearest256 = [] {
  std::array<int, 16> nearest{};
  for (std::size_t colour = 0; colour < kVgaPalette.size(); ++colour) {
    int best = 16;
    for (int index = 17; index < 256; ++index) {
      if (ColourDistance(Palette256Rgb(index), kVgaPalette[colour]) <
          ColourDistance(Palette256Rgb(best), kVgaPalette[colour])) {
        best = index;
      }
    }
    nearest[colour] = best;
  }
  return nearest;
}();

constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kEraseAll = "\x1b[2J";
constexpr std::string_view kEraseLine = "\x1b[K";
constexpr std::string_view kClear = "\x1b[0m\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
// The most room kept between frames for planning one.
constexpr std::size_t kKeptFrameRoom = 4096;

// SGR code for a DOS colour: base 30 (foreground) or 40 (background), and the bright
// half of the palette at base + 60.
int AnsiCode(int colour, int base) {
  const int code = base + kDosToAnsi[static_cast<std::size_t>(colour & 7)];
  return (colour & 8) ? code + 60 : code;
}

// A colour beyond the sixteen: selector 38 (foreground) or 48 (background).
void AppendExact(std::string& out, int selector, int colour, ColourMode mode) {
  if (mode == ColourMode::Palette256) {
    out += std::to_string(selector) + ";5;" + std::to_string(kNearest256[static_cast<std::size_t>(colour)]);
    return;
  }
  const Rgb& c = kVgaPalette[static_cast<std::size_t>(colour)];
  out += std::to_string(selector) + ";2;" + std::to_string(c.r) + ";" + std::to_string(c.g) +
         ";" + std::to_string(c.b);
}

struct MonoLook {
  bool bold, underline, reverse, conceal;
};

// As a monochrome adapter shows an attribute: a light background is reverse video,
// a black foreground is invisible, foreground 1 is underlined, bit 3 is bold.
constexpr MonoLook Mono(std::uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x0F;
  const bool reverse = (bg & 7) == 7;
  return {(fg & 8) != 0, !reverse && (fg & 7) == 1, reverse, !reverse && (fg & 7) == 0};
}

}  // namespace

int Palette256Index(int dos_colour) { return kNearest256[static_cast<std::size_t>(dos_colour & 0x0F)]; }

std::string AttrSgr(std::uint8_t attr, ColourMode mode) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x0F;  // bit 7 is the bright half
  std::string out = "\x1b[";
  switch (mode) {
    case ColourMode::Ansi16:
      out += std::to_string(AnsiCode(fg, 30)) + ";" + std::to_string(AnsiCode(bg, 40));
      break;
    case ColourMode::Palette256:
    case ColourMode::TrueColor:
      AppendExact(out, 38, fg, mode);
      out += ";";
      AppendExact(out, 48, bg, mode);
      break;
    case ColourMode::Mono: {
      const MonoLook m = Mono(attr);
      out += "0";
      if (m.bold) out += ";1";
      if (m.reverse) out += ";7";
      if (m.conceal) out += ";8";
      if (m.underline) out += ";4";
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

namespace {

constexpr int kAny = -1;          // a channel the cell does not care about
constexpr int kDefaultColour = 16;  // the terminal's own colour, after SGR 0
// A row's glyph bytes not counted yet.
constexpr std::size_t kUncounted = static_cast<std::size_t>(-1);
// Longest run of unchanged cells worth rewriting instead of a cursor move.
constexpr int kMaxRewrite = 8;

using Needs = std::array<int, 4>;

// SGR codes of the monochrome channels: bold, underline, reverse, conceal.
constexpr std::array<std::string_view, 4> kMonoOn{"1", "4", "7", "8"};
constexpr std::array<std::string_view, 4> kMonoOff{"22", "24", "27", "28"};

// Decimal digits of a positive number.
std::size_t Digits(int n) {
  if (n < 10) return 1;
  if (n < 100) return 2;
  std::size_t d = 3;
  for (n /= 1000; n > 0; n /= 10) ++d;
  return d;
}

// The length of ESC [ n final, n left out when 1.
std::size_t CsiLength(int n) { return 3 + (n == 1 ? 0 : Digits(n)); }

// Bytes for `out` gathered on the stack and appended in one go when done (or when
// the room is full): a frame is made of many short sequences.
class Sequence {
 public:
  explicit Sequence(std::string& out) : out_(out) {}
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() { Flush(); }

  Sequence& operator<<(char c) {
    if (size_ == room_.size()) Flush();
    room_[size_++] = c;
    return *this;
  }
  Sequence& operator<<(std::string_view s) {
    if (s.size() > room_.size() - size_) Flush();
    if (s.size() > room_.size()) {
      out_ += s;
    } else {
      size_ += s.copy(room_.data() + size_, s.size());
    }
    return *this;
  }
  Sequence& operator<<(int n) {
    std::array<char, 12> digits;
    const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
    return *this << std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()));
  }
  // ESC [ n final, n left out when 1.
  Sequence& Csi(int n, char final) {
    *this << "\x1b[";
    if (n != 1) *this << n;
    return *this << final;
  }

 private:
  void Flush() {
    out_.append(room_.data(), size_);
    size_ = 0;
  }

  std::string& out_;
  std::array<char, 64> room_;
  std::size_t size_ = 0;
};

// The pen after SGR 0.
Needs ResetPen(ColourMode mode) {
  return mode == ColourMode::Mono ? Needs{0, 0, 0, 0} : Needs{kDefaultColour, kDefaultColour, 0, 0};
}

// A blank is 20h or 00h: the bits but bit 5 are clear.
constexpr std::uint8_t kNotBlank = 0xDF;
bool Blank(const Cell& cell) { return (cell.ch & kNotBlank) == 0; }

// Four cells as one word, to look at them at once.
using Word = std::uint64_t;
static_assert(sizeof(Cell) == 2 && kColumns % 4 == 0, "a row is whole words of four cells");
Word FourCells(const Cell* cells) {
  Word word;
  std::memcpy(&word, cells, sizeof word);
  return word;
}
// A word of four cells alike.
constexpr Word EveryCell(Cell cell) { return std::bit_cast<Word>(std::array<Cell, 4>{cell, cell, cell, cell}); }
// The bits of a character, those of them that make it more than a blank, and of a
// background.
constexpr Word kCharacterBits = EveryCell({0xFF, 0});
constexpr Word kGlyphBits = EveryCell({kNotBlank, 0});
constexpr Word kBackgroundBits = EveryCell({0, 0xF0});
// The top bit of each cell's sixteen in a word; NonzeroCells keeps it where any of
// them is set.
constexpr Word kCellTops = 0x8000800080008000;
Word NonzeroCells(Word word) { return (((word & ~kCellTops) + ~kCellTops) | word) & kCellTops; }

// Of four marks of sixteen bits stored in a row (each 0 or 1, some 1), read as one
// word: how far into the four the first and the last that is set lie.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
int FirstMark(Word marks) { return (kLittleEndian ? std::countr_zero(marks) : std::countl_zero(marks)) / 16; }
int LastMark(Word marks) { return 3 - (kLittleEndian ? std::countl_zero(marks) : std::countr_zero(marks)) / 16; }

// Whether two screens hold the same cells: most frames between keys change nothing.
bool SameScreen(const Screen& a, const Screen& b) {
  return std::memcmp(&a.At(1, 1), &b.At(1, 1), sizeof(Cell) * kColumns * kRows) == 0;
}

// A glyph as the terminal gets it: its UTF-8 bytes, at most three, and how many;
// four bytes in all, so that a run of glyphs is copied a word at a time.
struct Glyph {
  std::array<char, 3> bytes;
  std::uint8_t size;
  std::string_view View() const { return {bytes.data(), size}; }
};
static_assert(sizeof(Glyph) == 4);

// Glyphs gathered on the stack and appended to a frame at once: a row's at most,
// and a word's room to spare for the four bytes each is copied with.
class GlyphRun {
 public:
  GlyphRun() = default;
  GlyphRun(const GlyphRun&) = delete;
  GlyphRun& operator=(const GlyphRun&) = delete;

  void Add(const Glyph& glyph) {
    std::memcpy(end_, &glyph, sizeof glyph);
    end_ += glyph.size;
  }
  void AppendTo(std::string& out) const { out.append(bytes_.data(), static_cast<std::size_t>(end_ - bytes_.data())); }

 private:
  std::array<char, kColumns * 3 + 1> bytes_;
  char* end_ = bytes_.data();
};

// The glyph of each code page 437 byte (00h as a blank).
const std::array<Glyph, 256>& Glyphs() {
  static const std::array<Glyph, 256> glyphs = [] {
    std::array<Glyph, 256> g{};
    for (std::size_t b = 0; b < g.size(); ++b) {
      std::string_view utf8 = text::Cp437ToUtf8(static_cast<std::uint8_t>(b));
      if (utf8.empty() || b == 0) utf8 = " ";
      utf8.copy(g[b].bytes.data(), g[b].bytes.size());
      g[b].size = static_cast<std::uint8_t>(std::min(utf8.size(), g[b].bytes.size()));
    }
    return g;
  }();
  return glyphs;
}

}  // namespace

// Plans the bytes of one frame against a target screen.
class Renderer::Planner {
 public:
  Planner(const Renderer& r, const Screen& target, GlyphCounts& glyph_bytes)
      : mode_(r.mode_), erases_with_background_(r.erases_with_background_),
        row_offset_(r.row_offset_), col_offset_(r.col_offset_),
        // Erasing to the end of a line is exact only where the screen ends the line.
        erase_line_(r.cols_ == kColumns), codes_(r.codes_), glyphs_(Glyphs()),
        glyph_bytes_(glyph_bytes), target_(target) {}

  // The rows whose cells differ from what the last PaintRows was given, and of those
  // the rows whose characters differ, one bit each.
  std::uint32_t DifferingRows() const { return differing_rows_; }
  std::uint32_t NewTextRows() const { return new_text_rows_; }

  // The blank most of the target shows, if any blank can be erased.
  std::optional<Cell> CommonBlank() const {
    std::optional<Cell> best;
    int best_count = 0;
    std::array<int, 256> counts{};
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kColumns; ++col) {
        const Cell& cell = target_.At(row, col);
        if (!Erasable(cell)) continue;
        const int n = ++counts[mode_ == ColourMode::Mono ? 0 : cell.attr >> 4];
        if (n > best_count) {
          best_count = n;
          best = Cell{' ', cell.attr};
        }
      }
    }
    return best;
  }

  // Whether a plan that starts with a clear of the whole screen could be shorter than
  // `bytes`: it holds at least the clear and each glyph that is not a blank, which no
  // erase can show. The rows already counted mostly tell; the others are counted
  // only when they must be.
  bool ClearedPlanCouldBeShorter(std::size_t bytes) {
    std::size_t least = kEraseAll.size();
    for (const std::size_t glyph_bytes : glyph_bytes_) {
      if (glyph_bytes != kUncounted) least += glyph_bytes;
    }
    for (int row = 1; row <= kRows && least < bytes; ++row) {
      std::size_t& glyph_bytes = glyph_bytes_[static_cast<std::size_t>(row)];
      if (glyph_bytes != kUncounted) continue;
      glyph_bytes = RowGlyphBytes(row);
      least += glyph_bytes;
    }
    return least < bytes;
  }

  // Counts the glyph bytes of every row of the target.
  void CountGlyphBytes() {
    for (int row = 1; row <= kRows; ++row) glyph_bytes_[static_cast<std::size_t>(row)] = RowGlyphBytes(row);
  }

  // Erases the whole screen to a blank.
  void Clear(const Cell& blank, Output& o, std::string& out) {
    SetPen(NeedsOf(blank), o, out);
    out += kEraseAll;
  }

  // Brings every row from what `shown` looks like (nullptr: not known) to the target;
  // the number of rows that needed bytes.
  int PaintRows(const Screen* shown, Output& o, std::string& out) {
    int painted = 0;
    differing_rows_ = new_text_rows_ = 0;
    for (int row = 1; row <= kRows; ++row) {
      if (shown != nullptr && SameRow(*shown, row)) continue;
      differing_rows_ |= std::uint32_t{1} << row;
      last_changed_ = shown == nullptr ? MarkAllChanged() : MarkChanges(*shown, row);
      if (last_changed_ == 0) continue;
      ++painted;
      PaintRow(row, ErasableTail(row), o, out);
    }
    return painted;
  }

  // The shortest cursor motion to a cell, leaving the pending wrap behind: after
  // the last column only CR, CHA and CUP are sure of where they go.
  void Move(Output& o, int row, int col, std::string& out) const {
    if (o.row == row && o.col == col) return;
    const MovePlan plan = PlanMove(o, row, col);
    const int term_row = row + row_offset_;
    const int term_col = col + col_offset_;
    Sequence seq(out);
    if (plan.absolute) {
      seq << "\x1b[";
      if (term_col != 1 || term_row != 1) seq << term_row;
      if (term_col != 1) seq << ';' << term_col;
      seq << 'H';
    } else {
      // The column first: CR and CHA also end a pending wrap before LF moves down.
      switch (plan.horizontal) {
        case Horizontal::None: break;
        case Horizontal::Cha: seq << "\x1b[" << term_col << 'G'; break;
        case Horizontal::Cr:
          seq << '\r';
          if (term_col != 1) seq.Csi(term_col - 1, 'C');
          break;
        case Horizontal::Cuf: seq.Csi(col - *o.col, 'C'); break;
      }
      const int down = row - *o.row;
      if (down > 0 && plan.line_feeds) {
        for (int n = 0; n < down; ++n) seq << '\n';
      }
      if (down > 0 && !plan.line_feeds) seq.Csi(down, 'B');
      if (down < 0) seq.Csi(-down, 'A');
    }
    o.row = row;
    o.col = col;
  }

 private:
  // Whether two cells look the same on the terminal, so that one shows the other and
  // needs no rewrite. A blank shows only its background (and in monochrome its
  // underline and reverse video).
  bool SameLook(const Cell& a, const Cell& b) const {
    if (a == b) return true;
    if (mode_ == ColourMode::Mono) return LookInMono(a) == LookInMono(b);
    // In colour all of a cell shows but a blank's foreground.
    return Blank(a) && Blank(b) && ((a.attr ^ b.attr) & 0xF0) == 0;
  }

  // What a cell looks like in monochrome: the glyph and the attributes it shows.
  static std::uint32_t LookInMono(const Cell& cell) {
    // Of each attribute, for a glyph and for a blank.
    static constexpr std::array<std::array<std::uint16_t, 256>, 2> kShows = [] {
      std::array<std::array<std::uint16_t, 256>, 2> shows{};
      for (int attr = 0; attr < 256; ++attr) {
        const MonoLook m = Mono(static_cast<std::uint8_t>(attr));
        const int shared = m.underline << 9 | m.reverse << 10;
        shows[0][static_cast<std::size_t>(attr)] = static_cast<std::uint16_t>(shared | m.bold << 8 | m.conceal << 11);
        shows[1][static_cast<std::size_t>(attr)] = static_cast<std::uint16_t>(shared);
      }
      return shows;
    }();
    const bool blank = Blank(cell);
    return (blank ? std::uint32_t{' '} : cell.ch) | kShows[blank ? 1 : 0][cell.attr];
  }

  // A blank that an erase shows exactly: in colour modes the erase takes the
  // background where the terminal erases with it, and shows the terminal's own
  // colour (never one of ours) where it does not; reverse video and underline do
  // not erase.
  bool Erasable(const Cell& cell) const {
    if (!Blank(cell)) return false;
    if (mode_ != ColourMode::Mono) return erases_with_background_;
    const MonoLook m = Mono(cell.attr);
    return !m.underline && !m.reverse;
  }

  // Whether a row of `shown` holds the target's cells: a compare of whole words
  // without a call, as most rows are alike.
  bool SameRow(const Screen& shown, int row) const {
    const Cell* was = &shown.At(row, 1);
    const Cell* now = &target_.At(row, 1);
    Word differ = 0;
    for (int col = 0; col < kColumns; col += 4) differ |= FourCells(was + col) ^ FourCells(now + col);
    return differ == 0;
  }

  // With nothing known of the row, every cell is to be written; the last column.
  int MarkAllChanged() {
    for (int col = 1; col <= kColumns; ++col) changed_[col] = 1;
    return kColumns;
  }

  // Marks the cells of a row that look different in `shown`; the last one, or 0.
  // Four cells are compared at once: a row that changed mostly keeps most of its
  // cells, and in colour the word tells the rest too.
  int MarkChanges(const Screen& shown, int row) {
    const Cell* was = &shown.At(row, 1) - 1;  // indexed by column
    const Cell* now = &target_.At(row, 1) - 1;
    Word characters = 0;  // the bits of characters that differ
    if (mode_ == ColourMode::Mono) {
      for (int col = 1; col <= kColumns; ++col) {
        changed_[col] = !(was[col] == now[col]) && LookInMono(was[col]) != LookInMono(now[col]) ? 1 : 0;
        characters |= was[col].ch ^ now[col].ch;
      }
    } else {
      for (int col = 1; col <= kColumns; col += 4) {
        const Word before = FourCells(was + col), after = FourCells(now + col);
        const Word differ = before ^ after;
        characters |= differ & kCharacterBits;
        // Cells that differ look different in colour unless both are blanks on the
        // same background.
        const Word shows =
            NonzeroCells(differ) & NonzeroCells(((before | after) & kGlyphBits) | (differ & kBackgroundBits));
        // Shifted down, each changed cell's sixteen bits hold 1: stored as they are,
        // they mark the four columns in order, as the cells were loaded.
        const Word marks = shows >> 15;
        std::memcpy(&changed_[col], &marks, sizeof marks);
      }
    }
    if (characters != 0) new_text_rows_ |= std::uint32_t{1} << row;
    return LastChanged();
  }

  // The last column marked changed, or 0.
  int LastChanged() const {
    for (int col = kColumns - 3; col >= 1; col -= 4) {
      if (const Word four = changed_.Four(col); four != 0) return col + LastMark(four);
    }
    return 0;
  }

  std::size_t RowGlyphBytes(int row) const {
    std::size_t bytes = 0;
    for (int col = 1; col <= kColumns; ++col) {
      const Cell& cell = target_.At(row, col);
      if (!Blank(cell)) bytes += glyphs_[cell.ch].size;
    }
    return bytes;
  }

  enum class Horizontal { None, Cha, Cr, Cuf };
  struct MovePlan {
    std::size_t length;
    bool absolute;  // CUP; otherwise horizontal, then vertical
    Horizontal horizontal;
    bool line_feeds;  // down by LF rather than CUD
  };

  // The shortest motion to a cell and its length, before any byte is written.
  MovePlan PlanMove(const Output& o, int row, int col) const {
    const int term_row = row + row_offset_;
    const int term_col = col + col_offset_;
    const std::size_t cup = term_col == 1 ? (term_row == 1 ? 3 : 3 + Digits(term_row)) : 4 + Digits(term_row) + Digits(term_col);
    MovePlan best{cup, true, Horizontal::None, false};
    if (!o.row) return best;
    std::size_t vertical = 0;
    bool line_feeds = false;
    const int down = row - *o.row;
    if (down > 0) {
      const std::size_t cud = CsiLength(down);
      line_feeds = static_cast<std::size_t>(down) <= cud;
      vertical = line_feeds ? static_cast<std::size_t>(down) : cud;
    } else if (down < 0) {
      vertical = CsiLength(-down);
    }
    Horizontal horizontal = Horizontal::None;
    std::size_t across = 0;
    if (o.col != col) {
      horizontal = Horizontal::Cha;
      across = 3 + Digits(term_col);
      const std::size_t cr = term_col == 1 ? 1 : 1 + CsiLength(term_col - 1);
      if (cr < across) {
        horizontal = Horizontal::Cr;
        across = cr;
      }
      if (o.col && col > *o.col && CsiLength(col - *o.col) < across) {
        horizontal = Horizontal::Cuf;
        across = CsiLength(col - *o.col);
      }
    }
    if (across + vertical < best.length) best = MovePlan{across + vertical, false, horizontal, line_feeds};
    return best;
  }

  // The first changed column from `from` on, or `limit` (`from` past it).
  int NextChanged(int from, int limit) const {
    for (int col = from; col < limit; col += 4) {
      if (const Word four = changed_.Four(col); four != 0) return std::min(col + FirstMark(four), limit);
    }
    return std::max(from, limit);
  }

  // The first column of the run of same-looking erasable blanks that ends the row,
  // when some of them changed; 0 when there is none, or when erasing to the end of
  // the line cannot be used.
  int ErasableTail(int row) const {
    if (!erase_line_) return 0;
    const Cell& last = target_.At(row, kColumns);
    if (!Erasable(last)) return 0;
    const int col = RunStart(row, kColumns, last);
    return col <= last_changed_ ? col : 0;
  }

  // Of a run of cells that look like the erasable blank `blank`, where the first one
  // is (from `col` back) and where it ends (from `col` on, before `limit`). In colour
  // such a cell is a blank on the same background: four are looked at at once.
  int RunStart(int row, int col, const Cell& blank) const {
    const Cell* cells = &target_.At(row, 1) - 1;  // indexed by column
    if (mode_ != ColourMode::Mono) {
      const Word like = EveryCell({0, static_cast<std::uint8_t>(blank.attr & 0xF0)});
      while (col > 4 && (FourCells(cells + col - 4) & (kGlyphBits | kBackgroundBits)) == like) col -= 4;
    }
    while (col > 1 && SameLook(cells[col - 1], blank)) --col;
    return col;
  }
  int RunEnd(int row, int col, int limit, const Cell& blank) const {
    const Cell* cells = &target_.At(row, 1) - 1;
    if (mode_ != ColourMode::Mono) {
      const Word like = EveryCell({0, static_cast<std::uint8_t>(blank.attr & 0xF0)});
      while (col + 4 <= limit && (FourCells(cells + col) & (kGlyphBits | kBackgroundBits)) == like) col += 4;
    }
    while (col < limit && SameLook(cells[col], blank)) ++col;
    return col;
  }

  Needs NeedsOf(const Cell& cell) const {
    const bool blank = Blank(cell);
    if (mode_ == ColourMode::Mono) {
      const MonoLook m = Mono(cell.attr);
      return {blank ? kAny : int{m.bold}, m.underline, m.reverse, blank ? kAny : int{m.conceal}};
    }
    return {blank ? kAny : cell.attr & 0x0F, cell.attr >> 4, kAny, kAny};
  }

  // What a cell needs of the pen. When a blank forces an SGR anyway, the channels it
  // does not care about take the values of the next cell to be written, so that one
  // needs no SGR of its own.
  Needs NeedsFor(int row, int col, const Output& o) const {
    Needs needs = NeedsOf(target_.At(row, col));
    if (!Blank(target_.At(row, col)) || Satisfied(needs, o)) return needs;
    for (int next = col + 1; next <= last_changed_; ++next) {
      if (!changed_[next] || Blank(target_.At(row, next))) continue;
      const Needs then = NeedsOf(target_.At(row, next));
      for (std::size_t ch = 0; ch < needs.size(); ++ch) {
        if (needs[ch] != kAny && needs[ch] != then[ch]) return needs;
      }
      return then;
    }
    return needs;
  }

  static bool Satisfied(const Needs& needs, const Output& o) {
    const auto fits = [&](std::size_t ch) { return needs[ch] == kAny || needs[ch] == o.pen[ch]; };
    return o.pen_known && fits(0) && fits(1) && fits(2) && fits(3);
  }

  std::string_view Code(std::size_t channel, int value) const {
    if (mode_ == ColourMode::Mono) return value ? kMonoOn[channel] : kMonoOff[channel];
    return codes_[channel][static_cast<std::size_t>(value)];
  }

  // The shortest SGR that gives the pen what a cell needs: only the channels that
  // differ, or a reset first when the pen is not known (or that is shorter). Mostly
  // the pen already fits.
  void SetPen(const Needs& needs, Output& o, std::string& out) const {
    if (!Satisfied(needs, o)) ChangePen(needs, o, out);
  }
  // (Out of line, so that SetPen where it is called is only the check.)
  [[gnu::noinline]] void ChangePen(const Needs& needs, Output& o, std::string& out) const {
    const Needs reset = ResetPen(mode_);
    std::size_t from_reset = 1;  // "0"
    std::size_t delta = 0;
    for (std::size_t ch = 0; ch < needs.size(); ++ch) {
      if (needs[ch] == kAny) continue;
      if (needs[ch] != reset[ch]) from_reset += 1 + Code(ch, needs[ch]).size();
      if (needs[ch] != o.pen[ch]) delta += (delta == 0 ? 0 : 1) + Code(ch, needs[ch]).size();
    }
    Sequence seq(out);
    seq << "\x1b[";
    if (!o.pen_known || from_reset <= delta) {
      bool first = true;
      for (std::size_t ch = 0; ch < needs.size(); ++ch) {
        if (needs[ch] == kAny || needs[ch] == reset[ch]) continue;
        if (first) seq << '0';
        first = false;
        seq << ';' << Code(ch, needs[ch]);
      }
      o.pen = reset;
      o.pen_known = true;
    } else {
      bool first = true;
      for (std::size_t ch = 0; ch < needs.size(); ++ch) {
        if (needs[ch] == kAny || needs[ch] == o.pen[ch]) continue;
        if (!first) seq << ';';
        first = false;
        seq << Code(ch, needs[ch]);
      }
    }
    seq << 'm';
    for (std::size_t ch = 0; ch < needs.size(); ++ch) {
      if (needs[ch] != kAny) o.pen[ch] = needs[ch];
    }
  }

  // Most cells continue a run in the pen already set (what SetPen would find).
  bool PenFits(const Cell& cell, const Output& o) const {
    return mode_ != ColourMode::Mono && o.pen_known && !Blank(cell) && o.pen[0] == (cell.attr & 0x0F) &&
           o.pen[1] == cell.attr >> 4;
  }

  void WriteCell(int row, int col, Output& o, std::string& out) const {
    const Cell& cell = target_.At(row, col);
    if (!PenFits(cell, o)) SetPen(NeedsFor(row, col, o), o, out);
    out += glyphs_[cell.ch].View();
    // After the last column the terminal waits to wrap: the column is not known.
    if (col == kColumns) {
      o.col.reset();
    } else {
      o.col = col + 1;
    }
  }

  // Writes the changed cell at `col` and, after a glyph, the changed cells that follow
  // it in the same attribute: the pen fits them, and a blank among them is followed
  // by a glyph, so it starts no erase. (So they never reach into a row's erasable
  // tail, all blanks.) The column after the last one written.
  int WriteCells(int row, int col, Output& o, std::string& out) const {
    const Cell* cells = &target_.At(row, 1) - 1;  // indexed by column
    const Glyph* glyphs = glyphs_.data();
    const Cell& first = cells[col];
    if (Blank(first)) {
      WriteCell(row, col, o, out);
      return col + 1;
    }
    if (!PenFits(first, o)) SetPen(NeedsFor(row, col, o), o, out);
    GlyphRun run;
    run.Add(glyphs[first.ch]);
    int end = col + 1;
    // (changed_ ends the row with a column that never changed.)
    for (; changed_[end] && cells[end].attr == first.attr; ++end) {
      if (Blank(cells[end]) && (end == kColumns || Blank(cells[end + 1]))) break;
      run.Add(glyphs[cells[end].ch]);
    }
    run.AppendTo(out);
    // After the last column the terminal waits to wrap: the column is not known.
    if (end > kColumns) {
      o.col.reset();
    } else {
      o.col = end;
    }
    return end;
  }

  // The glyphs of the cells in [from, to) of a row.
  void AppendGlyphs(int row, int from, int to, std::string& out) const {
    GlyphRun run;
    for (int col = from; col < to; ++col) run.Add(glyphs_[target_.At(row, col).ch]);
    run.AppendTo(out);
  }

  // The bytes of rewriting the cells in [from, to) of a row with the pen as it is,
  // when none of them needs anything else of it.
  std::optional<std::size_t> PlainRewrite(int row, int from, int to, const Output& o) const {
    std::size_t bytes = 0;
    for (int col = from; col < to; ++col) {
      const Cell& cell = target_.At(row, col);
      if (!Satisfied(NeedsOf(cell), o)) return std::nullopt;
      bytes += glyphs_[cell.ch].size;
    }
    return bytes;
  }

  // To a changed cell: a cursor move, or rewriting the few unchanged cells before it
  // when that is shorter.
  void Reach(int row, int col, Output& o, std::string& out) const {
    if (o.row == row && o.col == col) return;
    const bool short_gap = o.row == row && o.col && *o.col < col && col - *o.col <= kMaxRewrite;
    if (short_gap) {
      if (const std::optional<std::size_t> glyphs = PlainRewrite(row, *o.col, col, o)) {
        // Most gaps are in the pen already set: either way the pen is the same after,
        // so the glyphs are weighed against the move alone (no move to the right is
        // shorter than three bytes).
        if (*glyphs < 3 || *glyphs < PlanMove(o, row, col).length) {
          AppendGlyphs(row, *o.col, col, out);
          o.col = col;
        } else {
          Move(o, row, col, out);
        }
        SetPen(NeedsFor(row, col, o), o, out);
        return;
      }
    }
    const std::size_t start = out.size();
    Output moved = o;
    Move(moved, row, col, out);
    SetPen(NeedsFor(row, col, moved), moved, out);
    const std::size_t move_length = out.size() - start;
    // A rewrite takes at least a byte a cell: only a gap shorter than the move can win.
    // It goes after the move in out, and replaces it when shorter.
    if (short_gap && static_cast<std::size_t>(col - *o.col) < move_length) {
      const std::size_t rewrite_start = out.size();
      Output rewrote = o;
      for (int c = *o.col; c < col; ++c) WriteCell(row, c, rewrote, out);
      SetPen(NeedsFor(row, col, rewrote), rewrote, out);
      if (out.size() - rewrite_start < move_length) {
        out.erase(start, move_length);
        o = rewrote;
        return;
      }
      out.resize(rewrite_start);
    }
    o = moved;
  }

  // The length of a move, for comparing plans.
  std::size_t MoveCost(Output o, int row, std::optional<int> from_col, int col) const {
    o.row = row;
    o.col = from_col;
    if (o.col == col) return 0;
    return PlanMove(o, row, col).length;
  }

  // At a changed erasable blank: erases the run of same-looking blanks it starts with
  // ECH when that beats writing them, and returns the column after the last changed
  // blank erased; 0 when not worth it.
  int TryEraseChars(int row, int col, Output& o, std::string& out) const {
    const Cell& cell = target_.At(row, col);
    // The run's last changed cell: the cell itself at least.
    int last = RunEnd(row, col + 1, last_changed_ + 1, cell) - 1;
    while (!changed_[last]) --last;
    const int count = last - col + 1;
    const std::size_t ech = CsiLength(count);
    if (ech >= static_cast<std::size_t>(count)) return 0;
    // What comes next on this row: the next changed cell, if any.
    int next = NextChanged(last + 1, kColumns + 1);
    if (next > kColumns) next = 0;
    std::size_t write_cost = static_cast<std::size_t>(count);
    std::size_t erase_cost = ech;
    if (next > 0) {
      const std::optional<int> after = last == kColumns ? std::nullopt : std::optional<int>(last + 1);
      write_cost += MoveCost(o, row, after, next);
      erase_cost += MoveCost(o, row, col, next);
    }
    if (erase_cost >= write_cost) return 0;
    SetPen(NeedsFor(row, col, o), o, out);
    Sequence(out).Csi(count, 'X');
    return last + 1;
  }

  // The changed cells of a row in [from, limit): a move (or a short rewrite) to each
  // run, then its cells, or an erase of its blanks.
  void PaintCells(int row, int from, int limit, Output& o, std::string& out) const {
    int col = NextChanged(from, limit);
    while (col < limit) {
      Reach(row, col, o, out);
      while (col < limit && changed_[col]) {
        if (const int after = Erasable(target_.At(row, col)) ? TryEraseChars(row, col, o, out) : 0; after > 0) {
          col = after;
          break;
        }
        col = WriteCells(row, col, o, out);
      }
      col = NextChanged(col, limit);
    }
  }

  // One row. With `tail` (> 0), the row's changed cells from that column on are
  // blanks that one erase to the end of the line can show: that plan replaces the
  // plain one when shorter. The two are alike up to the tail (no run of blanks that
  // ECH erases reaches into it, as the tail's look differs from the cell before it),
  // so only from there is the row planned twice.
  void PaintRow(int row, int tail, Output& o, std::string& out) const {
    if (tail == 0) {
      PaintCells(row, 1, kColumns + 1, o, out);
      return;
    }
    PaintCells(row, 1, tail, o, out);
    const std::size_t fork = out.size();
    Output erase_state = o;
    PaintCells(row, tail, kColumns + 1, o, out);
    const std::size_t plain_end = out.size();
    // The erasing plan's end goes after the plain one's, and replaces it when shorter.
    const int first = NextChanged(tail, kColumns + 1);
    const std::optional<int> at = erase_state.col;
    if (!(erase_state.row == row && at && *at >= tail && *at <= first)) Reach(row, first, erase_state, out);
    SetPen(NeedsFor(row, *erase_state.col, erase_state), erase_state, out);
    out += kEraseLine;
    if (out.size() - plain_end < plain_end - fork) {
      out.erase(fork, plain_end - fork);
      o = erase_state;
    } else {
      out.resize(plain_end);
    }
  }

  ColourMode mode_;
  bool erases_with_background_;
  int row_offset_, col_offset_;
  bool erase_line_;
  const std::array<std::array<std::string, 17>, 2>& codes_;
  const std::array<Glyph, 256>& glyphs_;
  // Of the target's rows (the renderer's, kept between frames).
  GlyphCounts& glyph_bytes_;
  const Screen& target_;
  std::uint32_t differing_rows_ = 0, new_text_rows_ = 0;
  // Of the row being planned, indexed by its 1-based column: the cells that look
  // different, and the last of them. (Each a mark of 0 or 1 in sixteen bits, as wide
  // as a cell: MarkChanges writes four at once, and the searches read four at once,
  // from any column; none past the last column is ever set.)
  struct {
    std::array<std::uint16_t, kColumns + 4> values{};
    std::uint16_t& operator[](int col) { return values[static_cast<std::size_t>(col)]; }
    std::uint16_t operator[](int col) const { return values[static_cast<std::size_t>(col)]; }
    Word Four(int col) const {
      Word four;
      std::memcpy(&four, &values[static_cast<std::size_t>(col)], sizeof four);
      return four;
    }
  } changed_;
  int last_changed_ = 0;
};

std::vector<std::string> TooSmallNotice(int rows, int cols) {
  const std::string paragraphs[] = {
      "Pelvar needs an 80x25 terminal; this one is " + std::to_string(cols) + "x" + std::to_string(rows) + ".",
      "Enlarge the window and the screen comes back.",
      "At the main menu, Esc then Y quits without saving.",
  };
  std::vector<std::string> lines;
  if (cols <= 0) return lines;
  const auto width = static_cast<std::size_t>(cols);
  for (const std::string& text : paragraphs) {
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find(' ', pos);
      if (end == std::string::npos) end = text.size();
      std::string_view word = std::string_view(text).substr(pos, end - pos);
      pos = end + 1;
      while (!word.empty()) {
        const std::size_t room = line.empty() ? width : width - std::min(width, line.size() + 1);
        if (word.size() <= room || (line.empty() && room > 0)) {
          const std::size_t take = std::min(word.size(), room);
          line += (line.empty() ? "" : " ") + std::string(word.substr(0, take));
          word.remove_prefix(take);
        } else {
          lines.push_back(std::move(line));
          line.clear();
        }
      }
    }
    if (!line.empty()) lines.push_back(std::move(line));
  }
  if (lines.size() > static_cast<std::size_t>(std::max(0, rows))) lines.resize(static_cast<std::size_t>(std::max(0, rows)));
  return lines;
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
  out_ = Output{};
  cursor_shape_.reset();
}

Renderer::Renderer(ColourMode mode, bool erases_with_background)
    : mode_(mode), erases_with_background_(erases_with_background) {
  if (mode_ == ColourMode::Mono) return;
  for (std::size_t channel = 0; channel < 2; ++channel) {
    const int base = channel == 0 ? 30 : 40;
    for (int colour = 0; colour < 16; ++colour) {
      std::string& code = codes_[channel][static_cast<std::size_t>(colour)];
      if (mode_ == ColourMode::Ansi16) {
        code = std::to_string(AnsiCode(colour, base));
      } else {
        AppendExact(code, base + 8, colour, mode_);
      }
    }
    codes_[channel][kDefaultColour] = std::to_string(base + 9);
  }
}

void Renderer::SetCursorShapes(bool on) {
  // A cursor already shown gets its shape with the next frame.
  if (on && !cursor_shapes_ && CursorShown()) cursor_shape_.reset();
  cursor_shapes_ = on;
}

std::string Renderer::Frame(const Screen& screen, const CursorState& cursor) {
  // Planned in room kept from the last frame: most frames are a few hundred bytes.
  std::string& body = body_;
  body.clear();
  bool many_rows = true;  // a frame that may be seen half drawn
  if (TooSmall()) {
    if (notice_shown_) return "";
    body += kClear;
    body += kHideCursor;
    int row = 0;
    for (const std::string& line : TooSmallNotice(rows_, cols_)) {
      body += "\x1b[" + std::to_string(++row) + ";1H";
      body += line;
    }
    Invalidate();
    notice_shown_ = true;
    cursor_shape_ = CursorState::Shape::Hidden;
  } else {
    Planner planner(*this, screen, glyph_bytes_);
    // Clearing the whole screen erases outside our 80x25 too: only at that size.
    const bool exact = rows_ == kRows && cols_ == kColumns;
    const auto cleared = [&](const Cell& blank, std::string& out, Output& o) {
      Screen blanks;
      for (int row = 1; row <= kRows; ++row) {
        for (int col = 1; col <= kColumns; ++col) blanks.At(row, col) = blank;
      }
      planner.Clear(blank, o, out);
      planner.PaintRows(&blanks, o, out);
    };
    std::optional<Cell> blank;
    if (shown_ && SameScreen(*shown_, screen)) {
      many_rows = false;  // nothing to paint; at most the cursor changed
    } else if (shown_) {
      const Output start = out_;
      many_rows = planner.PaintRows(&*shown_, out_, body) > 1;
      // What the terminal shows from now on: only the rows that changed are new, and
      // only new characters change a row's glyph bytes.
      for (std::uint32_t rows = planner.DifferingRows(); rows != 0; rows &= rows - 1) {
        const int row = std::countr_zero(rows);
        std::memcpy(&shown_->At(row, 1), &screen.At(row, 1), sizeof(Cell) * kColumns);
      }
      for (std::uint32_t rows = planner.NewTextRows(); rows != 0; rows &= rows - 1) {
        glyph_bytes_[static_cast<std::size_t>(std::countr_zero(rows))] = kUncounted;
      }
      // The common blank only when a clear could win: most frames change a few cells.
      if (exact && planner.ClearedPlanCouldBeShorter(body.size()) && (blank = planner.CommonBlank())) {
        Output o = start;
        std::string alt;
        cleared(*blank, alt, o);
        if (alt.size() < body.size()) {
          body = std::move(alt);
          out_ = o;
          many_rows = true;
        }
      }
    } else {
      // Counted now for every row: the frames that follow mostly find what they need
      // to know in the rows they leave alone.
      planner.CountGlyphBytes();
      if (exact && (blank = planner.CommonBlank())) {
        cleared(*blank, body, out_);
      } else {
        body += kClear;
        // Then each line on its own: alacritty, grown, has been seen to keep cells of the
        // old size in the margin that the clear should have blanked.
        for (int row = 1; !exact && row <= rows_; ++row) Sequence(body) << "\x1b[" << row << "H\x1b[K";
        out_.row.reset();
        out_.col.reset();
        out_.pen_known = true;
        out_.pen = ResetPen(mode_);
        planner.PaintRows(nullptr, out_, body);
      }
      shown_ = screen;
    }

    CursorState::Shape shape = CursorState::Shape::Hidden;
    if (cursor.Visible() && Screen::Inside(cursor.row, cursor.col)) shape = cursor.GetShape();
    if (shape == CursorState::Shape::Hidden) {
      if (cursor_shape_ != shape) body += kHideCursor;
    } else {
      planner.Move(out_, cursor.row, cursor.col, body);
      if (cursor_shape_ != shape) {
        if (!cursor_shape_ || *cursor_shape_ == CursorState::Shape::Hidden) body += kShowCursor;
        if (cursor_shapes_) body += CursorShapeSequence(shape);
      }
    }
    cursor_shape_ = shape;
  }
  std::string out;
  if (body.empty()) return out;
  const bool bracket = synchronized_ && many_rows;
  out.reserve(body.size() + (bracket ? kSyncBegin.size() + kSyncEnd.size() : 0));
  if (bracket) out += kSyncBegin;
  out += body;
  if (bracket) out += kSyncEnd;
  // The room of a whole repaint is not kept.
  if (body.capacity() > kKeptFrameRoom) std::string().swap(body);
  return out;
}

}  // namespace console
