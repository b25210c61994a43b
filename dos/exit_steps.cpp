// Undo actions that run newest first on every way out.
#include <utility>

#include "dos/dos.h"

namespace dos {

ExitSteps::~ExitSteps() {
  // A destructor must not throw: a step that fails here has nowhere to report.
  while (!steps_.empty()) {
    auto step = std::move(steps_.back().second);
    steps_.pop_back();
    try {
      if (step) step();
    } catch (...) {
    }
  }
}

int ExitSteps::Push(std::function<void()> step) {
  const int handle = next_handle_++;
  steps_.emplace_back(handle, std::move(step));
  return handle;
}

void ExitSteps::Remove(int handle) {
  for (auto it = steps_.begin(); it != steps_.end(); ++it) {
    if (it->first == handle) {
      steps_.erase(it);
      return;
    }
  }
}

void ExitSteps::RunAll() {
  // Each step is taken off before it runs, so a step that pushes or removes steps
  // cannot disturb the walk, and a step never runs twice.
  while (!steps_.empty()) {
    auto step = std::move(steps_.back().second);
    steps_.pop_back();
    if (step) step();
  }
}

}  // namespace dos
