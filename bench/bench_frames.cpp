// Bytes per frame: our renderer beside ncurses drawing the same frames, for the main
// menu's highlight move, a listing page and the help window's pop-up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/pty_harness.h"
#include "classdb/classdb.h"
#include "console/backends.h"
#include "console/renderer.h"

namespace {

using namespace std::chrono_literals;
using console::Screen;

// The frames pelvar presents for a key script, from the headless back end.
std::vector<Screen> FramesFor(console::KeyScript script) {
  bench::TempDir dir;
  bench::WriteClassDatabase(dir.path(), 10);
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

std::size_t OurBytes(const Screen& from, const Screen& to) {
  console::Renderer r(console::ColourMode::Ansi16);
  console::CursorState hidden;
  hidden.start_line = 0x20;
  r.Frame(from, hidden);
  return r.Frame(to, hidden).size();
}

std::size_t NcursesBytes(const Screen& from, const Screen& to) {
  bench::TempDir dir;
  const std::string file = dir.path() + "/frames";
  {
    std::ofstream out(file, std::ios::binary);
    for (const Screen* s : {&from, &to}) {
      for (int row = 1; row <= console::kRows; ++row) {
        for (int col = 1; col <= console::kColumns; ++col) {
          out.put(static_cast<char>(s->At(row, col).ch));
          out.put(static_cast<char>(s->At(row, col).attr));
        }
      }
    }
  }
  bench::PtyProcess peer(NCURSES_PEER, {file}, dir.path(), {"LANG=C.UTF-8"});
  peer.ReadFor(300ms);  // set-up and the first frame
  const auto before = peer.BytesRead();
  peer.Send("x");
  peer.ReadFor(300ms);
  return peer.BytesRead() - before;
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
      total += console::Cp437ToUtf8(c.ch).size();
    }
  }
  return total;
}

void Report(benchmark::State& state, const Screen& from, const Screen& to) {
  std::size_t ours = 0;
  for (auto _ : state) ours = OurBytes(from, to);
  state.counters["pelvar_bytes"] = static_cast<double>(ours);
  state.counters["ncurses_bytes"] = static_cast<double>(NcursesBytes(from, to));
  state.counters["changed_cells_bytes"] = static_cast<double>(ChangedCellBytes(from, to));
  state.SetLabel("goal: pelvar_bytes never above ncurses_bytes");
}

void BM_HighlightMove(benchmark::State& state) {
  const auto frames = FramesFor({console::keys::kDown});
  if (frames.size() < 2) return state.SkipWithError("frames missing");
  Report(state, frames[0], frames[1]);
}
BENCHMARK(BM_HighlightMove)->Iterations(1);

void BM_ListingPage(benchmark::State& state) {
  const auto frames = FramesFor({"V"});
  if (frames.size() < 2) return state.SkipWithError("frames missing");
  Report(state, frames[0], frames[1]);
}
BENCHMARK(BM_ListingPage)->Iterations(1);

void BM_HelpPopUp(benchmark::State& state) {
  const auto frames = FramesFor({console::keys::kF1});
  if (frames.size() < 2) return state.SkipWithError("frames missing");
  Report(state, frames[0], frames[1]);
}
BENCHMARK(BM_HelpPopUp)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
