// pelvar's commands at 100,000 classes, beside the SQLite shell on the same files in
// the same run: report and export a class at a time (goal: 2 us), import against
// `sqlite3 .import --csv` (goal: no slower, no more peak memory). Each command runs as
// its own process; its time is the wall clock from start to exit, its memory the peak
// resident size the kernel reports for it. PELVAR_BENCH_BINARY runs another pelvar.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/pty_harness.h"
#include "classdb/classdb.h"

// Builds one synthetic database and its CSV export on first use, then times child processes that
// read them. Report and Import each run a command line through RunIn, hand its measured seconds to
// the benchmark as manual time and keep the largest peak memory of their runs. The thin functions
// below them choose the command and are registered with manual time, without which the seconds
// they set would not be the reported figure.
extern char** environ;

namespace {

constexpr int kClasses = 100000;

// Also used by Files for its export, so a binary named in the environment writes the CSV that the
// import benchmarks read.
std::string Pelvar() {
  const char* other = std::getenv("PELVAR_BENCH_BINARY");
  return other != nullptr ? other : PELVAR_BINARY;
}

// Starts as a failure: status stays -1 when the process can't be spawned or is ended by a signal,
// so callers need only test for non-zero.
struct Outcome {
  double seconds = 0;
  long peak_kb = 0;
  int status = -1;
};

// Runs argv in dir with standard output to out_path (or /dev/null).
Outcome RunIn(const std::string& dir, std::vector<std::string> argv, const std::string& out_path = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The commands take their directory with -C; sqlite3 gets absolute paths.
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which is taken by value and so stays alive and
  // writable through the spawn; the list must end in a null pointer.
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  Outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return outcome;
  int raw = 0;
  struct rusage usage {};
  ::wait4(pid, &raw, 0, &usage);
  // wait4 has returned by now, so the span covers the whole life of the child; its usage is for
  // this child alone, not a maximum over earlier ones.
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.peak_kb = usage.ru_maxrss;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  posix_spawn_file_actions_destroy(&actions);
  (void)dir;
  return outcome;
}

// 100,000 classes over 40 terms: course numbers with two decimals, every grade kind.
class Files {
 public:
  Files() {
    const char* grades[] = {"A", "B+", "C", "A-", "P", "W", "F", "B"};
    std::ofstream out(dir_.path() + "/CLASS25", std::ios::binary);
    for (int i = 0; i < kClasses; ++i) {
      classdb::ClassRecord r;
      // The remainder is taken before the halving, giving years 1990 to 2009: i = 37 gives 37 / 2
      // = 18, so "Spring 2008".
      r.Semester = std::string(i % 2 == 0 ? "Fall " : "Spring ") + std::to_string(1990 + i % 40 / 2);
      r.SectionName = i % 3 == 0 ? "MAT" : "ENG";
      // Both parts start high enough to keep their width, three digits and two decimals: i = 905
      // gives "105.15".
      r.CourseNumber = numbers::Real48::Decimal(std::to_string(100 + i % 900) + "." + std::to_string(10 + i % 90));
      r.TeacherName = "Teacher " + std::to_string(i % 500);
      r.Credits = static_cast<std::uint8_t>(1 + i % 5);
      r.Grade = grades[i % 8];
      r.CourseName = "Course number " + std::to_string(i);
      // The argument is true while another record follows, and false only for i = 99,999.
      const classdb::RecordImage image = r.Encode(i + 1 < kClasses);
      out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    // Flushes the records before another process opens the file.
    out.close();
    // The CSV both importers read: what export writes.
    csv_ = dir_.path() + "/classes.csv";
    RunIn(dir_.path(), {Pelvar(), "-C", dir_.path(), "export"}, csv_);
  }
  const std::string& Dir() const { return dir_.path(); }
  const std::string& Csv() const { return csv_; }

 private:
  bench::TempDir dir_;
  std::string csv_;
};

// Built at the first call and shared by every benchmark; callers fetch it before their loop, so
// the set-up is never timed.
const Files& TheFiles() {
  static const Files files;
  return files;
}

void Report(benchmark::State& state, std::vector<std::string> args, int per) {
  const Files& files = TheFiles();
  std::vector<std::string> argv{Pelvar(), "-C", files.Dir()};
  argv.insert(argv.end(), args.begin(), args.end());
  long peak = 0;
  for (auto _ : state) {
    const Outcome o = RunIn(files.Dir(), argv);
    if (o.status != 0) state.SkipWithError("the command failed");
    state.SetIterationTime(o.seconds);
    peak = std::max(peak, o.peak_kb);
  }
  // Inverting the rate gives seconds per class: runs of 0.2 s over 100,000 classes give 0.000002,
  // that is 2 us.
  state.counters["us_per_class"] = benchmark::Counter(static_cast<double>(per), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

void Import(benchmark::State& state, bool sqlite) {
  const Files& files = TheFiles();
  long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new directory for each run, so neither importer meets the classes of the run before;
    // sqlite3 creates its table from the CSV's header row only when the table doesn't exist yet.
    bench::TempDir target;
    state.ResumeTiming();
    const Outcome o = sqlite ? RunIn(target.path(), {"sqlite3", target.path() + "/classes.db",
                                                     ".import --csv " + files.Csv() + " classes"})
                             : RunIn(target.path(), {Pelvar(), "-C", target.path(), "import", files.Csv()});
    if (o.status != 0) state.SkipWithError("the import failed");
    state.SetIterationTime(o.seconds);
    peak = std::max(peak, o.peak_kb);
  }
  state.counters["us_per_class"] = benchmark::Counter(static_cast<double>(kClasses), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
}

void BM_ReportText(benchmark::State& state) { Report(state, {"report"}, kClasses); }
void BM_ReportCsv(benchmark::State& state) { Report(state, {"report", "--format", "csv"}, kClasses); }
void BM_ReportJson(benchmark::State& state) { Report(state, {"report", "--format", "json"}, kClasses); }
void BM_ExportCsv(benchmark::State& state) { Report(state, {"export"}, kClasses); }
void BM_ExportJson(benchmark::State& state) { Report(state, {"export", "--format", "json"}, kClasses); }
void BM_ImportPelvar(benchmark::State& state) { Import(state, false); }
void BM_ImportSqlite(benchmark::State& state) { Import(state, true); }

// The iteration count is fixed, so the library doesn't repeat whole process runs to reach its
// minimum time.
BENCHMARK(BM_ReportText)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportCsv)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportJson)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportJson)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportPelvar)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSqlite)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
