// Where a POSIX system keeps a user's state: the XDG base directories.
#include <cstdlib>

#include "dos/dos.h"
#include "journal/journal.h"

namespace journal {

std::optional<std::string> StateFolder(const Environment& env) {
  const char* state = env("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return dos::JoinPath(state, "pelvar");
  const char* home = env("HOME");
  if (home != nullptr && home[0] == '/') return dos::JoinPath(dos::JoinPath(home, ".local/state"), "pelvar");
  return std::nullopt;
}

std::optional<std::string> StateFolder() {
  return StateFolder([](const char* name) { return std::getenv(name); });
}

std::string_view NoStateFolder() { return "neither XDG_STATE_HOME nor HOME is set"; }

}  // namespace journal
