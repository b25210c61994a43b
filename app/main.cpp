// pelvar: record the classes taken, semester by semester, and compute the G.P.A.
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "classdb/classdb.h"
#include "cli/cli.h"
#include "console/system_console.h"
#include "dos/dos.h"
#include "dos/program.h"
#include "journal/journal.h"
#include "text/text.h"

namespace {

constexpr const char* kVersion = "pelvar (Pelvar) " PELVAR_VERSION;

// -C DIR, as often as given, as git takes it: each relative to the one before.
constexpr std::array<dos::Option, 2> kOptions{{{"", 'C', dos::OptionKind::Value}, dos::kVersionOption}};

}  // namespace

int main(int argc, char** argv) {
  const dos::StandardStreams streams;
  const std::vector<std::string> arguments = dos::ProgramArguments(argc, argv);
  const std::vector<std::string_view> args(arguments.begin(), arguments.end());
  const dos::ParsedOptions parsed = dos::ParseOptions(args, kOptions, cli::CommandNames());
  if (!parsed.error.empty()) return dos::WriteUsageError(std::cerr, "pelvar", parsed.error);
  for (const dos::ParsedOptions::Given& option : parsed.given) {
    if (option.name == "help") {
      std::cout << cli::ProgramUsage();
      return 0;
    }
    if (option.name == "version") {
      std::cout << kVersion << '\n';
      return 0;
    }
    if (option.value.empty()) continue;
    if (const auto error = dos::ChangeDirectory(option.value)) {
      std::fprintf(stderr, "pelvar: cannot change to '%s': %s\n", text::EscapeControls(option.value).c_str(),
                   error->c_str());
      return 1;
    }
  }
  if (parsed.command) {
    const std::span<const std::string_view> command = std::span(args).subspan(*parsed.command);
    cli::CommandOptions options;
    options.in = &std::cin;
    options.out_is_terminal = dos::IsTerminal(dos::StandardStream::Output);
    if (const auto columns = dos::TerminalColumns(dos::StandardStream::Output)) {
      options.terminal_width = static_cast<std::size_t>(*columns);
    }
    options.state_folder = journal::StateFolder();
    const int code = cli::RunCommand(command, ".", std::cout, std::cerr, options);
    std::cout.flush();
    if (!std::cout) {
      std::fprintf(stderr, "pelvar: %s: cannot write standard output\n", std::string(command.front()).c_str());
      return 1;
    }
    return code;
  }
  // Checked before anything else, so that no file is created or touched.
  if (const auto refusal = console::SystemConsoleRefusal()) {
    std::fprintf(stderr, "pelvar: %s\n", refusal->c_str());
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
  std::vector<std::string> notes;
  int code = 0;
  int ending_signal = 0;
  try {
    const std::unique_ptr<console::ConsoleBackend> backend = console::OpenSystemConsole();
    options.final_message = &message;
    options.notes = &notes;
    options.state_folder = journal::StateFolder();
    code = app::RunPelvar(*backend, ".", options);
  } catch (const console::EndingSignal& e) {
    ending_signal = e.signal;
  } catch (const std::exception& e) {
    // The back end has put the terminal back by now.
    std::fprintf(stderr, "pelvar: %s\n", e.what());
    code = 1;
  }
  if (!message.empty()) std::fprintf(stderr, "pelvar: %s\n", message.c_str());
  for (const std::string& note : notes) std::fprintf(stderr, "pelvar: %s\n", note.c_str());
  if (ending_signal != 0) {
    // Ended by the signal, as the shell expects of a program it asked to end.
    std::signal(ending_signal, SIG_DFL);
    std::raise(ending_signal);
  }
  return code;
}
