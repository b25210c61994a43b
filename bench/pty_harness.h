// A program run in a pseudo-terminal, for measuring what it writes and what it costs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classdb/classdb.h"

namespace bench {

class PtyProcess {
 public:
  PtyProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
             const std::vector<std::string>& env = {}, int cols = 80, int rows = 25);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Waits for the program to end: its waitpid status.
  int Wait();
  // Closes the terminal's master side, as a closed terminal window does: the program
  // gets SIGHUP and its terminal reads and writes fail.
  void Hangup();
  void Send(std::string_view bytes);
  // Reads until `marker` has appeared in the bytes read by this call; nullopt on timeout.
  std::optional<std::string> ReadUntil(std::string_view marker, std::chrono::milliseconds timeout);
  // Reads until at least `count` bytes have come in this call; nullopt on timeout.
  std::optional<std::string> ReadAtLeast(std::size_t count, std::chrono::milliseconds timeout);
  // Everything written within the duration.
  std::string ReadFor(std::chrono::milliseconds duration);
  // Everything written until nothing more came for `quiet` (or `limit` passed).
  std::string ReadUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);
  // True when output is waiting to be read.
  bool Readable() const;
  // User plus system CPU time of the process so far.
  std::chrono::microseconds CpuTime() const;
  // Peak resident memory (VmHWM) in KiB.
  long PeakRssKiB() const;
  std::uint64_t BytesRead() const { return bytes_read_; }

 private:
  // One poll and one read, at most `timeout_ms`; false on timeout or end of output.
  bool ReadSome(std::string& into, int timeout_ms);

  int master_ = -1;
  pid_t pid_ = -1;
  std::uint64_t bytes_read_ = 0;
};

// A fresh temporary directory, removed with its contents afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The i-th made-up class (1-based) of such lists.
classdb::ClassRecord MadeUpClass(int i);
// Writes a CLASS25 of `classes` made-up classes into a directory.
void WriteClassDatabase(const std::string& directory, int classes);

}  // namespace bench
