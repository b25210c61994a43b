// The F1 key: a hook in front of the console's keyboard service that shows the help
// topic of the screen in use from inside whatever key read is waiting.
#include "help/help.h"

namespace help {

namespace {

// Takes the hook out without touching the exit steps (used when they run it).
void Unhook(Help& help) {
  if (!help.HelpKeyInstalled) return;
  help.console.ReplaceKeyboardService(std::move(help.previous_keyboard_service));
  help.previous_keyboard_service = nullptr;
  help.console.Memory().Release(kHelpKeyStackSize);
  help.HelpKeyInstalled = false;
  help.exit_steps = nullptr;
  help.exit_step = 0;
}

// Marks the handler busy for as long as help is shown, whatever way it ends.
class BusyScope {
 public:
  explicit BusyScope(Help& help) : help_(help) { help_.HelpKeyBusy = true; }
  ~BusyScope() { help_.HelpKeyBusy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  Help& help_;
};

}  // namespace

Help::~Help() { RemoveHelpKey(*this); }

void InstallHelpKey(Help& help, const HelpRecord* record, console::KeyCode hot,
                    dos::ExitSteps& exit_steps) {
  console::AllocationGate& memory = help.console.Memory();
  if (!help.HelpKeyInstalled && memory.LargestFree() >= kHelpKeyStackSize &&
      memory.TryAllocate(kHelpKeyStackSize)) {
    help.previous_keyboard_service = help.console.ReplaceKeyboardService(
        [&help] { return HelpKeyHandler(help); });
    help.exit_steps = &exit_steps;
    help.exit_step = exit_steps.Push([&help] { Unhook(help); });
    help.HelpKeyInstalled = true;
  }
  help.HelpKeyBusy = false;
  help.HelpHotKey = hot;
  help.HelpKeyRecord = record;
}

console::KeyCode HelpKeyHandler(Help& help) {
  if (help.HelpKeyBusy) return help.previous_keyboard_service();
  for (;;) {
    const console::KeyCode key = help.previous_keyboard_service();
    if (key != help.HelpHotKey) return key;
    {
      BusyScope busy(help);
      ShowHelpTopic(help.console, help.windows, help.HelpKeyRecord, help.CurrentHelpTopic);
    }
    // The console's read of F1 leaves a request word of 0; the console turns it into
    // character 3, on which the main menu does nothing.
    if (help.ReturnAfterHelp) return console::keys::kNone;
  }
}

void RemoveHelpKey(Help& help) {
  if (!help.HelpKeyInstalled) return;
  if (help.exit_steps != nullptr) help.exit_steps->Remove(help.exit_step);
  Unhook(help);
}

}  // namespace help
