// What a terminal can do, told by its name (TERM) and, where one can be read, its
// compiled terminfo entry. Private to the terminal back end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

struct TerminalKind {
  bool addressable = true;             // false: no cursor addressing (dumb, or TERM unset or empty)
  bool colour = true;
  bool erases_with_background = true;  // ED, EL and ECH fill with the current background
  bool palette256 = false;             // the 256-colour palette, whose entries 16-255 are fixed
  bool answers_queries = true;         // swallows a DCS query it does not know instead of showing it
  bool answers_mode_queries = true;    // takes DECRQM without complaint (st logs it as unknown)
  bool synchronized_output = false;    // has mode 2026 without being asked
  // Draws the cursor in the default foreground, which a black entry field hides
  // (urxvt's default theme): the colour is asked for, set visible, and given back.
  bool hides_cursor_on_black = false;
};

// terminfo_bce: the bce flag of the terminal's terminfo entry, nullopt when none was
// read; terminfo_colors: its colors number, nullopt when absent.
TerminalKind KindOfTerminal(std::string_view term, std::optional<bool> terminfo_bce,
                            std::optional<int> terminfo_colors = std::nullopt);

// The directories searched for terminfo entries, in order: $TERMINFO, ~/.terminfo,
// each of $TERMINFO_DIRS (an empty element stands for /usr/share/terminfo), then
// /etc/terminfo, /lib/terminfo and /usr/share/terminfo. Null arguments are unset.
std::vector<std::string> TerminfoDirs(const char* terminfo, const char* home, const char* terminfo_dirs);

// Index of bce among the boolean capabilities of a compiled entry, and of colors
// among its numbers.
inline constexpr int kTerminfoBce = 28;
inline constexpr int kTerminfoColors = 13;

// A boolean capability of the first entry for term found in dirs (under its first
// letter or that letter in hex), in the legacy or the extended-number format;
// nullopt when no readable, well-formed entry exists.
std::optional<bool> TerminfoFlag(std::string_view term, const std::vector<std::string>& dirs, int index);
// A number of the same entry; nullopt when no entry is read or the number is absent.
std::optional<int> TerminfoNumber(std::string_view term, const std::vector<std::string>& dirs, int index);

}  // namespace console
