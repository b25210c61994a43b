// pelvar beside the menu programs every Debian user has met, dialog (ncurses) and
// whiptail (newt), each showing pelvar's eight main-menu items in an 80x25
// pseudo-terminal of the same harness: key latency above a raw `cat` floor, peak
// memory, start-up to the first complete screen, and bytes per highlight move.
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
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/pty_harness.h"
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
std::vector<Program> Programs(const std::string& dir, const std::string& dir16, const std::string& pelvar) {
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
          dialog,
          whiptail};
}

// Where the peers are in Programs().
constexpr std::size_t kDialog = 2;
constexpr std::size_t kWhiptail = 3;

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
};

// A program under the move test: its process, the key form it asked for, and what
// each move of the pattern writes.
struct Mover {
  std::unique_ptr<bench::PtyProcess> proc;
  std::string down, up;
  std::vector<std::string> expected;
  Figures* figures = nullptr;
};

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
  bench::TempDir dir, dir16;
  for (const bench::TempDir* d : {&dir, &dir16}) bench::WriteClassDatabase(d->path(), 10);
  const std::vector<Program> programs = Programs(dir.path(), dir16.path(), pelvar);
  std::vector<Figures> figures(programs.size());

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
  for (std::size_t i = 0; i <= programs.size(); ++i) {
    const Program& p = i < programs.size() ? programs[i] : cat;
    Mover m;
    m.proc = Spawn(p);
    const std::string shown = m.proc->ReadUntilQuiet(kQuiet, 5s);
    const bool ss3 = AppCursorKeys(shown);
    m.down = ss3 ? "\x1bOB" : "\x1b[B";
    m.up = ss3 ? "\x1bOA" : "\x1b[A";
    m.figures = i < programs.size() ? &figures[i] : &floor;
    movers.push_back(std::move(m));
  }
  const std::vector<bool> pattern = MovePattern(MainMenuItems().size());
  for (std::size_t i = 0; i < movers.size(); ++i) {
    Calibrate(movers[i], pattern);
    for (const std::string& e : movers[i].expected) {
      if (e.empty()) {
        const std::string& name = i < programs.size() ? programs[i].name : cat.name;
        std::fprintf(stderr, "bench_peers: %s wrote nothing for a move (has it ended?)\n", name.c_str());
        return 1;
      }
    }
  }
  for (int cycle = 0; cycle < kMaxCycles; ++cycle) {
    bool enough = true;
    for (const Mover& m : movers) enough = enough && m.figures->key_us.size() >= kMinMoves;
    if (enough) break;
    for (std::size_t step = 0; step < pattern.size(); ++step) {
      for (Mover& m : movers) TimedMove(m, pattern[step], step);
    }
  }
  for (std::size_t i = 0; i < programs.size(); ++i) {
    for (const std::string& e : movers[i].expected) figures[i].bytes_per_move.push_back(static_cast<double>(e.size()));
    figures[i].peak_kib = movers[i].proc->PeakRssKiB();
  }

  const double floor_us = Median(floor.key_us);
  struct Row {
    const char* label;
    std::vector<double> values;
  };
  std::vector<Row> rows{{"key to end of output, median above floor (us)", {}},
                        {"key to end of output, p99 above floor (us)", {}},
                        {"peak memory, VmHWM (KiB)", {}},
                        {"start-up to first complete screen, median (us)", {}},
                        {"bytes per highlight move, median", {}}};
  for (const Figures& f : figures) {
    rows[0].values.push_back(Median(f.key_us) - floor_us);
    rows[1].values.push_back(P99(f.key_us) - floor_us);
    rows[2].values.push_back(static_cast<double>(f.peak_kib));
    rows[3].values.push_back(Median(f.startup_us));
    rows[4].values.push_back(Median(f.bytes_per_move));
  }
  std::printf("80x25 pseudo-terminals; %zu moves a program (down to the last item and back), "
              "%d start-ups; raw cat floor %.1f us median\n",
              figures[0].key_us.size(), kStartUps, floor_us);
  std::printf("%-48s", "figure (ratio to the best peer)");
  for (const Program& p : programs) std::printf(" %18s", p.name.c_str());
  std::printf("\n");
  for (const Row& r : rows) {
    const double best = std::min(r.values[kDialog], r.values[kWhiptail]);
    std::printf("%-48s", r.label);
    for (double v : r.values) std::printf(" %11.1f (%s)", v, Ratio(v, best).c_str());
    std::printf("\n");
  }
  std::printf("samples kept / left out:");
  for (std::size_t i = 0; i < programs.size(); ++i) {
    std::printf(" %s %zu/%zu", programs[i].name.c_str(), figures[i].key_us.size(), figures[i].discarded);
  }
  std::printf("; cat %zu/%zu\n", floor.key_us.size(), floor.discarded);
  const auto best_of = [&](const Row& r) { return std::min(r.values[kDialog], r.values[kWhiptail]); };
  const auto goal = [](const char* what, double ratio, double limit, bool strict) {
    const bool met = strict ? ratio < limit : ratio <= limit;
    std::printf("goal: %-52s %.2f  %s\n", what, ratio, met ? "met" : "NOT MET");
  };
  goal("key latency above floor at most the faster peer's", rows[0].values[0] / best_of(rows[0]), 1.0, false);
  goal("peak memory below the smaller peer's", rows[2].values[0] / best_of(rows[2]), 1.0, true);
  goal("start-up at most 0.8 of the faster peer's", rows[3].values[0] / best_of(rows[3]), 0.8, false);
  goal("bytes per highlight move at most 0.8 of dialog's", rows[4].values[0] / rows[4].values[kDialog], 0.8, false);
  goal("the same in the sixteen colours (pelvar-16)", rows[4].values[1] / rows[4].values[kDialog], 0.8, false);
  std::printf("bench_peers: load average after %s\n", LoadAverage().c_str());
  return 0;
}
