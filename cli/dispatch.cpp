// The commands by name: their help, their errors and the disk-error end.
#include <algorithm>
#include <array>
#include <exception>
#include <ostream>

#include "cli/command.h"

namespace cli {
namespace {

constexpr std::array<const Command*, 4> kCommands{&kReportCommand, &kExportCommand, &kImportCommand,
                                                  &kWhatIfCommand};

}  // namespace

std::span<const std::string_view> CommandNames() {
  static const std::array<std::string_view, kCommands.size()> kNames = [] {
    std::array<std::string_view, kCommands.size()> names{};
    for (std::size_t i = 0; i < kCommands.size(); ++i) names[i] = kCommands[i]->name;
    return names;
  }();
  return kNames;
}

int RunCommand(std::span<const std::string_view> args, const std::string& directory, std::ostream& out,
               std::ostream& err, const CommandOptions& options) {
  const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                  [&](const Command* c) { return !args.empty() && c->name == args[0]; });
  if (found == kCommands.end()) {
    err << "pelvar: unknown command '" << (args.empty() ? "" : args[0]) << "'\n";
    return 1;
  }
  const Command& command = **found;
  dos::FileOps& file_ops = options.file_ops != nullptr ? *options.file_ops : dos::PosixFileOps();
  try {
    const Arguments parsed = dos::ParseOptions(args.subspan(1), command.options);
    if (!parsed.error.empty()) throw Failure{parsed.error};
    if (parsed.Has("help")) {
      out << command.usage;
      return 0;
    }
    return command.run(parsed, Context{directory, file_ops, out, err, options});
  } catch (const FileProblem& problem) {
    err << problem.line << "\n";
    return 1;
  } catch (const Failure& failure) {
    err << "pelvar: " << command.name << ": " << failure.message << "\n";
    return 1;
  } catch (const dos::ProgramExit& end) {
    // The disk-error end, as the screen program reports it once the screen is gone.
    err << "pelvar: " << end.Line() << "\n";
    return end.code & 0xFF;
  } catch (const std::exception& e) {
    err << "pelvar: " << command.name << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace cli
