// The screen program's console on Windows: the console of standard input and output.
// No TERM applies: a Windows console addresses every cell.
#include <windows.h>

#include "console/system_console.h"
#include "console/windows/windows_console.h"

namespace console {

std::optional<std::string> SystemConsoleRefusal() {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) || !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    return "standard input and output must be a console";
  }
  return std::nullopt;
}

std::unique_ptr<ConsoleBackend> OpenSystemConsole() {
  return std::make_unique<WindowsConsoleBackend>(WindowsOptionsFromEnvironment());
}

}  // namespace console
