// The commands by name: their help, their errors and the disk-error end.
#include <algorithm>
#include <array>
#include <exception>
#include <ostream>

#include "cli/command.h"
#include "text/text.h"

namespace cli {
namespace {

// Turns a command's name into a run of that command, and what the run throws into an error line
// and an exit code. One table of pointers serves the three functions below, so its order is also
// the order CommandNames gives. RunCommand finds the entry, parses the remaining arguments against
// that entry's options, and calls its run function with the streams and file calls to use.
constexpr std::array<const Command*, 5> kCommands{&kReportCommand, &kExportCommand, &kImportCommand,
                                                  &kWhatIfCommand, &kRecoverCommand};

}  // namespace

std::span<const std::string_view> CommandNames() {
  // Filled on the first call and kept until the program ends, so the returned span stays valid for
  // the caller.
  static const std::array<std::string_view, kCommands.size()> names = [] {
    std::array<std::string_view, kCommands.size()> all{};
    std::transform(kCommands.begin(), kCommands.end(), all.begin(), [](const Command* c) { return c->name; });
    return all;
  }();
  return names;
}

bool IsCommand(std::string_view word) {
  return std::any_of(kCommands.begin(), kCommands.end(), [&](const Command* c) { return c->name == word; });
}

int RunCommand(std::span<const std::string_view> args, const std::string& directory, std::ostream& out,
               std::ostream& err, const CommandOptions& options) {
  // The emptiness test must come before args[0] is read. An empty list matches nothing and ends as
  // an unknown command, so args.subspan(1) below has a first element to skip.
  const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                  [&](const Command* c) { return !args.empty() && c->name == args[0]; });
  if (found == kCommands.end()) {
    err << "pelvar: unknown command '" << (args.empty() ? "" : args[0]) << "'\n";
    return 1;
  }
  const Command& command = **found;
  dos::FileOps& file_ops = options.file_ops != nullptr ? *options.file_ops : dos::SystemFileOps();
  try {
    const Arguments parsed = dos::ParseOptions(args.subspan(1), command.options);
    if (!parsed.error.empty()) throw Failure{parsed.error};
    if (parsed.Has("help")) {
      out << command.usage;
      return 0;
    }
    return command.run(parsed, Context{directory, file_ops, out, err, options});
  } catch (const Failure& failure) {
    // A message may quote what was given (a file name, an option): escaped.
    err << "pelvar: " << command.name << ": " << text::EscapeControls(failure.message) << "\n";
    return 1;
  } catch (const dos::ProgramExit& end) {
    // The disk-error end, as the screen program reports it once the screen is gone.
    err << "pelvar: " << end.Line() << "\n";
    // Keeps the low byte, the part of an exit status a POSIX parent receives: 259 would return 3.
    return end.code & 0xFF;
  } catch (const std::exception& e) {
    err << "pelvar: " << command.name << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace cli
