// The programs' dealings with the system on POSIX: bytes as they are, UTF-8 already.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/program.h"

namespace dos {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::optional<std::string> ChangeDirectory(const std::string& path) {
  if (::chdir(path.c_str()) == 0) return std::nullopt;
  return std::string(std::strerror(errno));
}

bool IsTerminal(StandardStream stream) {
  const int fd = stream == StandardStream::Input ? STDIN_FILENO : stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
  return isatty(fd) != 0;
}

StandardStreams::StandardStreams() = default;
StandardStreams::~StandardStreams() = default;

}  // namespace dos
