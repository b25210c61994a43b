// What the recovery journal costs per completed change, flushed to the disk the
// temporary folder is on, at 300 and 10,000 classes (goal: a few milliseconds each).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/pty_harness.h"
#include "console/headless.h"
#include "journal/journal.h"

namespace {

classdb::ClassList ListOf(int classes) {
  classdb::ClassList list;
  for (int i = 1; i <= classes; ++i) {
    const classdb::ClassRecord r = bench::MadeUpClass(i);
    if (i == 1) {
      list.ReplaceHead(r);
    } else {
      list.AppendClass(r);
    }
  }
  return list;
}

// The journal as the program keeps it: its first write reads CLASS25 again.
struct Session {
  explicit Session(int classes) : list(ListOf(classes)) {
    bench::WriteClassDatabase(dir.path(), classes);
    j.Prepare();
    j.Begin(Base());
  }
  journal::Journal::BaseLoader Base() {
    return [this] { return journal::ReadDatabaseImages(dos::SystemFileOps(), dir.path()); };
  }
  bench::TempDir dir;
  console::VirtualClock clock;
  classdb::ClassList list;
  journal::Journal j{dos::SystemFileOps(), clock, dir.path() + "/state", "/grades/CLASS25"};
};

// A field of a class in the middle of the list changed, then recorded: one entry.
void BM_ChangeOneClass(benchmark::State& state) {
  Session s(static_cast<int>(state.range(0)));
  auto middle = std::next(s.list.begin(), static_cast<long>(s.list.Size() / 2));
  middle->Credits = 1;
  s.j.Record(s.list);  // the journal's file exists from the first change on
  for (auto _ : state) {
    middle->Credits = middle->Credits == 1 ? 2 : 1;
    if (!s.j.Record(s.list)) state.SkipWithError(s.j.Error().c_str());
  }
  state.SetLabel("goal: a few ms");
}
BENCHMARK(BM_ChangeOneClass)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A class deleted from the front: every later class moves up a place, one entry still.
void BM_DeleteFirstClass(benchmark::State& state) {
  Session s(static_cast<int>(state.range(0)));
  s.list.AppendClass(s.list.Head());
  s.j.Record(s.list);
  for (auto _ : state) {
    const classdb::ClassRecord first = s.list.Head();
    s.list.Erase(s.list.begin());
    s.list.RenumberClasses();
    if (!s.j.Record(s.list)) state.SkipWithError(s.j.Error().c_str());
    state.PauseTiming();  // the list back to its size
    s.list.AppendClass(first);
    s.j.Record(s.list);
    state.ResumeTiming();
  }
  state.SetLabel("goal: a few ms");
}
BENCHMARK(BM_DeleteFirstClass)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first change of a session: the journal's file is made, with the list it starts from.
void BM_FirstChange(benchmark::State& state) {
  Session s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    s.j.Remove();
    s.j.Begin(s.Base());
    s.list.Head().Credits = s.list.Head().Credits == 1 ? 2 : 1;
    if (!s.j.Record(s.list)) state.SkipWithError(s.j.Error().c_str());
  }
  state.SetLabel("once a session");
}
BENCHMARK(BM_FirstChange)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
