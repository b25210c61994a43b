// Terminal names to what the renderer may rely on.
//
// Background colour erase (bce): the renderer clears screens, row ends and runs of
// blanks with ED, EL and ECH, which is right only where the terminal fills erased
// cells with the current background colour. Known terminals, by the start of TERM:
//
//   xterm*      xterm and those that announce themselves as one (VTE terminals such
//               as GNOME Terminal, kitty's xterm-kitty, Windows Terminal): bce
//   tmux*       bce, though the terminfo entries tmux and tmux-256color lack the flag
//   linux       the Linux console: bce
//   alacritty, kitty, rxvt*, vte*, gnome*, konsole*, foot*: bce
//   *screen*    GNU screen erases with the terminal's default colour unless its user
//               turned bce on, which the entry screen-bce (or any entry with the
//               flag) says; without a readable entry only a name with -bce counts
//
// Any other name goes by its terminfo entry's bce flag, and erases with the
// background when no entry can be read (what nearly every terminal in use does).
//
// Colours: 256 when the name says -256color or the entry's colors is 256 or more
// (kitty's xterm-kitty and alacritty's own entry say so without the name).
//
// Private modes: each is asked for with DECRQM at start-up and sent only when the
// terminal says it has it. Without an answer a mode is sent only where this table
// promises it: synchronized output in kitty, foot, WezTerm and contour. st does not
// take DECRQM (it logs each as an unknown sequence), so it is not asked; the Linux
// console and VT52 are asked nothing.
#include "console/terminal_kind.h"

#include <cstdio>
#include <memory>

#include <array>
#include <cstdint>

#include "console/terminal.h"
#include "text/text.h"

namespace console {

namespace {

struct KnownTerminal {
  std::string_view prefix;
  bool bce;
};

// Terminals with synchronized output, by the start of TERM.
constexpr std::string_view kSynchronizedTerminals[] = {"xterm-kitty", "foot", "wezterm", "contour"};

bool StartsWithOneOf(std::string_view term, auto const& prefixes) {
  for (std::string_view prefix : prefixes) {
    if (term.starts_with(prefix)) return true;
  }
  return false;
}

constexpr KnownTerminal kKnownTerminals[] = {
    {"xterm", true}, {"tmux", true},  {"linux", true}, {"alacritty", true}, {"kitty", true},
    {"rxvt", true},  {"vte", true},   {"gnome", true}, {"konsole", true},   {"foot", true},
};

// Names that show no colour.
constexpr std::string_view kMonoTerminals[] = {"vt52", "vt100", "vt102", "vt220", "vt320", "vt420"};

// Terminals that show part of a DCS string they do not know: the Linux console
// ignores ESC P and prints what follows, a VT52 has no DCS at all.
constexpr std::string_view kNoQueryTerminals[] = {"linux", "vt52"};

bool OneOf(std::string_view term, auto const& names) {
  for (std::string_view name : names) {
    if (term == name) return true;
  }
  return false;
}

std::optional<std::uint16_t> Short(const std::string& bytes, std::size_t at) {
  if (at + 2 > bytes.size()) return std::nullopt;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

constexpr std::uint16_t kLegacyMagic = 0432;
constexpr std::uint16_t kExtendedNumberMagic = 01036;
constexpr std::size_t kHeader = 12;

// Where the booleans and the numbers of a compiled entry start, and how many there
// are; nullopt when the bytes are no terminfo entry.
struct Layout {
  std::size_t booleans, bool_count, numbers, number_count, number_size;
};

std::optional<Layout> LayoutOf(const std::string& bytes) {
  const auto magic = Short(bytes, 0);
  const auto name_size = Short(bytes, 2);
  const auto bool_count = Short(bytes, 4);
  const auto number_count = Short(bytes, 6);
  if (!magic || !name_size || !bool_count || !number_count) return std::nullopt;
  if (*magic != kLegacyMagic && *magic != kExtendedNumberMagic) return std::nullopt;
  if (*name_size > 0x7FFF || *bool_count > 0x7FFF || *number_count > 0x7FFF) return std::nullopt;
  Layout l{kHeader + *name_size, *bool_count, 0, *number_count, *magic == kLegacyMagic ? 2u : 4u};
  if (bytes.size() < l.booleans + l.bool_count) return std::nullopt;
  l.numbers = l.booleans + l.bool_count;
  l.numbers += l.numbers % 2;  // the numbers start on an even byte
  return l;
}

// The boolean at index in a compiled entry's bytes; nullopt when they are not a
// terminfo entry.
std::optional<bool> FlagOf(const std::string& bytes, int index) {
  const auto l = LayoutOf(bytes);
  if (!l) return std::nullopt;
  if (index < 0 || static_cast<std::size_t>(index) >= l->bool_count) return false;  // not listed: absent
  return bytes[l->booleans + static_cast<std::size_t>(index)] == 1;
}

// The number at index: nullopt when absent or cancelled (negative), or when the bytes
// are no entry or end inside the numbers.
std::optional<int> NumberOf(const std::string& bytes, int index) {
  const auto l = LayoutOf(bytes);
  if (!l || index < 0 || static_cast<std::size_t>(index) >= l->number_count) return std::nullopt;
  const std::size_t at = l->numbers + static_cast<std::size_t>(index) * l->number_size;
  if (at + l->number_size > bytes.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = l->number_size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  const bool negative = l->number_size == 2 ? (value & 0x8000) != 0 : (value & 0x80000000) != 0;
  if (negative) return std::nullopt;
  return static_cast<int>(value);
}

// The first bytes of a compiled entry: its header, names, booleans and numbers, as
// far as the file has them (the strings after them are never read, and a buffer for
// the largest possible entry would cost the program 128 KiB of its peak memory);
// nullopt when it cannot be read. Read with C's stdio: a C++ file stream would set up
// the locales, which the screen program never needs.
std::optional<std::string> ReadEntry(const std::string& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return std::nullopt;
  std::string bytes(kHeader, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
  const auto name_size = Short(bytes, 2);
  const auto bool_count = Short(bytes, 4);
  const auto number_count = Short(bytes, 6);
  if (!name_size || !bool_count || !number_count) return bytes;
  // Room for either number size and the even-byte pad; LayoutOf checks the rest.
  const std::size_t wanted = kHeader + *name_size + *bool_count + 1 + 4 * std::size_t{*number_count};
  bytes.resize(wanted);
  bytes.resize(kHeader + std::fread(bytes.data() + kHeader, 1, wanted - kHeader, file.get()));
  return bytes;
}

// The bytes of the first readable, well-formed entry for term in dirs.
std::optional<std::string> FindEntry(std::string_view term, const std::vector<std::string>& dirs) {
  // A name is one file name: nothing that climbs out of the directory.
  if (term.empty() || term.find('/') != std::string_view::npos || term == "." || term == "..") {
    return std::nullopt;
  }
  const std::string letter(1, term[0]);
  std::string hex;
  text::AppendHex(hex, static_cast<unsigned char>(term[0]), 2, text::HexCase::Lower);
  for (const std::string& dir : dirs) {
    for (const std::string& sub : {letter, hex}) {
      auto bytes = ReadEntry(dir + "/" + sub + "/" + std::string(term));
      if (bytes && LayoutOf(*bytes)) return bytes;
    }
  }
  return std::nullopt;
}

}  // namespace

TerminalKind KindOfTerminal(std::string_view term, std::optional<bool> terminfo_bce,
                            std::optional<int> terminfo_colors) {
  TerminalKind kind;
  if (term.empty() || term == "dumb") {
    kind.addressable = false;
    kind.colour = false;
    kind.answers_queries = false;
    kind.answers_mode_queries = false;
    return kind;
  }
  kind.colour = !OneOf(term, kMonoTerminals) && !term.ends_with("-mono") && !term.ends_with("-m");
  kind.palette256 = kind.colour && (term.find("-256color") != std::string_view::npos || terminfo_colors >= 256);
  kind.answers_queries = !OneOf(term, kNoQueryTerminals);
  kind.answers_mode_queries = kind.answers_queries && !term.starts_with("st-") && term != "st";
  kind.synchronized_output = StartsWithOneOf(term, kSynchronizedTerminals);
  kind.hides_cursor_on_black = kind.answers_queries && term.starts_with("rxvt");
  if (term.find("screen") != std::string_view::npos) {
    kind.erases_with_background = terminfo_bce.value_or(term.find("-bce") != std::string_view::npos);
    return kind;
  }
  for (const KnownTerminal& known : kKnownTerminals) {
    if (term.starts_with(known.prefix)) {
      kind.erases_with_background = known.bce;
      return kind;
    }
  }
  kind.erases_with_background = terminfo_bce.value_or(true);
  return kind;
}

std::vector<std::string> TerminfoDirs(const char* terminfo, const char* home, const char* terminfo_dirs) {
  constexpr std::string_view kSystemDir = "/usr/share/terminfo";
  std::vector<std::string> dirs;
  if (terminfo != nullptr && *terminfo != '\0') dirs.emplace_back(terminfo);
  if (home != nullptr && *home != '\0') dirs.push_back(std::string(home) + "/.terminfo");
  if (terminfo_dirs != nullptr && *terminfo_dirs != '\0') {
    std::string_view rest(terminfo_dirs);
    for (;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      dirs.emplace_back(dir.empty() ? kSystemDir : dir);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (std::string_view dir : {std::string_view("/etc/terminfo"), std::string_view("/lib/terminfo"), kSystemDir}) {
    dirs.emplace_back(dir);
  }
  return dirs;
}

std::optional<bool> TerminfoFlag(std::string_view term, const std::vector<std::string>& dirs, int index) {
  const auto bytes = FindEntry(term, dirs);
  return bytes ? FlagOf(*bytes, index) : std::nullopt;
}

std::optional<int> TerminfoNumber(std::string_view term, const std::vector<std::string>& dirs, int index) {
  const auto bytes = FindEntry(term, dirs);
  return bytes ? NumberOf(*bytes, index) : std::nullopt;
}

std::optional<std::string> TerminalRefusal(const char* term) {
  const TerminalKind kind = KindOfTerminal(term == nullptr ? std::string_view() : std::string_view(term), true);
  if (kind.addressable) return std::nullopt;
  const std::string named = term == nullptr ? std::string("TERM is not set")
                            : *term == '\0' ? std::string("TERM is empty")
                                            : "TERM is \"" + std::string(term) + "\"";
  return named + "; needs a terminal with cursor addressing, at least 80x25";
}

}  // namespace console
