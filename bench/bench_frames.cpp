// Bytes per frame: our renderer beside ncurses drawing the same frames, for the main
// menu's highlight move, a listing page and the help window's pop-up; each the median
// over many frames of its kind, drawn one after another as the program shows them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/pty_harness.h"
#include "classdb/classdb.h"
#include "console/headless.h"
#include "console/renderer.h"
#include "text/text.h"

namespace {

using namespace std::chrono_literals;
using console::Screen;

// The frames pelvar presents for a key script, from the headless back end.
std::vector<Screen> FramesFor(console::KeyScript script, int classes = 10) {
  bench::TempDir dir;
  bench::WriteClassDatabase(dir.path(), classes);
  console::HeadlessBackend backend(std::move(script));
  backend.RecordFrames(true);
  try {
    app::RunPelvar(backend, dir.path());
  } catch (const console::ScriptExhausted&) {
    // The script ends the run where the frames of interest have been shown.
  }
  // Frames are presented at every wait; keep only those that changed something.
  std::vector<Screen> changed;
  for (const Screen& s : backend.Frames()) {
    if (changed.empty() || !(s == changed.back())) changed.push_back(s);
  }
  return changed;
}

// Bytes of each frame after the first, drawn in turn by one renderer;
// erases_with_background false as on GNU screen without bce, where every blank in one
// of our colours is written.
std::vector<std::size_t> OurBytes(const std::vector<Screen>& frames, bool erases_with_background = true) {
  console::Renderer r(console::ColourMode::Ansi16, erases_with_background);
  console::CursorState hidden;
  hidden.start_line = 0x20;
  std::vector<std::size_t> bytes;
  for (const Screen& s : frames) bytes.push_back(r.Frame(s, hidden).size());
  bytes.erase(bytes.begin());
  return bytes;
}

std::vector<std::size_t> NcursesBytes(const std::vector<Screen>& frames) {
  bench::TempDir dir;
  const std::string file = dir.path() + "/frames";
  {
    std::ofstream out(file, std::ios::binary);
    for (const Screen& s : frames) {
      for (int row = 1; row <= console::kRows; ++row) {
        for (int col = 1; col <= console::kColumns; ++col) {
          out.put(static_cast<char>(s.At(row, col).ch));
          out.put(static_cast<char>(s.At(row, col).attr));
        }
      }
    }
  }
  bench::PtyProcess peer(NCURSES_PEER, {file}, dir.path(), {"LANG=C.UTF-8"});
  peer.ReadUntilQuiet(150ms, 5s);  // set-up and the first frame
  std::vector<std::size_t> bytes;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    peer.Send("x");
    bytes.push_back(peer.ReadUntilQuiet(150ms, 5s).size());
  }
  return bytes;
}

// The plain cost of a frame: each changed cell's glyph, one cursor move per run of
// changed cells, one colour change per change of attribute along the runs. Erasing
// runs of blanks lets a renderer go below it.
std::size_t ChangedCellBytes(const Screen& from, const Screen& to) {
  std::size_t total = 0;
  int last_attr = -1;
  for (int row = 1; row <= console::kRows; ++row) {
    bool in_run = false;
    for (int col = 1; col <= console::kColumns; ++col) {
      const console::Cell& c = to.At(row, col);
      if (c == from.At(row, col)) {
        in_run = false;
        continue;
      }
      if (!in_run) total += std::string("\x1b[") .size() + std::to_string(row).size() + 1 + std::to_string(col).size() + 1;
      in_run = true;
      if (c.attr != last_attr) {
        total += 8;  // ESC [ 3x ; 4x m
        last_attr = c.attr;
      }
      total += text::Cp437ToUtf8(c.ch).size();
    }
  }
  return total;
}

// The median of the frames at the given indexes (1 = the second frame).
double MedianOf(const std::vector<std::size_t>& bytes, const std::vector<std::size_t>& which) {
  std::vector<std::size_t> v;
  for (std::size_t i : which) v.push_back(bytes.at(i - 1));
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[v.size() / 2]);
}

// Reports the frames at `which` (indexes into frames, each drawn after the one before).
void Report(benchmark::State& state, const std::vector<Screen>& frames, const std::vector<std::size_t>& which) {
  std::vector<std::size_t> ours;
  for (auto _ : state) ours = OurBytes(frames);
  std::vector<std::size_t> plain;
  for (std::size_t i = 1; i < frames.size(); ++i) plain.push_back(ChangedCellBytes(frames[i - 1], frames[i]));
  state.counters["frames"] = static_cast<double>(which.size());
  state.counters["pelvar_bytes"] = MedianOf(ours, which);
  state.counters["pelvar_bytes_no_bce"] = MedianOf(OurBytes(frames, false), which);
  state.counters["ncurses_bytes"] = MedianOf(NcursesBytes(frames), which);
  state.counters["changed_cells_bytes"] = MedianOf(plain, which);
  state.SetLabel("medians; goal: pelvar_bytes never above ncurses_bytes");
}

std::vector<std::size_t> Range(std::size_t first, std::size_t last, std::size_t step = 1) {
  std::vector<std::size_t> v;
  for (std::size_t i = first; i <= last; i += step) v.push_back(i);
  return v;
}

// Down to the last item and back, twice.
void BM_HighlightMove(benchmark::State& state) {
  console::KeyScript script;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 7; ++i) script.Add(console::keys::kDown);
    for (int i = 0; i < 7; ++i) script.Add(console::keys::kUp);
  }
  const auto frames = FramesFor(std::move(script));
  if (frames.size() != 29) return state.SkipWithError("frames missing");
  Report(state, frames, Range(1, 28));
}
BENCHMARK(BM_HighlightMove)->Iterations(1);

// Every page of a listing of 60 classes, the first drawn over the main screen.
void BM_ListingPage(benchmark::State& state) {
  const auto frames = FramesFor({"V", " ", " ", " ", " ", " "}, 60);
  if (frames.size() < 7) return state.SkipWithError("frames missing");
  Report(state, frames, Range(1, 6));
}
BENCHMARK(BM_ListingPage)->Iterations(1);

// The help window popped up over the main menu and closed again, eight times.
void BM_HelpPopUp(benchmark::State& state) {
  console::KeyScript script;
  for (int i = 0; i < 8; ++i) script.Add(console::keys::kF1).Add(console::keys::kEsc);
  const auto frames = FramesFor(std::move(script));
  if (frames.size() != 17) return state.SkipWithError("frames missing");
  Report(state, frames, Range(1, 15, 2));
}
BENCHMARK(BM_HelpPopUp)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
