// The start-up question that offers a last session's unsaved changes back.
#include "app/recovery.h"

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "help/help_block.h"
#include "ui/entry.h"
#include "ui/format.h"

namespace app {
namespace {

std::string Plural(std::size_t n, std::string_view one) {
  return std::to_string(n) + " " + std::string(one) + (n == 1 ? "" : "es");
}

// What the question says of CLASS25 beside the changes.
enum class Class25Is { AsTheyBegan, ChangedSince, Unreadable };

// The question, on a cleared screen; true for Y. unreadable: the load's disk error.
bool AskToRestore(const RecoveryScreen& s, const journal::Contents& c, Class25Is class25,
                  const dos::ProgramExit* unreadable) {
  console::Console& con = s.console;
  con.ClearWindow();
  con.PutChars("Changes that were not Saved have been Found!!", 7, 18);
  con.PutChars("First change:  " + StampText(c.began), 9, 18);
  con.PutChars("Last change:   " + StampText(c.last), 10, 18);
  con.PutChars(Plural(c.counts.added, "class") + " added, " + std::to_string(c.counts.changed) + " changed, " +
                   std::to_string(c.counts.deleted) + " deleted",
               12, 18);
  if (class25 == Class25Is::ChangedSince) con.PutChars("CLASS25 was changed after these changes were made!!", 14, 18);
  if (class25 == Class25Is::Unreadable && unreadable != nullptr) {
    con.PutChars("CLASS25 could not be read!!", 14, 18);
    // The error and its cause, as the line on standard error gives them: moved left to fit.
    const std::string line = unreadable->Line().substr(0, 80);
    con.PutChars(line, 15, static_cast<int>(std::min<std::size_t>(18, 81 - line.size())));
    con.PutChars("Y puts them back for Save and Quit; N keeps them aside and Quits.", 16, 18);
  } else {
    con.PutChars("Y puts them back for Save and Quit; N keeps them aside.", 16, 18);
  }
  con.Beep();
  s.CurrentHelpTopic = help::kTopicNone;
  con.FlushKeys();  // keys typed ahead do not answer it
  return ui::ReadYesNo(s.entry, ui::PadRight("  Restore them (Y/N)", 75), 24, 1, 0x1A, '\0');
}

void ShowSetAside(const RecoveryScreen& s, bool foreign) {
  console::Console& con = s.console;
  con.ClearWindow();
  con.PutChars(foreign ? "A Recovery Journal of Another CLASS25 was Set Aside....Press Any Key"
                       : "A Damaged Recovery Journal was Set Aside....Press Any Key",
               12, foreign ? 6 : 12);
  s.CurrentHelpTopic = help::kTopicNone;
  con.FlushKeys();
  con.ReadKeyChar();
}

}  // namespace

std::string StampText(const journal::Stamp& t) {
  char time[8];
  std::snprintf(time, sizeof time, "%02d:%02d", t.hour % 100, t.minute % 100);
  return FormatDateLine(dos::Date{t.year, t.month, t.day, dos::DayOfWeek(t.year, t.month, t.day)}) + "  " + time;
}

namespace {

JournalOpened OpenFoundJournal(const RecoveryScreen& screen, journal::Journal& j, const journal::ReadResult& found,
                               classdb::ClassList& classes, std::vector<std::string>& notes,
                               const dos::ProgramExit* unreadable) {
  if (!found.contents) {
    const auto kept = j.SetAside(std::nullopt);
    if (!kept) {
      notes.push_back("the recovery journal " + j.Path() + " is " + found.refusal + " and " + j.Error() +
                      "; no journal was kept this session");
      return JournalOpened::NotKept;
    }
    notes.push_back("the recovery journal " + j.Path() + " was " + found.refusal + "; it was set aside as " +
                    *kept);
    ShowSetAside(screen, found.foreign);
    return JournalOpened::Kept;
  }

  const journal::Contents& c = *found.contents;
  const std::vector<journal::Image> now = journal::Images(classes);
  if (unreadable == nullptr && c.list == now) {
    // CLASS25 holds these changes already (a save whose journal was not removed), or
    // they came to nothing.
    j.Discard();
    return JournalOpened::Kept;
  }
  const Class25Is class25 = unreadable != nullptr ? Class25Is::Unreadable
                            : c.base != now       ? Class25Is::ChangedSince
                                                  : Class25Is::AsTheyBegan;
  if (AskToRestore(screen, c, class25, unreadable)) {
    classdb::ClassList restored = journal::ToClassList(c.list);
    if (!j.Resume(c, restored)) {
      notes.push_back("the restored changes could not be written to the recovery journal: " + j.Error());
    }
    classes = std::move(restored);
    return JournalOpened::Kept;
  }
  const auto kept = j.SetAside(c.last);
  const JournalOpened declined = unreadable != nullptr ? JournalOpened::Declined : JournalOpened::Kept;
  if (!kept) {
    notes.push_back("the unsaved changes of " + StampText(c.last) + " stay in " + j.Path() + " (" + j.Error() + ")" +
                    (unreadable != nullptr ? "" : "; no journal was kept this session"));
    return unreadable != nullptr ? declined : JournalOpened::NotKept;
  }
  notes.push_back("the unsaved changes of " + StampText(c.last) + " were set aside as " + *kept +
                  "; 'pelvar recover " + *kept + "' restores them");
  return declined;
}

}  // namespace

JournalOpened OpenJournal(const RecoveryScreen& screen, journal::Journal& j, journal::Journal::BaseLoader base,
                          classdb::ClassList& classes, std::vector<std::string>& notes,
                          const dos::ProgramExit* unreadable) {
  j.Begin(std::move(base));
  journal::ReadResult found;
  const bool there = j.Look(found);
  // Without a list to offer, a CLASS25 that cannot be loaded ends the session as always.
  if (unreadable != nullptr && (!there || !found.contents)) return JournalOpened::Declined;
  // A journal found is the rare start: its handling is laid out apart from the usual one.
  if (there) [[unlikely]] return OpenFoundJournal(screen, j, found, classes, notes, unreadable);
  return JournalOpened::Kept;
}

}  // namespace app
