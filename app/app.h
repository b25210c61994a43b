// Pelvar's main program: start-up, the main screen and menu loop, shutdown.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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
  // The folder of the recovery journal (journal::StateFolder); none keeps no journal.
  std::optional<std::string> state_folder;
  // Receives lines for standard error once the screen is put back: a journal set
  // aside, one that could not be kept.
  std::vector<std::string>* notes = nullptr;
};

// Runs the whole program on a back end in a directory: start-up, the main menu loop,
// shutdown. Returns the exit code.
int RunPelvar(console::ConsoleBackend& backend, const std::string& directory);
int RunPelvar(console::ConsoleBackend& backend, const std::string& directory, const RunOptions& options);

// "Wednesday  September-05-1989".
std::string FormatDateLine(const dos::Date& date);
ui::Menu* BuildMainMenu(ui::Menus& menus);

}  // namespace app
