// The screen program's own console, on the platform built for: the terminal back end
// on a POSIX terminal, the console back end on Windows.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/console.h"

namespace console {

// Why the screen cannot be shown here, as one line (standard input or output is not a
// terminal, a TERM that cannot address the cursor); nullopt when it can. Looks at
// nothing but the environment and the standard handles.
std::optional<std::string> SystemConsoleRefusal();

// Takes the console over; it is put back when the back end goes. Throws
// std::runtime_error when it cannot.
std::unique_ptr<ConsoleBackend> OpenSystemConsole();

}  // namespace console
