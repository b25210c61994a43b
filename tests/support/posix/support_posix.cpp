// The test helpers that rest on POSIX calls: a temporary directory from mkdtemp, and a
// child process from fork.
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "support/support.h"

namespace testsupport {

// Creates the scenario directory, makes special files and starts a child process for the tests,
// with failures reported in different ways. The directory's constructor throws, the file helpers
// return false, and a child that could not be set up leaves Ready false. An empty TMPDIR counts as
// unset.
ScenarioDir::ScenarioDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  pattern += "/pelvar-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable copy that ends in a null character.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    throw std::runtime_error("ScenarioDir: cannot create " + pattern + ": " + std::strerror(errno));
  }
  path_ = buf.data();
}

bool MakeFifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

bool MakeSymlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  return !ec;
}

bool HasPermissionBits() { return true; }

bool HasPosixShell() { return true; }

// A process ended by a signal has no exit status and gives -1.
int ExitStatus(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

ChildProcess::ChildProcess(const std::string& name, std::function<bool()> setup) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(fds[0]);
    ::prctl(PR_SET_NAME, name.c_str());
    // The constructor blocks in read until this answer, so setup has finished before the parent
    // goes on.
    const char answer = setup() ? 'y' : 'n';
    (void)!::write(fds[1], &answer, 1);
    // The child must not return from here, or it would run on through the parent's tests.
    for (;;) ::pause();
  }
  ::close(fds[1]);
  // If the child dies before it answers, read meets the end of the pipe and the 'n' stands. That
  // needs the parent's own write end closed first.
  char answer = 'n';
  if (pid_ > 0 && ::read(fds[0], &answer, 1) == 1) ready_ = answer == 'y';
  ::close(fds[0]);
}

ChildProcess::~ChildProcess() { Kill(); }

void ChildProcess::Kill() {
  // The check also keeps -1 away from kill, which would take it as every process it may signal.
  if (pid_ > 0 && ::kill(pid_, SIGKILL) == 0) ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace testsupport
