// pelvar: record the classes taken, semester by semester, and compute the G.P.A.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "console/backends.h"

namespace {

constexpr const char* kUsage =
    "Usage: pelvar [OPTION]\n"
    "Record the classes taken, semester by semester, and compute the G.P.A.\n"
    "\n"
    "Run it in the directory that holds the class database CLASS25; it is created\n"
    "when missing. The program is driven from the keyboard on an 80x25 screen:\n"
    "F1 shows help for the screen in use, Alt-F1 the help index, Esc leaves.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Environment: NO_COLOR (monochrome), COLORTERM=truecolor (exact colours),\n"
    "ESCDELAY (milliseconds a lone Esc waits, default 35).\n";

constexpr const char* kVersion = "pelvar (Pelvar) 2.51\n";

// GNU-style options: --help and --version (unambiguous prefixes too); pelvar takes no
// other arguments. Returns the exit code when the program should stop here.
std::optional<int> HandleArguments(int argc, char** argv) {
  auto fail = [](const std::string& m) {
    std::fprintf(stderr, "pelvar: %s\nTry 'pelvar --help' for more information.\n", m.c_str());
    return 1;
  };
  const char* operand = nullptr;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto is = [&](std::string_view opt) { return arg.size() > 2 && opt.starts_with(arg); };
    if (options_done || arg == "-" || !arg.starts_with("-")) {
      if (operand == nullptr) operand = argv[i];
      continue;
    }
    if (arg == "--") {
      options_done = true;
    } else if (is("--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (is("--version")) {
      std::fputs(kVersion, stdout);
      return 0;
    } else if (arg.starts_with("--")) {
      return fail("unrecognized option '" + std::string(arg) + "'");
    } else {
      return fail(std::string("invalid option -- '") + arg[1] + "'");
    }
  }
  if (operand != nullptr) return fail(std::string("extra operand '") + operand + "'");
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto code = HandleArguments(argc, argv)) return *code;
  // Checked before anything else, so that no file is created or touched.
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fputs("pelvar: standard input and output must be a terminal\n", stderr);
    return 1;
  }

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
