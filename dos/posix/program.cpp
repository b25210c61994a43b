// The programs' dealings with the system on POSIX: bytes as they are, UTF-8 already.
#include <sys/ioctl.h>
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

namespace {

int Descriptor(StandardStream stream) {
  return stream == StandardStream::Input ? STDIN_FILENO : stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

bool IsTerminal(StandardStream stream) { return isatty(Descriptor(stream)) != 0; }

std::optional<int> TerminalColumns(StandardStream stream) {
  struct winsize size {};
  if (!IsTerminal(stream) || ::ioctl(Descriptor(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

StandardStreams::StandardStreams() = default;
StandardStreams::~StandardStreams() = default;

}  // namespace dos
