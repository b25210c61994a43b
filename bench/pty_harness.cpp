// The benchmarks' pseudo-terminal: pelvar started on a pty, keys written, output timed.
#include "bench/pty_harness.h"

#include "classdb/classdb.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace bench {

// Starts the program on a new pty whose size is set before it runs, so its first size query
// already sees cols and rows. The child branch never returns into the caller: it ends in execv, or
// in _exit with 126 for a failed chdir and 127 for a failed exec, which Wait's status then
// carries. As chdir comes first, a relative program path is resolved from cwd.
PtyProcess::PtyProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                       const std::vector<std::string>& env, int cols, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid_ == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    unsetenv("NO_COLOR");
    unsetenv("COLORTERM");
    // Applied after the defaults above, so a TERM entry in env wins. putenv keeps the pointer
    // instead of copying; the strings stay alive until execv replaces the process.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
}

// A child already reaped by Wait has pid_ -1 and is not signalled again.
PtyProcess::~PtyProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Drain so that the child is not blocked writing its restore sequence.
    ReadFor(std::chrono::milliseconds(50));
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
}

// Returns the raw waitpid status, to be taken apart with WIFEXITED and the like, or 0 when there
// is no child left to wait for.
int PtyProcess::Wait() {
  int status = 0;
  while (pid_ > 0 && waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

// Closing the master hangs up the child's terminal. With master_ at -1, later reads return false
// at once and the destructor does not close the descriptor twice.
void PtyProcess::Hangup() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

// A pty may accept only part of the bytes, so the rest is offered again until none is left.
void PtyProcess::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write to pty failed");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Appends the output of one read. False means timeout, end of output or an error alike; on Linux,
// reading the master fails with EIO once the child's side is closed.
bool PtyProcess::ReadSome(std::string& into, int timeout_ms) {
  if (master_ < 0) return false;
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    const int r = poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char buf[65536];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes_read_ += static_cast<std::uint64_t>(n);
    into.append(buf, static_cast<std::size_t>(n));
    return true;
  }
}

namespace {

// Whole milliseconds left until a deadline, never below 0.
int MsLeft(std::chrono::steady_clock::time_point deadline) {
  // Rounded up, so 0.4 ms left gives 1: callers take 0 as the deadline having passed.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// Searches all the text gathered so far, so a marker split between two reads is still found. The
// result can run past the marker, and those extra bytes are not kept for the next call.
std::optional<std::string> PtyProcess::ReadUntil(std::string_view marker, std::chrono::milliseconds timeout) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.find(marker) == std::string::npos) {
    const int left = MsLeft(deadline);
    if (left == 0 || !ReadSome(got, left)) return std::nullopt;
  }
  return got;
}

std::optional<std::string> PtyProcess::ReadAtLeast(std::size_t count, std::chrono::milliseconds timeout) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < count) {
    const int left = MsLeft(deadline);
    if (left == 0 || !ReadSome(got, left)) return std::nullopt;
  }
  return got;
}

// Ends before the duration is over if the child closes its side.
std::string PtyProcess::ReadFor(std::chrono::milliseconds duration) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (int left = MsLeft(deadline); left > 0 && ReadSome(got, left); left = MsLeft(deadline)) {
  }
  return got;
}

// Each wait lasts at most quiet, and a wait without output ends the loop. With quiet 50 ms and
// output at 0, 40 and 80 ms, it returns at about 130 ms, or at limit if that comes first.
std::string PtyProcess::ReadUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (int left = MsLeft(deadline); left > 0 && ReadSome(got, std::min(left, static_cast<int>(quiet.count())));
       left = MsLeft(deadline)) {
  }
  return got;
}

// Polls without waiting and consumes nothing; a hangup with no data left counts as not readable.
bool PtyProcess::Readable() const {
  pollfd p{master_, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

std::chrono::microseconds PtyProcess::CpuTime() const {
  // schedstat's first field is the time spent on a CPU in nanoseconds, far finer than
  // the clock ticks of /proc/<pid>/stat.
  std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
  long long ns = 0;
  in >> ns;
  return std::chrono::microseconds(ns / 1000);
}

// Gives -1 when there is no VmHWM line, as for a child that has exited.
long PtyProcess::PeakRssKiB() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  std::string key;
  while (in >> key) {
    if (key == "VmHWM:") {
      long kib = 0;
      in >> kib;
      return kib;
    }
    std::string restofline;
    std::getline(in, restofline);
  }
  return -1;
}

// mkdtemp replaces the X's inside templ itself, so path_ is taken only afterwards.
TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "pelvar-bench-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Depends on i alone, so every run measures the same data; class 1 gets course number 101.
classdb::ClassRecord MadeUpClass(int i) {
  classdb::ClassRecord r;
  r.SectionName = "ENG";
  r.CourseNumber = numbers::Real48::Of(100 + i);
  r.TeacherName = "Teacher " + std::to_string(i);
  r.Credits = 4;
  r.Grade = "A-";
  r.CourseName = "Composition and rhetoric " + std::to_string(i);
  r.Semester = "Spring 1990";
  r.ListIndex = static_cast<std::uint32_t>(i);
  return r;
}

void WriteClassDatabase(const std::string& directory, int classes) {
  std::ofstream out(directory + "/CLASS25", std::ios::binary);
  for (int i = 1; i <= classes; ++i) {
    const classdb::ClassRecord r = MadeUpClass(i);
    // True for each record but the last: with 3 classes, true, true, false.
    const classdb::RecordImage image = r.Encode(i < classes);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
}

}  // namespace bench
