// Test helpers: scratch directories, child processes and scenario runs.
#include "support/support.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace testsupport {

ScenarioDir::ScenarioDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  pattern += "/pelvar-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    throw std::runtime_error("ScenarioDir: cannot create " + pattern + ": " + std::strerror(errno));
  }
  path_ = buf.data();
}

ScenarioDir::~ScenarioDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void ScenarioDir::WriteFile(std::string_view name, std::span<const std::uint8_t> bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("ScenarioDir: cannot write " + File(name).string());
}

void ScenarioDir::WriteFile(std::string_view name, std::string_view bytes) const {
  WriteFile(name, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                bytes.size()));
}

std::optional<std::vector<std::uint8_t>> ScenarioDir::ReadFile(std::string_view name) const {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(File(name), ec)) return std::nullopt;
  std::ifstream in(File(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool ScenarioDir::Exists(std::string_view name) const {
  std::error_code ec;
  return std::filesystem::exists(File(name), ec);
}

ChildProcess::ChildProcess(const std::string& name, std::function<bool()> setup) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(fds[0]);
    ::prctl(PR_SET_NAME, name.c_str());
    const char answer = setup() ? 'y' : 'n';
    (void)!::write(fds[1], &answer, 1);
    for (;;) ::pause();
  }
  ::close(fds[1]);
  char answer = 'n';
  if (pid_ > 0 && ::read(fds[0], &answer, 1) == 1) ready_ = answer == 'y';
  ::close(fds[0]);
}

ChildProcess::~ChildProcess() { Kill(); }

void ChildProcess::Kill() {
  if (pid_ > 0 && ::kill(pid_, SIGKILL) == 0) ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace testsupport
