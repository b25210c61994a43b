// pelvar: record the classes taken, semester by semester, and compute the G.P.A.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "classdb/classdb.h"
#include "cli/cli.h"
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
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Environment: NO_COLOR (monochrome), COLORTERM=truecolor (exact colours),\n"
    "PELVAR_COLORS=ansi (the terminal's own 16 colours, also where TERM ends in\n"
    "-256color), ESCDELAY (milliseconds a lone Esc waits, default 35).\n";

constexpr const char* kVersion = "pelvar (Pelvar) " PELVAR_VERSION;

// -C DIR, as often as given, as git takes it: each relative to the one before.
constexpr std::array<dos::Option, 2> kOptions{{{"", 'C', dos::OptionKind::Value}, dos::kVersionOption}};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const dos::ParsedOptions parsed = dos::ParseOptions(args, kOptions, cli::CommandNames());
  if (!parsed.error.empty()) return dos::WriteUsageError(std::cerr, "pelvar", parsed.error);
  for (const dos::ParsedOptions::Given& option : parsed.given) {
    if (option.name == "help") {
      std::cout << kUsage;
      return 0;
    }
    if (option.name == "version") {
      std::cout << kVersion << '\n';
      return 0;
    }
    if (!option.value.empty() && ::chdir(option.value.c_str()) != 0) {
      std::fprintf(stderr, "pelvar: cannot change to '%s': %s\n", option.value.c_str(), std::strerror(errno));
      return 1;
    }
  }
  if (parsed.command) {
    const std::span<const std::string_view> command = std::span(args).subspan(*parsed.command);
    cli::CommandOptions options;
    options.in = &std::cin;
    options.out_is_terminal = isatty(STDOUT_FILENO) != 0;
    const int code = cli::RunCommand(command, ".", std::cout, std::cerr, options);
    std::cout.flush();
    if (!std::cout) {
      std::fprintf(stderr, "pelvar: %s: cannot write standard output\n", std::string(command.front()).c_str());
      return 1;
    }
    return code;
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
  app::RunOptions options;
  options.hold = &*hold;
  if (!hold->Held()) {
    // Said on stderr too, but the screen covers that at once.
    options.warning = {"CLASS25 cannot be locked (" + hold->UnheldCause() + ").",
                       "Nothing stops a second program from using it at the same time,",
                       "and the changes of one of the two would be lost."};
  }

  std::string message;
  int code = 0;
  try {
    console::TerminalBackend backend(console::OptionsFromEnvironment(STDIN_FILENO, STDOUT_FILENO));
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
