// The screen program's console on a POSIX system: the terminal on standard input and
// output, as TERM and the rest of the environment describe it.
#include <unistd.h>

#include <cstdlib>

#include "console/system_console.h"
#include "console/terminal.h"

namespace console {

std::optional<std::string> SystemConsoleRefusal() {
  if (auto refusal = TerminalRefusal(std::getenv("TERM"))) return refusal;
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    return "standard input and output must be a terminal";
  }
  return std::nullopt;
}

std::unique_ptr<ConsoleBackend> OpenSystemConsole() {
  return std::make_unique<TerminalBackend>(OptionsFromEnvironment(STDIN_FILENO, STDOUT_FILENO));
}

}  // namespace console
