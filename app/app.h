// Pelvar's main program: start-up, the main screen and menu loop, shutdown.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "dos/dos.h"

namespace ui {
struct Menus;
struct Menu;
}  // namespace ui
namespace classdb {
class DatabaseHold;
}  // namespace classdb

namespace app {

struct RunOptions {
  // The system calls behind the database file (a fault seam for tests); nullptr for
  // the real ones.
  dos::FileOps* file_ops = nullptr;
  // Receives a message that must stay visible after the screen is put back (the
  // disk-error end); left empty otherwise.
  std::string* final_message = nullptr;
  // Called with the console's memory gate before start-up (a seam for tests that make
  // allocations fail).
  std::function<void(console::AllocationGate&)> configure_memory;
  // The hold taken on the database before the screen; the save goes to what it holds.
  const classdb::DatabaseHold* hold = nullptr;
  // Lines that must be read before anything is done (no lock could be taken): shown
  // once start-up is done, until a key is pressed.
  std::vector<std::string> warning;
};

// Runs the whole program on a back end in a directory: start-up, the main menu loop,
// shutdown. Returns the exit code.
int RunPelvar(console::ConsoleBackend& backend, const std::string& directory);
int RunPelvar(console::ConsoleBackend& backend, const std::string& directory, const RunOptions& options);

// ---------------------------------------------------------------- commands

struct CommandOptions {
  // The system calls behind the database file; nullptr for the real ones.
  dos::FileOps* file_ops = nullptr;
  // Standard input, for "import -"; nullptr when there is none.
  std::istream* in = nullptr;
  // Standard output is a terminal: the text report draws its bars.
  bool out_is_terminal = false;
};

// The word names one of the commands: report, export, import, what-if.
bool IsCommand(std::string_view word);
// Runs a command (args[0] its name) on the CLASS25 in directory, without a terminal:
// results to out, errors to err. Returns the exit code: 0, 1 after one error line (or
// import's lines), or a disk error's code as the screen program ends with it.
int RunCommand(std::span<const std::string_view> args, const std::string& directory, std::ostream& out,
               std::ostream& err, const CommandOptions& options = {});

// "Wednesday  September-05-1989".
std::string FormatDateLine(const dos::Date& date);
ui::Menu* BuildMainMenu(ui::Menus& menus);

}  // namespace app
