// The F1 key: a hook in front of the console's keyboard service that shows the help
// topic of the screen in use from inside whatever key read is waiting.
#include "help/help.h"

namespace help {

namespace {

// Takes the hook out without touching the exit steps (used when they run it).
void Unhook(Help& help) {
  if (!help.HelpKeyInstalled) return;
  help.console.ReplaceKeyboardService(std::move(help.PreviousKeyboardService));
  help.PreviousKeyboardService = nullptr;
  help.console.Memory().Release(kHelpKeyStackSize);
  help.HelpKeyInstalled = false;
  help.exitSteps = nullptr;
  help.exitStep = 0;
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
                    dos::ExitSteps& exitSteps) {
  console::AllocationGate& memory = help.console.Memory();
  if (!help.HelpKeyInstalled && memory.LargestFree() >= kHelpKeyStackSize &&
      memory.TryAllocate(kHelpKeyStackSize)) {
    help.PreviousKeyboardService = help.console.ReplaceKeyboardService(
        [&help] { return HelpKeyHandler(help); });
    help.exitSteps = &exitSteps;
    help.exitStep = exitSteps.Push([&help] { Unhook(help); });
    help.HelpKeyInstalled = true;
  }
  help.HelpKeyBusy = false;
  help.HelpHotKey = hot;
  help.HelpKeyRecord = record;
}

console::KeyCode HelpKeyHandler(Help& help) {
  if (help.HelpKeyBusy) return help.PreviousKeyboardService();
  for (;;) {
    const console::KeyCode key = help.PreviousKeyboardService();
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
  if (help.exitSteps != nullptr) help.exitSteps->Remove(help.exitStep);
  Unhook(help);
}

}  // namespace help
