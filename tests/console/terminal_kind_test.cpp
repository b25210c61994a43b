// What a terminal's name and terminfo tell: colours, background erase, known quirks.
#include "console/terminal_kind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "support/support.h"

namespace console {
namespace {

// Checks how a terminal's name, together with what its terminfo entry says, decides the features
// the console may use, and how that entry is found and read. The first tests pass terminfo values
// straight to KindOfTerminal and need no files. The last two build compiled entries byte by byte
// with Entry, store them in a scratch directory through WriteEntry, and read single values back
// with TerminfoFlag and TerminfoNumber. Throughout, an empty optional means that terminfo gave no
// answer, which is not the same as false or 0.
TEST(TerminalKind, DecidedByNameAndTerminfo) {
  struct Case {
    const char* term;
    std::optional<bool> terminfo_bce;
    bool addressable, colour, bce, palette256, queries;
  };
  const Case cases[] = {
      // name                    terminfo      addr   colour bce    256    query
      {"xterm", true, true, true, true, false, true},
      {"xterm-256color", true, true, true, true, true, true},
      {"xterm-kitty", false, true, true, true, false, true},
      {"tmux-256color", false, true, true, true, true, true},  // tmux erases with the background
      {"tmux", std::nullopt, true, true, true, false, true},
      {"linux", true, true, true, true, false, false},        // shows a DCS it does not know
      {"alacritty", std::nullopt, true, true, true, false, true},
      {"rxvt-unicode-256color", true, true, true, true, true, true},
      {"screen", false, true, true, false, false, true},
      {"screen", std::nullopt, true, true, false, false, true},
      {"screen.xterm-256color", false, true, true, false, true, true},
      {"screen-256color", std::nullopt, true, true, false, true, true},
      {"screen-bce", true, true, true, true, false, true},
      {"screen-256color-bce", std::nullopt, true, true, true, true, true},
      {"myscreen", std::nullopt, true, true, false, false, true},  // unknown, but a screen
      {"screen", true, true, true, true, false, true},             // its user turned bce on
      {"st-256color", false, true, true, false, true, true},       // unknown: terminfo decides
      {"wezterm", std::nullopt, true, true, true, false, true},    // unknown, no entry: erases
      {"vt100", false, true, false, false, false, true},
      {"vt220", false, true, false, false, false, true},
      {"vt52", std::nullopt, true, false, true, false, false},
      {"xterm-mono", true, true, false, true, false, true},
      {"dumb", false, false, false, true, false, false},
      {"", std::nullopt, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    // No colour count is passed, so palette256 follows from the name alone here.
    const TerminalKind kind = KindOfTerminal(c.term, c.terminfo_bce);
    EXPECT_EQ(kind.addressable, c.addressable);
    EXPECT_EQ(kind.colour, c.colour);
    // Without colour there is no background to erase with, so bce in the colourless rows is not
    // compared.
    if (kind.colour) {
      EXPECT_EQ(kind.erases_with_background, c.bce);
    }
    EXPECT_EQ(kind.palette256, c.palette256);
    EXPECT_EQ(kind.answers_queries, c.queries);
  }
}

// The 256-colour palette by terminfo's colors whatever the name; which terminals are
// asked DECRQM, and which have synchronized output without being asked.
TEST(TerminalKind, ColoursFromTerminfoAndModesFromTheTable) {
  struct Case {
    const char* term;
    std::optional<int> colors;
    bool palette256, mode_queries, sync;
  };
  // The count can add the palette to a name that does not promise it (alacritty with 256), but a
  // low count does not take it from a name that does, and a terminal without colour never gets it.
  const Case cases[] = {
      {"xterm-kitty", 256, true, true, true},
      {"alacritty", 256, true, true, false},
      {"alacritty", std::nullopt, false, true, false},
      {"xterm", 8, false, true, false},
      {"xterm-direct", 0x1000000, true, true, false},
      {"xterm-256color", 8, true, true, false},  // the name is enough
      {"st-256color", 256, true, false, false},  // st logs DECRQM as unknown
      {"st", 8, false, false, false},
      {"foot", 256, true, true, true},
      {"wezterm", std::nullopt, false, true, true},
      {"linux", 8, false, false, false},
      {"vt100", 256, false, true, false},        // no colour at all
  };
  for (const Case& c : cases) {
    // The count is part of the trace because alacritty appears twice.
    SCOPED_TRACE(std::string(c.term) + " colors " + (c.colors ? std::to_string(*c.colors) : "-"));
    const TerminalKind kind = KindOfTerminal(c.term, std::nullopt, c.colors);
    EXPECT_EQ(kind.palette256, c.palette256);
    EXPECT_EQ(kind.answers_mode_queries, c.mode_queries);
    EXPECT_EQ(kind.synchronized_output, c.sync);
  }
  // A quirk tied to the name: both calls pass the same terminfo value.
  EXPECT_TRUE(KindOfTerminal("rxvt-unicode-256color", true).hides_cursor_on_black);
  EXPECT_FALSE(KindOfTerminal("xterm-256color", true).hides_cursor_on_black);
}

// The result is the message to show, or nullopt when the terminal will do. A null pointer and an
// empty string are told apart in the wording.
TEST(TerminalKind, DumbOrMissingTermIsRefused) {
  EXPECT_EQ(TerminalRefusal(nullptr),
            "TERM is not set; needs a terminal with cursor addressing, at least 80x25");
  EXPECT_EQ(TerminalRefusal(""), "TERM is empty; needs a terminal with cursor addressing, at least 80x25");
  EXPECT_EQ(TerminalRefusal("dumb"),
            "TERM is \"dumb\"; needs a terminal with cursor addressing, at least 80x25");
  // An unknown name is let through; only a missing, empty or "dumb" one is refused here.
  for (const char* term : {"vt100", "vt220", "xterm", "screen", "linux", "unknown-thing"}) {
    EXPECT_EQ(TerminalRefusal(term), std::nullopt) << term;
  }
}

// The first argument is used as it is, the second gets "/.terminfo" appended, and the third is
// split at colons, where an empty piece stands for /usr/share/terminfo. The system directories
// follow, and repeats are kept, so that one is listed twice.
TEST(TerminalKind, TerminfoSearchOrder) {
  EXPECT_EQ(TerminfoDirs("/t", "/home/u", "/a::/b"),
            (std::vector<std::string>{"/t", "/home/u/.terminfo", "/a", "/usr/share/terminfo", "/b", "/etc/terminfo",
                                      "/lib/terminfo", "/usr/share/terminfo"}));
  // Null and empty arguments add nothing; an empty home must not turn into "/.terminfo".
  EXPECT_EQ(TerminfoDirs(nullptr, "", nullptr),
            (std::vector<std::string>{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}));
}

// A compiled entry as tic writes it: the header of six little-endian shorts, the
// names, one byte per boolean, then on an even byte the numbers, two bytes each in
// the legacy format and four in the extended-number one (what follows is not read).
std::string Entry(std::uint16_t magic, std::string_view names, const std::vector<std::uint8_t>& booleans,
                  const std::vector<int>& numbers = {}) {
  std::string out;
  // Low byte first: 256 in two bytes is 00 01. A -1 becomes FF bytes at either width, the mark of
  // an absent number.
  const auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(magic, 2);
  // The size of the names includes their closing NUL.
  put(static_cast<std::uint16_t>(names.size() + 1), 2);
  put(static_cast<std::uint16_t>(booleans.size()), 2);
  put(static_cast<std::uint16_t>(numbers.size()), 2);
  put(0, 2);
  put(0, 2);
  out += names;
  out += '\0';
  for (std::uint8_t b : booleans) out += static_cast<char>(b);
  // The 12-byte header is even, so the pad depends only on the names and booleans.
  if (out.size() % 2 != 0) out += '\0';
  for (int n : numbers) put(static_cast<std::uint32_t>(n), magic == 0432 ? 2 : 4);
  return out;
}

// Numbers up to colors (index 13), the rest absent.
std::vector<int> Numbers(int colors) {
  // One slot past the index, so colors is the last number in the entry.
  std::vector<int> n(kTerminfoColors + 1, -1);
  n[0] = 80;
  n[kTerminfoColors] = colors;
  return n;
}

// Needs a count of at least 2 for b[1]. When the list is too short to reach bce, the bce argument
// is dropped without notice.
std::vector<std::uint8_t> Booleans(std::size_t count, bool bce) {
  std::vector<std::uint8_t> b(count, 0);
  b[1] = 1;  // am, as nearly every entry has
  if (count > kTerminfoBce) b[kTerminfoBce] = bce ? 1 : 0;
  return b;
}

// The magic numbers in octal; 0432 is 0x011A, stored as the bytes 1A 01.
constexpr std::uint16_t kLegacy = 0432, kExtended = 01036;

// Entries lie in a subdirectory of the search directory, so the parents are made first;
// directories that already exist do no harm.
void WriteEntry(testsupport::ScenarioDir& dir, const std::string& rel, const std::string& bytes) {
  std::filesystem::create_directories((dir.path() / rel).parent_path());
  dir.WriteFile(rel, bytes);
}

TEST(TerminalKind, ReadsBceFromCompiledTerminfo) {
  testsupport::ScenarioDir dir;
  const auto write = [&](const std::string& rel, const std::string& bytes) { WriteEntry(dir, rel, bytes); };
  write("first/a/alpha", Entry(kLegacy, "alpha|legacy entry with bce", Booleans(38, true)));
  write("first/b/beta", Entry(kExtended, "beta|extended-number entry without bce", Booleans(38, false)));
  // 0x67 is the code of 'g': the other directory naming, tried when there is no "g" directory.
  write("first/67/gamma", Entry(kExtended, "gamma|in a hex directory", Booleans(30, true)));
  // The entry is valid and merely ends early, so bce reads as false, not as unknown.
  write("first/s/short", Entry(kLegacy, "short|booleans end before bce", Booleans(5, true)));
  write("first/b/broken", "\x1a\x01\xff");                       // cut inside the header
  // An unreadable entry does not end the search. Both "broken" and "wrong" have a good copy in
  // second, with opposite values to show that it was the one read.
  write("first/w/wrong", Entry(0x1234, "wrong|no magic", Booleans(38, true)));
  write("second/b/broken", Entry(kLegacy, "broken|found further on", Booleans(38, true)));
  write("second/w/wrong", Entry(kLegacy, "wrong|found further on", Booleans(38, false)));
  // Twelve header bytes and six for the name leave 2 of the 38 booleans. With no other copy, the
  // answer is nullopt.
  write("first/t/trunc", Entry(kLegacy, "trunc", Booleans(38, true)).substr(0, 20));

  // The first directory does not exist and must simply be passed over.
  const std::vector<std::string> dirs{(dir.path() / "missing").string(), (dir.path() / "first").string(),
                                      (dir.path() / "second").string()};
  struct Case {
    const char* term;
    std::optional<bool> bce;
  };
  // "../first/a/alpha" would reach a real entry if joined below "first/.", so nullopt shows that
  // such a name is not followed as a path.
  const Case cases[] = {
      {"alpha", true}, {"beta", false}, {"gamma", true}, {"short", false},
      {"broken", true}, {"wrong", false}, {"trunc", std::nullopt}, {"absent", std::nullopt},
      {"../first/a/alpha", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(TerminfoFlag(c.term, dirs, kTerminfoBce), c.bce);
  }
  EXPECT_EQ(TerminfoFlag("alpha", dirs, 1), true) << "any boolean by its index";
}

TEST(TerminalKind, ReadsColorsFromCompiledTerminfo) {
  testsupport::ScenarioDir dir;
  const auto write = [&](const std::string& rel, const std::string& bytes) { WriteEntry(dir, rel, bytes); };
  // Odd names plus booleans, so that the numbers start after a pad byte.
  write("d/k/kitty", Entry(kLegacy, "kitty|legacy, 256 colours", Booleans(38, true), Numbers(256)));
  // Does not fit in two bytes, where it would be cut to 0, so it needs the four-byte format.
  write("d/d/direct", Entry(kExtended, "direct|extended, 24-bit colour", Booleans(37, true), Numbers(0x1000000)));
  write("d/e/eight", Entry(kLegacy, "eight", Booleans(38, true), Numbers(8)));
  write("d/n/none", Entry(kLegacy, "none|colors absent", Booleans(38, true), Numbers(-1)));
  // Only two numbers; the 8 at index 1 must not be taken for colors.
  write("d/f/few", Entry(kLegacy, "few|numbers end before colors", Booleans(38, true), {80, 8}));
  // The numbers start at 12 + 4 + 38 = 54, so 60 bytes hold three of them; colors would be at 54 +
  // 2 * 13 = 80.
  write("d/c/cut", Entry(kLegacy, "cut", Booleans(38, true), Numbers(256)).substr(0, 60));
  const std::vector<std::string> dirs{(dir.path() / "d").string()};
  struct Case {
    const char* term;
    std::optional<int> colors;
  };
  // Unlike a boolean past the end, a missing number has no default and gives nullopt.
  const Case cases[] = {{"kitty", 256}, {"direct", 0x1000000}, {"eight", 8}, {"none", std::nullopt},
                        {"few", std::nullopt}, {"cut", std::nullopt}, {"absent", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(TerminfoNumber(c.term, dirs, kTerminfoColors), c.colors);
  }
  EXPECT_EQ(TerminfoNumber("kitty", dirs, 0), 80) << "any number by its index";
}

}  // namespace
}  // namespace console
