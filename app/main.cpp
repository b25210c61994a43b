// pelvar: record the classes taken, semester by semester, and compute the G.P.A.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "classdb/classdb.h"
#include "console/terminal.h"
#include "dos/dos.h"

namespace {

constexpr const char* kUsage =
    "Usage: pelvar [-C DIR] [OPTION]\n"
    "  or:  pelvar [-C DIR] COMMAND [ARGS]\n"
    "Record the classes taken, semester by semester, and compute the G.P.A.\n"
    "\n"
    "Run it in the directory that holds the class database CLASS25; it is created\n"
    "when missing. The program is driven from the keyboard on an 80x25 screen:\n"
    "F1 shows help for the screen in use, Alt-F1 the help index, Esc leaves.\n"
    "\n"
    "Commands (no screen; results on standard output; COMMAND --help for more):\n"
    "  report [--format text|csv|json|markdown] [--chart FILE.svg]\n"
    "                 the G.P.A. term by term, with the cumulative figures\n"
    "  export [--format csv|json]   every class with every field\n"
    "  import FILE [--replace]      add (or replace) classes from CSV or JSON\n"
    "  what-if --target GPA --credits N\n"
    "                 the average needed over N more credits to reach GPA\n"
    "\n"
    "  -C DIR         run in DIR instead of the current directory\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Environment: NO_COLOR (monochrome), COLORTERM=truecolor (exact colours),\n"
    "PELVAR_COLORS=ansi (the terminal's own 16 colours, also where TERM ends in\n"
    "-256color), ESCDELAY (milliseconds a lone Esc waits, default 35).\n";

constexpr const char* kVersion = "pelvar (Pelvar) " PELVAR_VERSION;

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  // -C DIR, as often as given, before anything else, as git takes it.
  while (!args.empty() && args.front() == "-C") {
    if (args.size() < 2) {
      std::fputs("pelvar: option requires an argument -- 'C'\nTry 'pelvar --help' for more information.\n", stderr);
      return 1;
    }
    const std::string dir(args[1]);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
      std::fprintf(stderr, "pelvar: cannot change to '%s': %s\n", dir.c_str(), std::strerror(errno));
      return 1;
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  if (!args.empty() && app::IsCommand(args.front())) {
    app::CommandOptions options;
    options.in = &std::cin;
    options.out_is_terminal = isatty(STDOUT_FILENO) != 0;
    const int code = app::RunCommand(args, ".", std::cout, std::cerr, options);
    std::cout.flush();
    if (!std::cout) {
      std::fprintf(stderr, "pelvar: %s: cannot write standard output\n", std::string(args.front()).c_str());
      return 1;
    }
    return code;
  }
  if (auto code = dos::HandleStandardOptions("pelvar", kUsage, kVersion, args, std::cout, std::cerr)) {
    return *code;
  }
  // Checked before anything else, so that no file is created or touched.
  if (const auto refusal = console::TerminalRefusal(std::getenv("TERM"))) {
    std::fprintf(stderr, "pelvar: %s\n", refusal->c_str());
    return 1;
  }
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fputs("pelvar: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  // One pelvar per database, settled before the screen is taken.
  const auto hold = classdb::HoldDatabase(".", "pelvar", std::cerr);
  if (!hold) return 1;

  std::string message;
  int code = 0;
  try {
    console::TerminalBackend backend(console::OptionsFromEnvironment(STDIN_FILENO, STDOUT_FILENO));
    app::RunOptions options;
    options.final_message = &message;
    code = app::RunPelvar(backend, ".", options);
  } catch (const std::exception& e) {
    // The back end has put the terminal back by now.
    std::fprintf(stderr, "pelvar: %s\n", e.what());
    return 1;
  }
  if (!message.empty()) std::fprintf(stderr, "pelvar: %s\n", message.c_str());
  return code;
}
