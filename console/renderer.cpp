// The screen as terminal bytes: only the cells that look different since the last
// frame, with the shortest cursor moves, SGR changes and erases we can find. Each
// row is planned with and without an erase to its end, and each frame with and
// without a clear of the whole screen; the shorter wins.
#include "console/renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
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
constexpr std::string_view kClear = "\x1b[0m\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";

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
MonoLook Mono(std::uint8_t attr) {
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
// Longest run of unchanged cells worth rewriting instead of a cursor move.
constexpr int kMaxRewrite = 8;

using Needs = std::array<int, 4>;

// SGR codes of the monochrome channels: bold, underline, reverse, conceal.
constexpr std::array<std::string_view, 4> kMonoOn{"1", "4", "7", "8"};
constexpr std::array<std::string_view, 4> kMonoOff{"22", "24", "27", "28"};

// Decimal digits of a positive number.
std::size_t Digits(int n) {
  std::size_t d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

void AppendNumber(std::string& out, int n) {
  char buf[12];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, static_cast<std::size_t>(end - buf));
}

// ESC [ n final, n left out when 1.
std::size_t CsiLength(int n) { return 3 + (n == 1 ? 0 : Digits(n)); }
void AppendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out += final;
}

// The pen after SGR 0.
Needs ResetPen(ColourMode mode) {
  return mode == ColourMode::Mono ? Needs{0, 0, 0, 0} : Needs{kDefaultColour, kDefaultColour, 0, 0};
}

bool Blank(const Cell& cell) { return cell.ch == ' ' || cell.ch == 0; }

// The glyph of each code page 437 byte as the terminal gets it (00h as a blank).
const std::array<std::string_view, 256>& Glyphs() {
  static const std::array<std::string_view, 256> glyphs = [] {
    std::array<std::string_view, 256> g{};
    for (std::size_t b = 0; b < g.size(); ++b) {
      const std::string_view glyph = text::Cp437ToUtf8(static_cast<std::uint8_t>(b));
      g[b] = glyph.empty() || b == 0 ? std::string_view(" ") : glyph;
    }
    return g;
  }();
  return glyphs;
}

}  // namespace

// Plans the bytes of one frame against a target screen.
class Renderer::Planner {
 public:
  Planner(const Renderer& r, const Screen& target)
      : mode_(r.mode_), erases_with_background_(r.erases_with_background_),
        row_offset_(r.row_offset_), col_offset_(r.col_offset_),
        // Erasing to the end of a line is exact only where the screen ends the line.
        erase_line_(r.cols_ == kColumns), codes_(r.codes_), glyphs_(Glyphs()),
        shown_(r.shown_ ? &*r.shown_ : nullptr), shown_glyph_bytes_(r.glyph_bytes_), target_(target) {}

  // The bytes of each row's glyphs that are not blanks, found by PaintRows.
  const std::array<std::size_t, kRows + 1>& GlyphBytes() const { return glyph_bytes_; }

  // What a cell looks like on the terminal: two cells with the same look need no
  // rewrite. A blank shows only its background (and in monochrome its underline
  // and reverse video).
  std::uint32_t Look(const Cell& cell) const {
    const std::uint32_t glyph = Blank(cell) ? ' ' : cell.ch;
    if (mode_ == ColourMode::Mono) {
      const MonoLook m = Mono(cell.attr);
      const bool blank = Blank(cell);
      const auto bit = [](bool on, int at) { return static_cast<std::uint32_t>(on) << at; };
      return glyph | bit(!blank && m.bold, 8) | bit(m.underline, 9) | bit(m.reverse, 10) |
             bit(!blank && m.conceal, 11);
    }
    return glyph | static_cast<std::uint32_t>(Blank(cell) ? 0 : (cell.attr & 0x0F)) << 8 |
           static_cast<std::uint32_t>(cell.attr >> 4) << 12;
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
  // erase can show.
  // (After PaintRows, which counts them.)
  bool ClearedPlanCouldBeShorter(std::size_t bytes) const {
    std::size_t least = kEraseAll.size();
    for (int row = 1; row <= kRows; ++row) {
      least += glyph_bytes_[static_cast<std::size_t>(row)];
      if (least >= bytes) return false;
    }
    return true;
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
    for (int row = 1; row <= kRows; ++row) {
      std::size_t& glyph_bytes = glyph_bytes_[static_cast<std::size_t>(row)];
      if (shown != nullptr && shown->SameRow(target_, row)) {
        glyph_bytes = shown == shown_ ? shown_glyph_bytes_[static_cast<std::size_t>(row)] : RowGlyphBytes(row);
        continue;
      }
      glyph_bytes = RowGlyphBytes(row);
      bool any = false;
      for (int col = 1; col <= kColumns; ++col) {
        const Cell& now = target_.At(row, col);
        looks_[col] = Look(now);
        changed_[col] = shown == nullptr || (!(shown->At(row, col) == now) && Look(shown->At(row, col)) != looks_[col]);
        any = any || changed_[col];
      }
      changed_[kColumns + 1] = false;
      if (!any) continue;
      ++painted;

      // The plain plan goes into out; one with an erase to the end of the line
      // replaces it when shorter.
      const std::size_t start = out.size();
      Output plain_state = o;
      PaintRow(row, 0, plain_state, out);
      const int tail = ErasableTail(row);
      if (tail > 0 && NextChanged(tail, kColumns + 1) <= kColumns) {
        Output erase_state = o;
        std::string& erase = erase_;
        erase.clear();
        PaintRow(row, tail, erase_state, erase);
        if (erase.size() < out.size() - start) {
          out.resize(start);
          out += erase;
          o = erase_state;
          continue;
        }
      }
      o = plain_state;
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
    if (plan.absolute) {
      out += "\x1b[";
      if (term_col != 1 || term_row != 1) AppendNumber(out, term_row);
      if (term_col != 1) {
        out += ';';
        AppendNumber(out, term_col);
      }
      out += 'H';
    } else {
      // The column first: CR and CHA also end a pending wrap before LF moves down.
      switch (plan.horizontal) {
        case Horizontal::None: break;
        case Horizontal::Cha:
          out += "\x1b[";
          AppendNumber(out, term_col);
          out += 'G';
          break;
        case Horizontal::Cr:
          out += '\r';
          if (term_col != 1) AppendCsi(out, term_col - 1, 'C');
          break;
        case Horizontal::Cuf: AppendCsi(out, col - *o.col, 'C'); break;
      }
      const int down = row - *o.row;
      if (down > 0 && plan.line_feeds) out.append(static_cast<std::size_t>(down), '\n');
      if (down > 0 && !plan.line_feeds) AppendCsi(out, down, 'B');
      if (down < 0) AppendCsi(out, -down, 'A');
    }
    o.row = row;
    o.col = col;
  }

 private:
  std::size_t RowGlyphBytes(int row) const {
    std::size_t bytes = 0;
    for (int col = 1; col <= kColumns; ++col) {
      const Cell& cell = target_.At(row, col);
      if (!Blank(cell)) bytes += glyphs_[cell.ch].size();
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

  int NextChanged(int from, int limit) const {
    int col = from;
    while (col < limit && !changed_[col]) ++col;
    return col;
  }

  // The first column of the run of same-looking erasable blanks that ends the row,
  // or 0 when erasing to the end of the line cannot be used.
  int ErasableTail(int row) const {
    if (!erase_line_) return 0;
    const Cell& last = target_.At(row, kColumns);
    if (!Erasable(last)) return 0;
    int col = kColumns;
    while (col > 1 && looks_[col - 1] == looks_[kColumns]) --col;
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
    for (int next = col + 1; next <= kColumns; ++next) {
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
  // differ, or a reset first when the pen is not known (or that is shorter).
  void SetPen(const Needs& needs, Output& o, std::string& out) const {
    if (Satisfied(needs, o)) return;
    const Needs reset = ResetPen(mode_);
    std::size_t from_reset = 1;  // "0"
    std::size_t delta = 0;
    for (std::size_t ch = 0; ch < needs.size(); ++ch) {
      if (needs[ch] == kAny) continue;
      if (needs[ch] != reset[ch]) from_reset += 1 + Code(ch, needs[ch]).size();
      if (needs[ch] != o.pen[ch]) delta += (delta == 0 ? 0 : 1) + Code(ch, needs[ch]).size();
    }
    out += "\x1b[";
    if (!o.pen_known || from_reset <= delta) {
      bool first = true;
      for (std::size_t ch = 0; ch < needs.size(); ++ch) {
        if (needs[ch] == kAny || needs[ch] == reset[ch]) continue;
        if (first) out += '0';
        first = false;
        out += ';';
        out += Code(ch, needs[ch]);
      }
      o.pen = reset;
      o.pen_known = true;
    } else {
      bool first = true;
      for (std::size_t ch = 0; ch < needs.size(); ++ch) {
        if (needs[ch] == kAny || needs[ch] == o.pen[ch]) continue;
        if (!first) out += ';';
        first = false;
        out += Code(ch, needs[ch]);
      }
    }
    out += 'm';
    for (std::size_t ch = 0; ch < needs.size(); ++ch) {
      if (needs[ch] != kAny) o.pen[ch] = needs[ch];
    }
  }

  void WriteCell(int row, int col, Output& o, std::string& out) const {
    const Cell& cell = target_.At(row, col);
    // Most cells continue a run in the pen already set (what SetPen would find).
    const bool pen_fits = mode_ != ColourMode::Mono && o.pen_known && !Blank(cell) &&
                          o.pen[0] == (cell.attr & 0x0F) && o.pen[1] == cell.attr >> 4;
    if (!pen_fits) SetPen(NeedsFor(row, col, o), o, out);
    out += glyphs_[cell.ch];
    // After the last column the terminal waits to wrap: the column is not known.
    if (col == kColumns) {
      o.col.reset();
    } else {
      o.col = col + 1;
    }
  }

  // To a changed cell: a cursor move, or rewriting the few unchanged cells before it
  // when that is shorter.
  void Reach(int row, int col, Output& o, std::string& out) const {
    if (o.row == row && o.col == col) return;
    // The move goes into out; a rewrite that is shorter replaces it.
    const std::size_t start = out.size();
    Output moved = o;
    Move(moved, row, col, out);
    SetPen(NeedsFor(row, col, moved), moved, out);
    if (o.row == row && o.col && *o.col < col && col - *o.col <= kMaxRewrite) {
      Output rewrote = o;
      std::string& rewrite = rewrite_;
      rewrite.clear();
      for (int c = *o.col; c < col; ++c) WriteCell(row, c, rewrote, rewrite);
      SetPen(NeedsFor(row, col, rewrote), rewrote, rewrite);
      if (rewrite.size() < out.size() - start) {
        out.resize(start);
        out += rewrite;
        o = rewrote;
        return;
      }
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
  int TryEraseChars(int row, int col, int limit, int tail, Output& o, std::string& out) const {
    const Cell& cell = target_.At(row, col);
    if (!Erasable(cell)) return 0;
    const std::uint32_t look = looks_[col];
    int last = col;
    for (int c = col + 1; c < limit && looks_[c] == look; ++c) {
      if (changed_[c]) last = c;
    }
    const int count = last - col + 1;
    const std::size_t ech = CsiLength(count);
    if (ech >= static_cast<std::size_t>(count)) return 0;
    // What comes next on this row: the next changed cell, or the erase at its end.
    int next = NextChanged(last + 1, limit);
    if (next >= limit) next = tail > 0 ? NextChanged(tail, kColumns + 1) : 0;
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
    AppendCsi(out, count, 'X');
    return last + 1;
  }

  // One row; with `tail` (> 0) the changed cells from that column on are left to
  // one erase to the end of the line.
  void PaintRow(int row, int tail, Output& o, std::string& out) const {
    const int limit = tail > 0 ? tail : kColumns + 1;
    int col = NextChanged(1, limit);
    while (col < limit) {
      Reach(row, col, o, out);
      while (col < limit && changed_[col]) {
        if (const int after = TryEraseChars(row, col, limit, tail, o, out); after > 0) {
          col = after;
          break;
        }
        WriteCell(row, col, o, out);
        ++col;
      }
      col = NextChanged(col, limit);
    }
    if (tail > 0) {
      const int first = NextChanged(tail, kColumns + 1);
      if (!(o.row == row && o.col && *o.col >= tail && *o.col <= first)) Reach(row, first, o, out);
      SetPen(NeedsFor(row, *o.col, o), o, out);
      out += "\x1b[K";
    }
  }

  ColourMode mode_;
  bool erases_with_background_;
  int row_offset_, col_offset_;
  bool erase_line_;
  const std::array<std::array<std::string, 17>, 2>& codes_;
  const std::array<std::string_view, 256>& glyphs_;
  // What the terminal shows, with its glyph bytes, for rows that did not change.
  const Screen* shown_;
  const std::array<std::size_t, kRows + 1>& shown_glyph_bytes_;
  std::array<std::size_t, kRows + 1> glyph_bytes_{};
  // Room for the plans tried beside the one in the frame, kept between rows.
  mutable std::string erase_, rewrite_;
  const Screen& target_;
  // Of the row being planned, indexed by its 1-based column.
  template <typename T>
  struct Columns {
    std::array<T, kColumns + 2> values{};
    T& operator[](int col) { return values[static_cast<std::size_t>(col)]; }
    T operator[](int col) const { return values[static_cast<std::size_t>(col)]; }
  };
  Columns<bool> changed_;
  Columns<std::uint32_t> looks_;  // what each cell of the target row looks like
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
  std::string body;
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
    Planner planner(*this, screen);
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
    if (shown_) {
      const Output start = out_;
      many_rows = planner.PaintRows(&*shown_, out_, body) > 1;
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
    } else if (exact && (blank = planner.CommonBlank())) {
      cleared(*blank, body, out_);
    } else {
      body += kClear;
      // Then each line on its own: alacritty, grown, has been seen to keep cells of the
      // old size in the margin that the clear should have blanked.
      for (int row = 1; !exact && row <= rows_; ++row) {
        body += "\x1b[";
        AppendNumber(body, row);
        body += "H\x1b[K";
      }
      out_.row.reset();
      out_.col.reset();
      out_.pen_known = true;
      out_.pen = ResetPen(mode_);
      planner.PaintRows(nullptr, out_, body);
    }
    shown_ = screen;
    glyph_bytes_ = planner.GlyphBytes();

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
  if (body.empty() || !synchronized_ || !many_rows) return body;
  std::string out;
  out.reserve(body.size() + kSyncBegin.size() + kSyncEnd.size());
  out += kSyncBegin;
  out += body;
  out += kSyncEnd;
  return out;
}

}  // namespace console
