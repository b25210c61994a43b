// pelvar beside the menu programs every Debian user has met, dialog (ncurses) and
// whiptail (newt), each showing pelvar's eight main-menu items in an 80x25
// pseudo-terminal of the same harness: key latency above a raw `cat` floor, CPU per
// move, peak memory, start-up to the first complete screen, and bytes per highlight
// move. Beside them the floor program (floor_menu), given pelvar's own screens as the
// terminal showed them, writes the fewest bytes it can find for the same moves; its
// screen is checked cell for cell against pelvar's after every move (the clock
// aside, which ticks on its own). The pseudo-terminal answers no query, as a terminal without synchronized
// output; pelvar-sync runs under a name that promises it.
//
// Telling when a program has finished its output is what makes the figures fair.
// Every program is first run slowly: after each step (start-up, each move of the
// pattern) its output is read until it has been quiet for a while, three times, and
// the most frequent result is what that step writes. Timed runs then stop the clock
// when that many bytes have come; a start-up also needs the same final bytes, and a
// move the very same bytes, or the sample is left out (pelvar's clock may tick into
// it). No program is given a marker of its own.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/pty_harness.h"
#include "bench/vt_screen.h"
#include "console/headless.h"
#include "ui/menu.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kQuiet = 150ms;    // silence that ends a step while calibrating
constexpr std::chrono::milliseconds kSettle = 30ms;    // silence that ends stray output while timing
constexpr int kStartUps = 21;
constexpr std::size_t kMinMoves = 210;
constexpr int kMaxCycles = 40;
constexpr std::size_t kTailBytes = 24;

struct Program {
  std::string name;
  std::string path;
  std::vector<std::string> args;
  std::string cwd;
  std::vector<std::string> env;
};

struct MenuItemText {
  std::string name, help;
};

// The main menu's items as pelvar builds them.
std::vector<MenuItemText> MainMenuItems() {
  console::HeadlessBackend backend;
  console::Console console(backend);
  ui::Menus menus(console);
  ui::InitMenus(menus);
  std::vector<MenuItemText> items;
  const ui::Menu* menu = app::BuildMainMenu(menus);
  for (const ui::MenuItem* i = menu->RootSubmenu->FirstItem; i != nullptr; i = i->NextItem) {
    items.push_back({ui::FetchString(i->ItemName), ui::FetchString(i->ItemHelp)});
  }
  return items;
}

// Each pelvar gets a directory of its own: a running pelvar holds its database.
std::vector<Program> Programs(const std::string& dir, const std::string& dir16, const std::string& dir_sync,
                              const std::string& pelvar) {
  const std::vector<MenuItemText> items = MainMenuItems();
  const std::vector<std::string> box{"Main Menu", "20", "76", std::to_string(items.size())};
  Program dialog{"dialog", "/usr/bin/dialog", {"--no-tags", "--item-help", "--menu"}, dir, {}};
  Program whiptail{"whiptail", "/usr/bin/whiptail", {"--notags", "--menu"}, dir, {}};
  for (Program* p : {&dialog, &whiptail}) p->args.insert(p->args.end(), box.begin(), box.end());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string tag = std::to_string(i + 1);
    dialog.args.insert(dialog.args.end(), {tag, items[i].name, items[i].help});
    // newt's menu has no help line per item.
    whiptail.args.insert(whiptail.args.end(), {tag, items[i].name});
  }
  // pelvar shows the VGA colours as the nearest entries of a 256-colour terminal's
  // palette (longer SGRs); with PELVAR_COLORS=ansi it uses the sixteen colours that
  // dialog and whiptail use.
  return {{"pelvar", pelvar, {}, dir, {}},
          {"pelvar-16", pelvar, {}, dir16, {"PELVAR_COLORS=ansi"}},
          {"pelvar-sync", pelvar, {}, dir_sync, {"TERM=foot-256color"}},
          dialog,
          whiptail};
}

// Where the programs are in Programs(), and the floors after them.
constexpr std::size_t kPelvar = 0;
constexpr std::size_t kPelvar16 = 1;
constexpr std::size_t kPelvarSync = 2;
constexpr std::size_t kDialog = 3;
constexpr std::size_t kWhiptail = 4;
constexpr std::size_t kFloor = 5;
constexpr std::size_t kFloor16 = 6;


std::unique_ptr<bench::PtyProcess> Spawn(const Program& p) {
  std::vector<std::string> env{"LANG=C.UTF-8"};
  env.insert(env.end(), p.env.begin(), p.env.end());
  return std::make_unique<bench::PtyProcess>(p.path, p.args, p.cwd, env);
}

// The most frequent of several outputs of one step; the shortest among equals.
std::string MostFrequent(const std::vector<std::string>& outputs) {
  std::map<std::string, int> count;
  for (const std::string& o : outputs) ++count[o];
  const std::string* best = &outputs.front();
  for (const std::string& o : outputs) {
    if (count[o] > count[*best] || (count[o] == count[*best] && o.size() < best->size())) best = &o;
  }
  return *best;
}

// Whether the program has asked for application cursor keys (DECCKM), so that a
// terminal would send its arrows as SS3 sequences.
bool AppCursorKeys(const std::string& output) {
  const auto on = output.rfind("\x1b[?1h");
  const auto off = output.rfind("\x1b[?1l");
  return on != std::string::npos && (off == std::string::npos || off < on);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double P99(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// How the first complete screen of a program ends: its length and its last bytes.
struct FirstScreen {
  std::size_t size = 0;
  std::string tail;
  std::string bytes;
};

FirstScreen CalibrateStartUp(const Program& p) {
  std::vector<std::string> runs;
  for (int i = 0; i < 3; ++i) {
    auto proc = Spawn(p);
    runs.push_back(proc->ReadUntilQuiet(kQuiet, 5s));
  }
  FirstScreen s;
  s.bytes = MostFrequent(runs);
  s.size = s.bytes.size();
  s.tail = s.bytes.substr(s.size - std::min(s.size, kTailBytes));
  return s;
}

// Reads until the first screen is complete; false when it never is.
bool ReadFirstScreen(bench::PtyProcess& proc, const FirstScreen& s) {
  auto got = proc.ReadAtLeast(s.size, 5s);
  if (!got) return false;
  while (!got->ends_with(s.tail)) {
    auto more = proc.ReadAtLeast(1, 2s);
    if (!more) return false;
    *got += *more;
  }
  return true;
}

struct Figures {
  std::vector<double> startup_us;
  std::vector<double> key_us;
  std::vector<double> bytes_per_move;
  std::size_t discarded = 0;
  long peak_kib = 0;
  double cpu_us_per_move = 0;
};

// A program under the move test: its process, the key form it asked for, what it
// showed first and what each move of the pattern writes.
struct Mover {
  std::string name;
  std::unique_ptr<bench::PtyProcess> proc;
  std::string down, up;
  std::string shown;
  std::vector<std::string> expected;
  Figures* figures = nullptr;
  std::size_t moves_sent = 0;
};

Mover StartMover(const Program& p, Figures& figures) {
  Mover m;
  m.name = p.name;
  m.proc = Spawn(p);
  m.shown = m.proc->ReadUntilQuiet(kQuiet, 5s);
  const bool ss3 = AppCursorKeys(m.shown);
  m.down = ss3 ? "\x1bOB" : "\x1b[B";
  m.up = ss3 ? "\x1bOA" : "\x1b[A";
  m.figures = &figures;
  return m;
}

// The screens a mover showed: first, then after each move of the pattern.
std::vector<bench::VtScreen> Screens(const Mover& m) {
  std::vector<bench::VtScreen> screens(1);
  screens[0].Feed(m.shown);
  for (const std::string& e : m.expected) {
    screens.push_back(screens.back());
    screens.back().Feed(e);
  }
  return screens;
}

// Down to the last item and back: a pattern every program can make, none wraps.
std::vector<bool> MovePattern(std::size_t items) {
  std::vector<bool> downs(items - 1, true);
  downs.insert(downs.end(), items - 1, false);
  return downs;
}

void Calibrate(Mover& m, const std::vector<bool>& pattern) {
  std::vector<std::vector<std::string>> runs(pattern.size());
  for (int cycle = 0; cycle < 3; ++cycle) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      m.proc->Send(pattern[i] ? m.down : m.up);
      runs[i].push_back(m.proc->ReadUntilQuiet(kQuiet, 2s));
    }
  }
  for (const auto& r : runs) m.expected.push_back(MostFrequent(r));
}

// One timed move; the sample counts only when the program wrote exactly what the
// move writes.
void TimedMove(Mover& m, bool down, std::size_t step) {
  if (m.proc->Readable()) m.proc->ReadUntilQuiet(kSettle, 1s);
  ++m.moves_sent;
  const std::string& want = m.expected[step];
  const auto t0 = Clock::now();
  m.proc->Send(down ? m.down : m.up);
  const auto got = m.proc->ReadAtLeast(want.size(), 2s);
  const auto t1 = Clock::now();
  if (got && *got == want) {
    m.figures->key_us.push_back(Micros(t1 - t0));
  } else {
    ++m.figures->discarded;
    m.proc->ReadUntilQuiet(kSettle, 1s);
  }
}

std::string Ratio(double value, double best) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", best > 0 ? value / best : 0.0);
  return buf;
}

// Bytes with ESC as \E and other controls in hex, for reading.
std::string Escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x1b) {
      out += "\\E";
    } else if (b < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

// Usage: bench_peers [PELVAR]: another build of pelvar to measure, such as an older one.
int main(int argc, char** argv) {
  const std::string pelvar = argc > 1 ? argv[1] : PELVAR_BINARY;
  struct stat st {};
  for (const char* peer : {"/usr/bin/dialog", "/usr/bin/whiptail"}) {
    if (stat(peer, &st) != 0) {
      std::fprintf(stderr, "bench_peers: %s is missing (scripts/deps bench installs it)\n", peer);
      return 1;
    }
  }
  std::printf("bench_peers: load average before %s\n", LoadAverage().c_str());
  bench::TempDir dir, dir16, dir_sync;
  for (const bench::TempDir* d : {&dir, &dir16, &dir_sync}) bench::WriteClassDatabase(d->path(), 10);
  const std::vector<Program> programs = Programs(dir.path(), dir16.path(), dir_sync.path(), pelvar);
  std::vector<Figures> figures(programs.size() + 2);  // and the two floors

  // Start-up, interleaved program by program.
  std::vector<FirstScreen> first;
  for (const Program& p : programs) first.push_back(CalibrateStartUp(p));
  for (int round = 0; round < kStartUps; ++round) {
    for (std::size_t i = 0; i < programs.size(); ++i) {
      const auto t0 = Clock::now();
      auto proc = Spawn(programs[i]);
      if (!ReadFirstScreen(*proc, first[i])) {
        std::fprintf(stderr, "bench_peers: %s showed no complete first screen\n", programs[i].name.c_str());
        return 1;
      }
      figures[i].startup_us.push_back(Micros(Clock::now() - t0));
    }
  }

  // Moves, interleaved with a raw cat that gives the pseudo-terminal's own round trip.
  const Program cat{"cat", "/bin/sh", {"-c", "stty raw -echo && exec cat"}, dir.path(), {}};
  Figures floor;
  std::vector<Mover> movers;
  for (std::size_t i = 0; i < programs.size(); ++i) movers.push_back(StartMover(programs[i], figures[i]));
  const std::vector<bool> pattern = MovePattern(MainMenuItems().size());
  const auto calibrate = [&](Mover& m) {
    Calibrate(m, pattern);
    for (const std::string& e : m.expected) {
      if (e.empty()) {
        std::fprintf(stderr, "bench_peers: %s wrote nothing for a move (has it ended?)\n", m.name.c_str());
        return false;
      }
    }
    return true;
  };
  for (Mover& m : movers) {
    if (!calibrate(m)) return 1;
  }
  // The floors, each given pelvar's screens in its colours: the first one, then one for
  // each item highlighted, the clock's row as it was first.
  bench::TempDir floor_dir;
  for (const std::size_t source : {kPelvar, kPelvar16}) {
    std::vector<bench::VtScreen> screens = Screens(movers[source]);
    screens.resize(pattern.size() / 2 + 1);
    for (bench::VtScreen& s : screens) {
      for (int col = ui::kClockColumn; col <= bench::VtScreen::kColumns; ++col) {
        s.At(ui::kClockRow, col) = screens[0].At(ui::kClockRow, col);
      }
    }
    const std::string file = floor_dir.path() + "/" + programs[source].name;
    std::ofstream(file, std::ios::binary) << bench::EncodeFrames(screens);
    const Program floor_program{source == kPelvar ? "floor" : "floor-16", FLOOR_BINARY, {file}, floor_dir.path(), {}};
    movers.push_back(StartMover(floor_program, figures[movers.size()]));
    if (!calibrate(movers.back())) return 1;
    // The floor shows what pelvar shows, after every move.
    const std::vector<bench::VtScreen> want = Screens(movers[source]);
    const std::vector<bench::VtScreen> got = Screens(movers.back());
    for (std::size_t step = 0; step < want.size(); ++step) {
      const auto at = got[step].FirstDifference(want[step], ui::kClockRow, ui::kClockColumn);
      if (at[0] != 0) {
        std::fprintf(stderr, "bench_peers: %s differs from %s after step %zu at row %d, column %d\n",
                     movers.back().name.c_str(), programs[source].name.c_str(), step, at[0], at[1]);
        return 1;
      }
    }
  }
  movers.push_back(StartMover(cat, floor));
  if (!calibrate(movers.back())) return 1;
  std::vector<std::chrono::microseconds> cpu_before;
  for (const Mover& m : movers) cpu_before.push_back(m.proc->CpuTime());
  for (int cycle = 0; cycle < kMaxCycles; ++cycle) {
    bool enough = true;
    for (const Mover& m : movers) enough = enough && m.figures->key_us.size() >= kMinMoves;
    if (enough) break;
    for (std::size_t step = 0; step < pattern.size(); ++step) {
      for (Mover& m : movers) TimedMove(m, pattern[step], step);
    }
  }
  for (std::size_t i = 0; i + 1 < movers.size(); ++i) {
    Figures& f = *movers[i].figures;
    for (const std::string& e : movers[i].expected) f.bytes_per_move.push_back(static_cast<double>(e.size()));
    f.peak_kib = movers[i].proc->PeakRssKiB();
    f.cpu_us_per_move = static_cast<double>((movers[i].proc->CpuTime() - cpu_before[i]).count()) /
                        static_cast<double>(std::max<std::size_t>(1, movers[i].moves_sent));
  }

  const double floor_us = Median(floor.key_us);
  struct Row {
    const char* label;
    std::vector<double> values;
  };
  std::vector<Row> rows{{"key to end of output, median above cat (us)", {}},
                        {"key to end of output, p99 above cat (us)", {}},
                        {"CPU per move (us)", {}},
                        {"peak memory, VmHWM (KiB)", {}},
                        {"start-up to first complete screen, median (us)", {}},
                        {"bytes per highlight move, median", {}},
                        {"bytes per highlight move, mean", {}}};
  for (const Figures& f : figures) {
    double sum = 0;
    for (double b : f.bytes_per_move) sum += b;
    rows[0].values.push_back(Median(f.key_us) - floor_us);
    rows[1].values.push_back(P99(f.key_us) - floor_us);
    rows[2].values.push_back(f.cpu_us_per_move);
    rows[3].values.push_back(static_cast<double>(f.peak_kib));
    rows[4].values.push_back(Median(f.startup_us));
    rows[5].values.push_back(Median(f.bytes_per_move));
    rows[6].values.push_back(f.bytes_per_move.empty() ? 0 : sum / static_cast<double>(f.bytes_per_move.size()));
  }
  std::printf("80x25 pseudo-terminals; %zu moves a program (down to the last item and back), "
              "%d start-ups; raw cat floor %.1f us median\n",
              figures[0].key_us.size(), kStartUps, floor_us);
  std::printf("%-48s", "figure (ratio to the best peer)");
  for (const Program& p : programs) std::printf(" %18s", p.name.c_str());
  std::printf(" %18s %18s\n", "floor", "floor-16");
  for (const Row& r : rows) {
    const double best = std::min(r.values[kDialog], r.values[kWhiptail]);
    std::printf("%-48s", r.label);
    for (double v : r.values) std::printf(" %11.1f (%s)", v, Ratio(v, best).c_str());
    std::printf("\n");
  }
  for (const std::size_t i : {kPelvar, kFloor, kPelvar16, kFloor16}) {
    std::printf("bytes of each move, %-11s", movers[i].name.c_str());
    for (const double b : figures[i].bytes_per_move) std::printf(" %3.0f", b);
    std::printf("\n");
  }
  // With BENCH_PEERS_SHOW set: the bytes of every move where pelvar writes more than
  // the floor, pelvar's first.
  if (std::getenv("BENCH_PEERS_SHOW") != nullptr) {
    for (const auto& [ours, theirs] : {std::pair{kPelvar, kFloor}, std::pair{kPelvar16, kFloor16}}) {
      for (std::size_t step = 0; step < movers[ours].expected.size(); ++step) {
        if (movers[ours].expected[step].size() <= movers[theirs].expected[step].size()) continue;
        std::printf("step %zu\n  %s\n  %s\n", step, Escaped(movers[ours].expected[step]).c_str(),
                    Escaped(movers[theirs].expected[step]).c_str());
      }
    }
  }
  std::printf("samples kept / left out:");
  for (std::size_t i = 0; i + 1 < movers.size(); ++i) {
    std::printf(" %s %zu/%zu", movers[i].name.c_str(), movers[i].figures->key_us.size(), movers[i].figures->discarded);
  }
  std::printf("; cat %zu/%zu\n", floor.key_us.size(), floor.discarded);
  const auto best_of = [&](const Row& r) { return std::min(r.values[kDialog], r.values[kWhiptail]); };
  const auto goal = [](const char* what, double ratio, double limit, bool strict) {
    const bool met = strict ? ratio < limit : ratio <= limit;
    std::printf("goal: %-52s %.2f  %s\n", what, ratio, met ? "met" : "NOT MET");
  };
  goal("key latency above floor at most the faster peer's", rows[0].values[0] / best_of(rows[0]), 1.0, false);
  goal("peak memory below the smaller peer's", rows[3].values[0] / best_of(rows[3]), 1.0, true);
  goal("start-up at most 0.8 of the faster peer's", rows[4].values[0] / best_of(rows[4]), 0.8, false);
  goal("bytes per highlight move at most 0.8 of dialog's", rows[5].values[0] / rows[5].values[kDialog], 0.8, false);
  goal("the same in the sixteen colours (pelvar-16)", rows[5].values[1] / rows[5].values[kDialog], 0.8, false);
  const auto ratio = [&](const Row& r, std::size_t a, std::size_t b) { return r.values[a] / r.values[b]; };
  goal("bytes per move (mean) at most the floor's", ratio(rows[6], kPelvar, kFloor), 1.0, false);
  goal("the same in the sixteen colours", ratio(rows[6], kPelvar16, kFloor16), 1.0, false);
  goal("with sync, at most the floor's plus the bracket (16)",
       (rows[6].values[kPelvarSync] - 16) / rows[6].values[kFloor], 1.0, false);
  goal("key latency at most 40 us above the floor's (ratio to 40)",
       (rows[0].values[kPelvar] - rows[0].values[kFloor]) / 40, 1.0, false);
  goal("CPU per move at most 1.5 times the floor's", ratio(rows[2], kPelvar, kFloor), 1.5, false);
  goal("peak memory at most 1.25 MiB (ratio to 1280 KiB)", rows[3].values[kPelvar] / 1280, 1.0, false);
  std::printf("bench_peers: load average after %s\n", LoadAverage().c_str());
  return 0;
}
