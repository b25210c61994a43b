// pelvar's commands: report, export, import, what-if and recover, the record outside the
// screen. They read CLASS25 as the screen program does, but draw nothing: results go
// to standard output, errors to standard error.
#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dos/dos.h"

namespace cli {

struct CommandOptions {
  // The system calls behind the database file; nullptr for the real ones.
  dos::FileOps* file_ops = nullptr;
  // Standard input, for "import -"; nullptr when there is none.
  std::istream* in = nullptr;
  // Standard output is a terminal: the text report draws its bars.
  bool out_is_terminal = false;
  // The folder of the recovery journals (recover --list); none when it cannot be told.
  std::optional<std::string> state_folder;
};

// The word names one of the commands: report, export, import, what-if, recover.
bool IsCommand(std::string_view word);
// Their names, in the order the usage lists them.
std::span<const std::string_view> CommandNames();
// Runs a command (args[0] its name) on the CLASS25 in directory, without a terminal:
// results to out, errors to err. Returns the exit code: 0, 1 after one error line (or
// import's lines), or a disk error's code as the screen program ends with it.
int RunCommand(std::span<const std::string_view> args, const std::string& directory, std::ostream& out,
               std::ostream& err, const CommandOptions& options = {});

}  // namespace cli
