// pelvar in a pseudo-terminal: start-up on databases of 300 and 10,000 classes, the idle main
// menu, the time from a key to the end of the screen update it causes, and a quit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/pty_harness.h"
#include "classdb/classdb.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kFrameEnd = "\x1b[?2026l";
// A terminal name that promises synchronized output, so that every frame ends in
// kFrameEnd although the pseudo-terminal answers no query (bench_peers measures the
// bytes of a terminal without it).
const std::vector<std::string> kFramedTerminal{"TERM=foot-256color"};

// Waits for the first complete main screen: its last menu item, then the end of that frame.
bool WaitMainScreen(bench::PtyProcess& p) {
  std::string seen;
  const auto deadline = Clock::now() + 5s;
  while (Clock::now() < deadline) {
    auto got = p.ReadUntil(kFrameEnd, 5s);
    if (!got) return false;
    seen += *got;
    if (seen.find("uit (Without saving") != std::string::npos) return true;
  }
  return false;
}

// pelvar started in a directory and showing its main screen; nullptr, with the benchmark
// skipped, when the screen never comes.
std::unique_ptr<bench::PtyProcess> StartAtMainScreen(benchmark::State& state, const std::string& dir) {
  auto p = std::make_unique<bench::PtyProcess>(PELVAR_BINARY, std::vector<std::string>{}, dir, kFramedTerminal);
  if (WaitMainScreen(*p)) return p;
  state.SkipWithError("no main screen");
  return nullptr;
}

void BM_StartUp(benchmark::State& state) {
  bench::TempDir dir;
  bench::WriteClassDatabase(dir.path(), static_cast<int>(state.range(0)));
  long peak = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    bench::PtyProcess p(PELVAR_BINARY, {}, dir.path(), kFramedTerminal);
    if (!WaitMainScreen(p)) {
      state.SkipWithError("no main screen");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    peak = std::max(peak, p.PeakRssKiB());
  }
  state.counters["peak_rss_KiB"] = static_cast<double>(peak);
  state.SetLabel("goal: below 20 ms, peak below 4096 KiB");
}
BENCHMARK(BM_StartUp)->Arg(300)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_IdleMainMenu(benchmark::State& state) {
  bench::TempDir dir;
  bench::WriteClassDatabase(dir.path(), 10);
  for (auto _ : state) {
    const auto started = StartAtMainScreen(state, dir.path());
    if (!started) return;
    bench::PtyProcess& p = *started;
    const auto cpu0 = p.CpuTime();
    const auto bytes0 = p.BytesRead();
    const auto t0 = Clock::now();
    p.ReadFor(10s);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = std::chrono::duration<double>(p.CpuTime() - cpu0).count();
    state.counters["cpu_percent"] = 100.0 * cpu / seconds;
    state.counters["bytes_per_s"] = static_cast<double>(p.BytesRead() - bytes0) / seconds;
  }
  state.SetLabel("goal: below 0.1 % of a core, at most 40 bytes/s");
}
BENCHMARK(BM_IdleMainMenu)->Unit(benchmark::kSecond)->Iterations(1);

void BM_KeyToScreen(benchmark::State& state) {
  bench::TempDir dir;
  bench::WriteClassDatabase(dir.path(), 10);
  const auto started = StartAtMainScreen(state, dir.path());
  if (!started) return;
  bench::PtyProcess& p = *started;
  std::vector<double> micros;
  std::vector<std::size_t> bytes;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    p.Send("\x1b[B");
    auto got = p.ReadUntil(kFrameEnd, 1s);
    const auto t1 = Clock::now();
    if (!got) {
      state.SkipWithError("no frame after the key");
      return;
    }
    // A clock tick (a digit or two) that falls into the wait is not the key's doing:
    // take the key's own frame and leave this sample out.
    if (got->size() < 40) {
      p.ReadUntil(kFrameEnd, 1s);
      state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
      continue;
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    bytes.push_back(got->size());
  }
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  std::sort(bytes.begin(), bytes.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["bytes_per_move_median"] = static_cast<double>(bytes[bytes.size() / 2]);
  state.SetLabel("goal: median below 1 ms");
}
BENCHMARK(BM_KeyToScreen)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

// Esc, then Y from the main menu a while after start-up, until the terminal is put back.
// The pty answers none of the start-up queries, as a terminal that knows none of them.
void BM_QuitWithoutAnswers(benchmark::State& state) {
  bench::TempDir dir;  // pelvar creates an empty CLASS25 there
  for (auto _ : state) {
    const auto started = StartAtMainScreen(state, dir.path());
    if (!started) return;
    bench::PtyProcess& p = *started;
    p.ReadFor(300ms);
    p.Send("\x1b");
    if (!p.ReadUntil("Confirm no Save", 2s)) {
      state.SkipWithError("no quit question");
      return;
    }
    const auto t0 = Clock::now();
    p.Send("y");
    if (!p.ReadUntil("\x1b[?1049l", 2s)) {
      state.SkipWithError("the terminal was not put back");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  state.SetLabel("goal: below 20 ms");
}
BENCHMARK(BM_QuitWithoutAnswers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
