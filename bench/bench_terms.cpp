// The term-by-term report of a list whose classes are all of one term, and of one
// whose every class is a term of its own: the time should grow with the classes alone.
#include <benchmark/benchmark.h>

#include <string>

#include "classdb/classdb.h"
#include "gpa/gpa.h"

namespace {

classdb::ClassList ListOf(int classes, bool term_each) {
  classdb::ClassList list;
  for (int i = 0; i < classes; ++i) {
    classdb::ClassRecord r;
    r.Semester = term_each ? "T" + std::to_string(i) : std::string("Fall 1989");
    r.CourseNumber = numbers::Real48::Of(100 + i);
    r.Credits = 3;
    r.Grade = i % 2 == 0 ? "A" : "B-";
    list.LinkClass(r);
  }
  return list;
}

void BM_TermReport(benchmark::State& state) {
  const classdb::ClassList list = ListOf(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(gpa::ComputeTermReport(list));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TermReport)->ArgsProduct({{1000, 10000, 30000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
