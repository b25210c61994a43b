// The start-up question that offers a last session's unsaved changes back.
#include "app/recovery.h"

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

// The question, on a cleared screen; true for Y.
bool AskToRestore(const RecoveryScreen& s, const journal::Contents& c, bool class25_changed) {
  console::Console& con = s.console;
  con.ClearWindow();
  con.PutChars("Changes that were not Saved have been Found!!", 7, 18);
  con.PutChars("First change:  " + StampText(c.began), 9, 18);
  con.PutChars("Last change:   " + StampText(c.last), 10, 18);
  con.PutChars(Plural(c.counts.added, "class") + " added, " + std::to_string(c.counts.changed) + " changed, " +
                   std::to_string(c.counts.deleted) + " deleted",
               12, 18);
  if (class25_changed) con.PutChars("CLASS25 was changed after these changes were made!!", 14, 18);
  con.PutChars("Y puts them back for Save and Quit; N keeps them aside.", 16, 18);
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

bool OpenJournal(const RecoveryScreen& screen, journal::Journal& j, journal::Journal::BaseLoader base,
                 classdb::ClassList& classes, std::vector<std::string>& notes) {
  j.Begin(std::move(base));
  journal::ReadResult found;
  if (!j.Look(found)) return true;

  if (!found.contents) {
    const auto kept = j.SetAside(std::nullopt);
    if (!kept) {
      notes.push_back("the recovery journal " + j.Path() + " is " + found.refusal + " and " + j.Error() +
                      "; no journal was kept this session");
      return false;
    }
    notes.push_back("the recovery journal " + j.Path() + " was " + found.refusal + "; it was set aside as " +
                    *kept);
    ShowSetAside(screen, found.foreign);
    return true;
  }

  const journal::Contents& c = *found.contents;
  const std::vector<journal::Image> now = journal::Images(classes);
  if (c.list == now) {
    // CLASS25 holds these changes already (a save whose journal was not removed), or
    // they came to nothing.
    j.Discard();
    return true;
  }
  if (AskToRestore(screen, c, c.base != now)) {
    classdb::ClassList restored = journal::ToClassList(c.list);
    if (!j.Resume(c, restored)) {
      notes.push_back("the restored changes could not be written to the recovery journal: " + j.Error());
    }
    classes = std::move(restored);
    return true;
  }
  const auto kept = j.SetAside(c.last);
  if (!kept) {
    notes.push_back("the unsaved changes of " + StampText(c.last) + " stay in " + j.Path() + " (" + j.Error() +
                    "); no journal was kept this session");
    return false;
  }
  notes.push_back("the unsaved changes of " + StampText(c.last) + " were set aside as " + *kept +
                  "; 'pelvar recover " + *kept + "' restores them");
  return true;
}

}  // namespace app
