// The recovery journal at start-up: the question that offers a last session's unsaved
// changes back, and what Y and N do (internal to app).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classdb/classdb.h"
#include "console/console.h"
#include "journal/journal.h"

namespace ui {
struct Entry;
}

namespace app {

struct RecoveryScreen {
  console::Console& console;
  ui::Entry& entry;
  std::uint16_t& CurrentHelpTopic;
};

// "Wednesday  September-05-1989  14:02".
std::string StampText(const journal::Stamp& stamp);

// Runs once the database is loaded and the journal prepared: a journal left by a
// session that ended without saving is offered back (Y restores the list, N sets the
// journal aside), a damaged or foreign one is set aside, one whose list CLASS25
// already holds is removed. Lines for standard error at exit go to notes. False when
// the journal must not be written this session (what lies there could not be set
// aside).
// base reads CLASS25 again, for the journal to start from.
bool OpenJournal(const RecoveryScreen& screen, journal::Journal& journal, journal::Journal::BaseLoader base,
                 classdb::ClassList& classes, std::vector<std::string>& notes);

}  // namespace app
