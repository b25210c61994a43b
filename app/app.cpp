// The screen program: start-up, the main screen and its menu loop, and shutdown.
#include "app/app.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "app/recovery.h"
#include "classdb/classdb.h"
#include "help/help.h"
#include "journal/journal.h"
#include "ops/ops.h"
#include "ui/entry.h"
#include "ui/format.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace app {
namespace {

using console::MenuKeyChar;

// Main menu item keys.
constexpr std::int32_t kChoiceUpdate = 1;
constexpr std::int32_t kChoiceViewRegular = 2;
constexpr std::int32_t kChoiceViewExtended = 3;
constexpr std::int32_t kChoiceDelete = 4;
constexpr std::int32_t kChoiceChange = 5;
constexpr std::int32_t kChoiceGpa = 6;
constexpr std::int32_t kChoiceSave = 7;
constexpr std::int32_t kChoiceQuit = 8;
constexpr std::int32_t kChoiceHelpIndex = 15;
constexpr std::int32_t kChoiceRefusedQuit = 0;

constexpr std::array<std::string_view, 7> kDayNames{
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonthNames{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// The program: every service's state, owned here and passed by reference. Members are
// declared in start-up order so that they are torn down in reverse; the exit steps come
// last, so that on any way out they run while everything they undo still exists.
struct Program {
  Program(console::ConsoleBackend& backend, const std::string& directory, dos::FileOps& ops)
      : console(backend),
        entry{console, {}, {}},
        menus(console),
        windows(console),
        help(console, windows),
        disk_messages(console),
        store(disk_messages, ops, directory),
        operations{console, entry, menus, store.classes, help.CurrentHelpTopic, MenuLastKey} {}

  console::Console console;
  ui::Entry entry;
  ui::Menus menus;
  ui::Windows windows;
  help::Help help;
  ops::ScreenDiskMessages disk_messages;
  classdb::Store store;
  MenuKeyChar MenuLastKey = 0;
  ops::Ops operations;
  ui::Menu* MainMenu = nullptr;
  std::string DateLine;
  // The recovery journal of the session's changes; none without a state folder.
  std::optional<journal::Journal> journal;
  bool unprotected = false;  // a journal was wanted but cannot be written
  std::vector<std::string> notes;
  dos::ExitSteps exit_steps;
};

void StartJournal(Program& p, dos::FileOps& ops, const std::string& folder) {
  p.journal.emplace(ops, p.console.Clock(), folder, journal::DatabasePath(p.store.db.directory));
  if (!p.journal->Prepare()) {
    p.notes.push_back("unsaved work was not protected: no recovery journal can be written in " +
                      p.journal->Error());
    p.unprotected = true;
    p.journal.reset();
    return;
  }
  // CLASS25 read again when the journal starts, rather than a copy of the list kept
  // from the load on.
  auto base = [&p, &ops] { return journal::ReadDatabaseImages(ops, p.store.db.directory); };
  if (!OpenJournal(RecoveryScreen{p.console, p.entry, p.help.CurrentHelpTopic}, *p.journal, base, p.store.classes,
                   p.notes)) {
    p.unprotected = true;
    p.journal.reset();
    return;
  }
  p.operations.ClassesChanged = [&p] { p.journal->Record(p.store.classes); };
  // While CLASS25 is rewritten in place only the journal holds the whole list.
  p.store.db.on_rewrite_in_place = [&p] { p.journal->Keep(p.store.classes); };
}

// The journal's last word for standard error, when the session ends by a failed save
// or a signal; empty when nothing is kept.
std::string JournalKept(Program& p) {
  if (!p.journal || !p.journal->Written()) return {};
  if (p.journal->Broken() && !p.journal->Record(p.store.classes)) {
    return "the last changes could not be kept (" + p.journal->Error() + ")";
  }
  return "the unsaved changes are kept in " + p.journal->Path() + " and offered at the next start";
}

void StartUp(Program& p) {
  p.store.Open(p.exit_steps);
  // The console is up (constructed); Ctrl-Break is ignored from here on.
  ui::InitEntry(p.entry);
  ui::InitMenus(p.menus);
  ui::InitWindows(p.windows);
  p.console.SetBreakStop(false);
  p.console.SetBackground(1);
  p.console.HideCursor();
  p.entry.options.HideChoiceCursor = true;
  if (help::OpenHelpData(p.console, help::BuiltInHelpBlock(), 41, 3, 16, p.help.HelpHandle) ==
      help::kHelpOpened) {
    help::InstallHelpKey(p.help, p.help.HelpHandle.get(), console::keys::kF1, p.exit_steps);
  }
  // The head record exists from the class list's construction.
  p.MainMenu = BuildMainMenu(p.menus);
  p.operations.ChangeMenu = ops::BuildChangeMenu(p.menus);
  p.DateLine = FormatDateLine(p.console.Clock().Today());
  p.store.classes.MakePlaceholderHead();
  p.store.Load();
}

// A warning on a screen of its own, read before the main menu.
void ShowWarning(Program& p, const std::vector<std::string>& lines) {
  p.console.ClearWindow();
  p.console.Beep();
  int row = 11;
  for (const std::string& line : lines) {
    p.console.PutChars(line, row++, static_cast<int>((80 - std::min<std::size_t>(line.size(), 80)) / 2 + 1));
  }
  p.console.PutChars("Press Any Key", row + 1, 35);
  p.console.FlushKeys();
  p.console.ReadKeyChar();
}

void WriteMainScreen(Program& p) {
  console::Console& c = p.console;
  c.PutText("Main Menu" + std::string(36, ' ') + "Pelvar Version 2.51", 1, 9, 0x1B);
  c.PutText("Your classes and G.P.A.", 1, 25, 0x1F);
  c.PutText("Kept by the student", 2, 27, 0x1F);
  c.PutText("Free software", 2, 57, 0x1B);
  c.PutText(p.DateLine, 20, 53, 0x1A);
  c.PutText("Made for any student", 23, 59, 0x1E);
  c.PutText("<Esc> Quits", 20, 15, 0x1E);
  c.PutText("<F1> for Help", 21, 1, 0x1D);
  c.PutText("<Alt-F1> for Help Index", 22, 1, 0x1B);
}

bool ConfirmQuit(Program& p) {
  p.console.Beep();
  p.help.CurrentHelpTopic = help::kTopicQuit;
  return ui::ReadYesNo(p.entry, ui::PadRight("  Confirm no Save (Y/N)", 75), 24, 1, 0x1A, '\0');
}

void RunMainMenu(Program& p) {
  std::int32_t choice = -1;
  bool first = true;
  do {
    p.help.CurrentHelpTopic = help::kTopicMainMenu;
    if (choice != kChoiceRefusedQuit && choice != kChoiceHelpIndex) p.console.ClearWindow();
    WriteMainScreen(p);
    if (first && p.unprotected) {
      p.console.PutText("Unsaved work cannot be protected: no recovery journal can be written.", 25, 1, 0x1E);
    }
    first = false;
    p.console.FlushKeys();
    p.help.ReturnAfterHelp = true;
    choice = ui::ChooseMenuItem(p.menus, p.MainMenu, p.MenuLastKey, ui::MenuClock::Shown);
    p.help.ReturnAfterHelp = false;
    // A menu that failed for lack of memory answers 0 without reading a key; offer the
    // way out instead of looping on it.
    if (p.menus.MenuError && choice == 0) choice = kChoiceQuit;
    if (p.MenuLastKey == console::menukeys::kEsc) choice = kChoiceQuit;
    if (p.MenuLastKey == console::menukeys::kAltF1) {
      const std::uint16_t topic = help::PickHelpTopic(p.help, 50, 2, 14, 1);
      help::ShowHelpTopic(p.help, topic);
      choice = kChoiceHelpIndex;
    }
    if (choice < kChoiceSave) ui::CloseMenu(p.menus, p.MainMenu, ui::Rewind::No);
    switch (choice) {
      case kChoiceUpdate: ops::AddClasses(p.operations); break;
      case kChoiceViewRegular: ops::RegularListing(p.operations, ops::ListingMode::View); break;
      case kChoiceViewExtended: ops::ExtendedListing(p.operations, ops::ListingMode::View); break;
      case kChoiceDelete: ops::DeleteClass(p.operations); break;
      case kChoiceChange: ops::RegularListing(p.operations, ops::ListingMode::Change); break;
      case kChoiceGpa: ops::ShowGpaReport(p.operations); break;
      case kChoiceSave:
        p.store.Save();
        if (p.journal) p.journal->Remove();
        break;
      case kChoiceQuit:
        if (!ConfirmQuit(p)) {
          choice = kChoiceRefusedQuit;
        } else if (p.journal) {
          p.journal->Remove();
        }
        break;
      default: break;
    }
  } while (choice != kChoiceSave && choice != kChoiceQuit);
}

void ShutDown(Program& p) {
  p.console.ShowCursor();
  p.console.ClearWindow();
  p.console.Present();
}

}  // namespace

std::string FormatDateLine(const dos::Date& date) {
  std::string line(kDayNames.at(static_cast<std::size_t>(date.day_of_week)));
  line += "  ";
  line += kMonthNames.at(static_cast<std::size_t>(date.month - 1));
  line += "-";
  if (date.day < 10) line += "0";
  line += ui::NumberToText(date.day);
  line += "-";
  line += ui::NumberToText(date.year);
  return line;
}

ui::Menu* BuildMainMenu(ui::Menus& menus) {
  static constexpr std::array<ui::MenuItemSpec, 8> kItems{{
      {kChoiceUpdate, "Update the Database", 1, 1,
       "This option allows one to add a number of classes to the Database."},
      {kChoiceViewRegular, "View a Regular List of All Entered Classes", 3, 1,
       "Here one may view certain aspects of a recorded class."},
      {kChoiceViewExtended, "View An Extended Listing (Things not shown in the View above)", 5, 9,
       "Here one may view the rest of the information for all classes."},
      {kChoiceDelete, "Delete a Certain Class", 7, 1,
       "This allows one to Delete a class already in the Database."},
      {kChoiceChange, "Change a Certain Aspect of a Recorded Class", 9, 1,
       "Here you may change any of the recorded information."},
      {kChoiceGpa, "Compute the Grade Point Average and Total Number of Credits", 11, 13,
       "This will calculate the G.P.A. and report the total # of Credits."},
      {kChoiceSave, "Save and Quit", 13, 1, "This will save the Database and Exit the program."},
      {kChoiceQuit, "Quit (Without saving any changes that were made)", 15, 1,
       "This will exit the program WITHOUT saving the changes made."},
  }};
  return ui::BuildMenu(menus, console::MenuKeySet{console::menukeys::kAltF1}, 1, 3, 24,
                       ui::Orientation::Vertical, ui::kNoFrame,
                       ui::MenuColours{0x0E, 0x2E, 0x1C, 0x0A, 0x1B, 0x1F}, kItems);
}

int RunPelvar(console::ConsoleBackend& backend, const std::string& directory) {
  return RunPelvar(backend, directory, RunOptions{});
}

int RunPelvar(console::ConsoleBackend& backend, const std::string& directory, const RunOptions& options) {
  dos::FileOps& ops = options.file_ops != nullptr ? *options.file_ops : dos::SystemFileOps();
  Program program(backend, directory, ops);
  if (options.configure_memory) options.configure_memory(program.console.Memory());
  auto hand_notes = [&] {
    if (options.notes != nullptr) options.notes->insert(options.notes->end(), program.notes.begin(), program.notes.end());
  };
  try {
    program.store.db.hold = options.hold;
    StartUp(program);
    if (!options.warning.empty()) ShowWarning(program, options.warning);
    // Once the database is loaded (and any warning read): what a last session left.
    if (options.state_folder) StartJournal(program, ops, *options.state_folder);
    RunMainMenu(program);
    ShutDown(program);
    program.exit_steps.RunAll();
    hand_notes();
    return 0;
  } catch (const dos::ProgramExit& end) {
    // The disk-error end: the message stays on the screen; the exit steps run, the
    // normal shutdown does not. DOS keeps the low byte of the code.
    program.console.Present();
    program.exit_steps.RunAll();
    if (options.final_message != nullptr) {
      const std::string kept = JournalKept(program);
      *options.final_message = end.Line() + (kept.empty() ? "" : "; " + kept);
    }
    hand_notes();
    return end.code & 0xFF;
  } catch (const console::EndingSignal&) {
    // A hang-up or termination: every completed change is in the journal already.
    program.exit_steps.RunAll();
    if (const std::string kept = JournalKept(program); !kept.empty()) program.notes.push_back(kept);
    hand_notes();
    throw;
  }
}

}  // namespace app
