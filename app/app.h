// Pelvar's main program: start-up, the main screen and menu loop, shutdown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/console.h"
#include "dos/dos.h"

namespace ui {
struct Menus;
struct Menu;
}  // namespace ui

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
};

// Runs the whole program on a back end in a directory: start-up, the main menu loop,
// shutdown. Returns the exit code.
int RunPelvar(console::ConsoleBackend& backend, const std::string& directory);
int RunPelvar(console::ConsoleBackend& backend, const std::string& directory, const RunOptions& options);

// "Wednesday  September-05-1989".
std::string FormatDateLine(const dos::Date& date);
ui::Menu* BuildMainMenu(ui::Menus& menus);

}  // namespace app
