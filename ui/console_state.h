// The cursor and Ctrl-Break switch that the toolkit's key waits change, put back when
// the wait ends (internal to ui).
#pragma once

#include <cstdint>

#include "console/console.h"

namespace ui {

// Saves the cursor's position and shape and the Ctrl-Break switch, turns the switch
// off, and puts both back when it goes.
class ConsoleStateGuard {
 public:
  explicit ConsoleStateGuard(console::Console& c) : console_(c), break_stop_(c.BreakStop()) {
    console_.GetCursor(position_, shape_);
    console_.SetBreakStop(false);
  }
  ~ConsoleStateGuard() {
    console_.SetBreakStop(break_stop_);
    console_.SetCursor(position_, shape_);
  }
  ConsoleStateGuard(const ConsoleStateGuard&) = delete;
  ConsoleStateGuard& operator=(const ConsoleStateGuard&) = delete;

 private:
  console::Console& console_;
  bool break_stop_;
  std::uint16_t position_ = 0;
  std::uint16_t shape_ = 0;
};

}  // namespace ui
