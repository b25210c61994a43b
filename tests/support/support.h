// Helpers shared by the tests of every folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh temporary directory (under $TMPDIR, else /tmp), removed with everything in
// it when the object goes.
class ScenarioDir {
 public:
  ScenarioDir();
  ~ScenarioDir();
  ScenarioDir(const ScenarioDir&) = delete;
  ScenarioDir& operator=(const ScenarioDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of a file inside the directory.
  std::filesystem::path File(std::string_view name) const { return path_ / name; }

  // Creates or replaces the file; throws std::runtime_error when it cannot.
  void WriteFile(std::string_view name, std::span<const std::uint8_t> bytes) const;
  void WriteFile(std::string_view name, std::string_view bytes) const;
  // The file's bytes, or nullopt when it cannot be read.
  std::optional<std::vector<std::uint8_t>> ReadFile(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// What the system built for offers the tests; each platform's support file says.
// Makes a FIFO; false where file systems have none (Windows).
bool MakeFifo(const std::filesystem::path& path);
// Makes a symbolic link of the kind the programs follow; false where they take a link
// for what it is (Windows).
bool MakeSymlink(const std::filesystem::path& target, const std::filesystem::path& link);
// Files keep POSIX permission bits (Windows keeps a read-only attribute only).
bool HasPermissionBits();
// The programs can be run through a POSIX shell (sh, quotes, redirections), and the
// exit status of std::system or pclose is read with ExitStatus; not under wine.
bool HasPosixShell();
int ExitStatus(int raw);

// A child process under another command name (what /proc/PID/comm shows) that runs
// setup, tells the parent whether it worked, and then waits until it is killed. The
// destructor kills it with SIGKILL, as a crash would end it.
class ChildProcess {
 public:
  ChildProcess(const std::string& name, std::function<bool()> setup);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }
  // setup gave true.
  bool Ready() const { return ready_; }
  // SIGKILL and reap; nothing when it is gone already.
  void Kill();

 private:
  int pid_ = -1;
  bool ready_ = false;
};

}  // namespace testsupport
