// The floor program: shows the frames it is given (pelvar's main screen with the
// highlight on each menu item, as the terminal showed them) and moves the highlight on
// Up and Down with the fewest bytes it can find: for each change an exhaustive search,
// row after row, over cursor moves (CUP, CHA, CUF, CUB, CR, LF, CUD, CUU), rewriting
// cells, SGR changes from the pen in force (or from a reset) and erases (ECH, EL). The
// plans are made once for each change and kept, so that a move costs a read and a
// write. Quits on q or at the end of input.
// Usage: floor_menu FRAMES-FILE (see vt_screen.h).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/vt_screen.h"

namespace {

using bench::VtCell;
using bench::VtScreen;

constexpr int kRows = VtScreen::kRows;
constexpr int kColumns = VtScreen::kColumns;
constexpr int kPending = kColumns + 1;  // after the last column, waiting to wrap
constexpr int kAny = -2;                // a channel a blank does not care about

struct Pen {
  int fg = bench::kDefault, bg = bench::kDefault;
  auto operator<=>(const Pen&) const = default;
};

// Where the terminal is: the cursor (0: not known) and the pen.
struct Term {
  int row = 0, col = 0;
  Pen pen;
  auto operator<=>(const Term&) const = default;
};

std::string Code(int colour, int base) {
  if (colour == bench::kDefault) return std::to_string(base + 9);
  if (colour < 8) return std::to_string(base + colour);
  if (colour < 16) return std::to_string(base + 60 + colour - 8);
  if (colour < bench::kRgb) return std::to_string(base + 8) + ";5;" + std::to_string(colour - bench::kPalette);
  const int rgb = colour - bench::kRgb;
  return std::to_string(base + 8) + ";2;" + std::to_string(rgb >> 16) + ";" + std::to_string(rgb >> 8 & 0xFF) + ";" +
         std::to_string(rgb & 0xFF);
}

// The shortest SGR from pen to what a cell needs (kAny: either), changing only the
// channels that differ or resetting first; the pen after it.
std::string SgrTo(const Pen& pen, int fg, int bg, Pen& after) {
  std::string delta, reset = "0";
  Pen from_reset;
  if (fg != kAny && fg != pen.fg) delta += Code(fg, 30);
  if (bg != kAny && bg != pen.bg) delta += (delta.empty() ? "" : ";") + Code(bg, 40);
  if (fg != kAny && fg != bench::kDefault) reset += ";" + Code(fg, 30);
  if (bg != kAny && bg != bench::kDefault) reset += ";" + Code(bg, 40);
  if (fg != kAny) from_reset.fg = fg;
  if (bg != kAny) from_reset.bg = bg;
  after = pen;
  if (delta.empty()) return "";
  if (reset == "0") reset.clear();
  if (reset.size() < delta.size()) {
    after = from_reset;
    return "\x1b[" + reset + "m";
  }
  if (fg != kAny) after.fg = fg;
  if (bg != kAny) after.bg = bg;
  return "\x1b[" + delta + "m";
}

std::string Csi(int n, char final_byte) { return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final_byte; }

// The shortest motion from where the terminal is to (row, col).
std::string Move(const Term& t, int row, int col) {
  if (t.row == row && t.col == col) return "";
  std::string best = "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
  if (col == 1) best = row == 1 ? "\x1b[H" : "\x1b[" + std::to_string(row) + "H";
  if (t.row == 0) return best;
  std::vector<std::string> horizontal{""};
  if (t.col != col) {
    horizontal = {"\x1b[" + std::to_string(col) + "G", col == 1 ? "\r" : "\r" + Csi(col - 1, 'C')};
    if (t.col != kPending && t.col != 0) horizontal.push_back(col > t.col ? Csi(col - t.col, 'C') : Csi(t.col - col, 'D'));
  }
  std::vector<std::string> vertical{""};
  if (row > t.row) vertical = {std::string(static_cast<std::size_t>(row - t.row), '\n'), Csi(row - t.row, 'B')};
  if (row < t.row) vertical = {Csi(t.row - row, 'A')};
  for (const std::string& h : horizontal) {
    // A pending wrap ends only with a horizontal move; CR and CHA end it, LF does not.
    if (t.col == kPending && h.empty()) continue;
    for (const std::string& v : vertical) {
      if (h.size() + v.size() < best.size()) best = h + v;
    }
  }
  return best;
}

bool Blank(const VtCell& c) { return c.glyph == " "; }
bool SameLook(const VtCell& a, const VtCell& b) {
  return a.glyph == b.glyph && a.bg == b.bg && (Blank(a) || a.fg == b.fg);
}

struct State {
  std::string bytes;
  Term term;
};

void Keep(std::map<Term, State>& states, State s) {
  auto [it, fresh] = states.try_emplace(s.term, s);
  if (!fresh && s.bytes.size() < it->second.bytes.size()) it->second = std::move(s);
}

// Every way to bring one row from `from` to `to`, starting in any of `entry`; the
// cheapest for each way the terminal can be left.
std::map<Term, State> PlanRow(const VtScreen& from, const VtScreen& to, int row, const std::map<Term, State>& entry) {
  std::vector<bool> changed(kColumns + 2, false);
  int first = 0;
  for (int col = kColumns; col >= 1; --col) {
    changed[static_cast<std::size_t>(col)] = !SameLook(from.At(row, col), to.At(row, col));
    if (changed[static_cast<std::size_t>(col)]) first = col;
  }
  if (first == 0) return entry;
  const auto next_changed = [&](int col) {
    while (col <= kColumns && !changed[static_cast<std::size_t>(col)]) ++col;
    return col;
  };
  // at[c]: the ways with every changed cell before c written and the cursor at c.
  std::vector<std::map<Term, State>> at(kColumns + 2);
  std::map<Term, State> done;
  for (const auto& [term, s] : entry) {
    for (int a = 1; a <= first; ++a) {
      State n = s;
      n.bytes += Move(term, row, a);
      n.term.row = row;
      n.term.col = a;
      Keep(at[static_cast<std::size_t>(a)], std::move(n));
    }
  }
  for (int c = 1; c <= kColumns; ++c) {
    for (const auto& [term, s] : at[static_cast<std::size_t>(c)]) {
      const VtCell& cell = to.At(row, c);
      // Write the cell.
      {
        State n = s;
        n.bytes += SgrTo(term.pen, Blank(cell) ? kAny : cell.fg, cell.bg, n.term.pen);
        n.bytes += cell.glyph;
        n.term.col = c + 1;
        Keep(at[static_cast<std::size_t>(c + 1)], std::move(n));
      }
      // Go past unchanged cells, or end the row here.
      if (!changed[static_cast<std::size_t>(c)]) {
        const int d = next_changed(c);
        if (d > kColumns) {
          Keep(done, s);
        } else {
          State n = s;
          n.bytes += Move(term, row, d);
          n.term.col = d;
          Keep(at[static_cast<std::size_t>(d)], std::move(n));
        }
      }
      if (!Blank(cell)) continue;
      // Erase a run of blanks of this background, to the end of the line or not.
      int end = c;
      while (end + 1 <= kColumns && Blank(to.At(row, end + 1)) && to.At(row, end + 1).bg == cell.bg) ++end;
      Pen pen;
      const std::string sgr = SgrTo(term.pen, kAny, cell.bg, pen);
      if (end == kColumns) {
        State n = s;
        n.bytes += sgr + "\x1b[K";
        n.term.pen = pen;
        Keep(done, std::move(n));
      }
      for (int last = c; last <= end; ++last) {
        State n = s;
        n.bytes += sgr + Csi(last - c + 1, 'X');
        n.term.pen = pen;
        const int d = next_changed(last + 1);
        if (d > kColumns) {
          Keep(done, std::move(n));
        } else {
          n.bytes += Move(n.term, row, d);
          n.term.col = d;
          Keep(at[static_cast<std::size_t>(d)], std::move(n));
        }
      }
    }
  }
  for (auto& [term, s] : at[kPending]) Keep(done, s);
  return done;
}

// The fewest bytes from one frame to the next, and where they leave the terminal.
State Plan(const VtScreen& from, const VtScreen& to, const Term& start) {
  std::map<Term, State> states{{start, State{"", start}}};
  for (int row = 1; row <= kRows; ++row) states = PlanRow(from, to, row, states);
  const State* best = nullptr;
  for (const auto& [term, s] : states) {
    if (best == nullptr || s.bytes.size() < best->bytes.size()) best = &s;
  }
  return *best;
}

// Everything, for the first frame.
std::string Paint(const VtScreen& s, Term& t) {
  std::string out = "\x1b[0m\x1b[2J\x1b[H";
  t = Term{1, 1, Pen{}};
  for (int row = 1; row <= kRows; ++row) {
    out += Move(t, row, 1);
    t.row = row;
    t.col = 1;
    for (int col = 1; col <= kColumns; ++col) {
      const VtCell& c = s.At(row, col);
      out += SgrTo(t.pen, c.fg, c.bg, t.pen) + c.glyph;
    }
    t.col = kPending;
  }
  return out;
}

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(1, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string text;
  {
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) return 2;
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(fd);
  }
  const std::vector<VtScreen> frames = bench::DecodeFrames(text);
  if (frames.empty()) return 2;
  termios saved{};
  tcgetattr(0, &saved);
  termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(0, TCSAFLUSH, &raw);

  Term term;
  WriteAll("\x1b[?1049h\x1b[?25l" + Paint(frames[0], term));
  std::map<std::tuple<std::size_t, std::size_t, Term>, State> plans;
  std::size_t shown = 0;
  char buf[256];
  bool quit = false;
  for (ssize_t n; !quit && (n = read(0, buf, sizeof buf)) > 0;) {
    std::string out;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buf[i];
      if (c == 'q') quit = true;
      if (c != 'A' && c != 'B') continue;  // the finals of ESC [ A, ESC O B ...
      std::size_t next = shown;
      if (c == 'B' && shown + 1 < frames.size()) ++next;
      if (c == 'A' && shown > 0) --next;
      if (next == shown) continue;
      auto key = std::tuple{shown, next, term};
      auto it = plans.find(key);
      if (it == plans.end()) it = plans.emplace(key, Plan(frames[shown], frames[next], term)).first;
      out += it->second.bytes;
      term = it->second.term;
      shown = next;
    }
    WriteAll(out);
  }
  WriteAll("\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l");
  tcsetattr(0, TCSAFLUSH, &saved);
  return 0;
}
