// pelvar help: the program's usage, or a command's, as --help shows them.
#include <algorithm>
#include <array>
#include <ostream>

#include "cli/command.h"

namespace cli {
namespace {

// Answers a request for help with fixed text: the program's usage when no command is named,
// otherwise the usage string held in that command's own table entry. RunHelp chooses between them
// by the number of operands, and ProgramUsage gives other code the same program text. No database
// is opened on either path, so help works in a folder without CLASS25.
constexpr const char* kProgramUsage =
    "Usage: pelvar [-C DIR] [OPTION]\n"
    "  or:  pelvar [-C DIR] COMMAND [ARGS]\n"
    "Record the classes taken, semester by semester, and compute the G.P.A.\n"
    "\n"
    "Run it in the directory that holds the class database CLASS25; it is created\n"
    "when missing. The program is driven from the keyboard on an 80x25 screen:\n"
    "F1 shows help for the screen in use, Alt-F1 the help index, Esc leaves.\n"
    "\n"
    "Commands (no screen; results on standard output; pelvar help COMMAND or\n"
    "COMMAND --help for more):\n"
    "  report [--format text|csv|json|markdown|html] [--chart FILE.svg]\n"
    "         [--scale FILE] [--repeats all|latest|best] [--order entry|date]\n"
    "                 the transcript term by term: credits attempted, earned and\n"
    "                 in the G.P.A., quality points and G.P.A., and the cumulative\n"
    "  export [--format csv|json]   every class with every field\n"
    "  import FILE [--replace]      add (or replace) classes from CSV or JSON\n"
    "  what-if --target GPA --credits N [--scale FILE] [--repeats R] [--order O]\n"
    "                 the average needed over N more credits to reach GPA\n"
    "  recover --list | FILE [--force]\n"
    "                 the recovery journals kept aside; put one's classes back\n"
    "  help [COMMAND] this help, or a command's\n"
    "\n"
    "Every change is kept in a recovery journal in $XDG_STATE_HOME/pelvar (else\n"
    "~/.local/state/pelvar) until Save and Quit or Quit; the next start offers the\n"
    "changes of a session that ended any other way.\n"
    "\n"
    "  -C DIR         run in DIR instead of the current directory\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Environment: NO_COLOR (monochrome), COLORTERM=truecolor (exact colours),\n"
    "PELVAR_COLORS=ansi (the terminal's own 16 colours, also where TERM ends in\n"
    "-256color), ESCDELAY (milliseconds a lone Esc waits, default 35).\n";

constexpr const char* kHelpUsage =
    "Usage: pelvar help [COMMAND]\n"
    "The usage of pelvar, or of one command, as --help shows it.\n";

// Help has no options of its own; the empty array still gives the Command entry a valid, empty
// span.
constexpr std::array<dos::Option, 0> kHelpOptions{};

// Takes at most one operand. With two, as in "help report export", the message names the second,
// the first one that is too many. Both errors are thrown as Failure, leaving the printing and the
// exit code 1 to the caller.
int RunHelp(const Arguments& args, const Context& context) {
  if (args.operands.size() > 1) throw Failure{"unexpected argument '" + args.operands[1] + "'"};
  if (args.operands.empty()) {
    context.out << kProgramUsage;
    return 0;
  }
  const std::string& name = args.operands.front();
  const Command* command = FindCommand(name);
  // A null result must be caught here, before command->usage is read. The message lists the
  // commands, so a misspelt name can be corrected from it.
  if (command == nullptr) throw Failure{"no command '" + name + "' (" + CommandList() + ")"};
  context.out << command->usage;
  return 0;
}

}  // namespace

// The view refers to a string literal, which lives as long as the program, so callers may keep it.
std::string_view ProgramUsage() { return kProgramUsage; }

const Command kHelpCommand{"help", kHelpUsage, kHelpOptions, RunHelp};

}  // namespace cli
