// The one option parser: a table of command lines and what each gives.
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dos.h"

namespace {

using dos::OptionKind;

// Runs tables of command lines through ParseOptions, first with options and operands alone, then
// with a list of command words, and checks what comes back. Shown flattens the parsed options and
// operands into one string, so that a row can state its whole expected outcome. The error text and
// the command's position are compared apart from it. The last test covers how such an error text
// is printed for the user.
constexpr std::array<dos::Option, 5> kOptions{{
    {"format", 0, OptionKind::Value},
    {"force", 0, OptionKind::Flag},
    {"quiet", 'q', OptionKind::Flag},
    {"", 'C', OptionKind::Value},
    dos::kVersionOption,
}};
// The order matters: the message for an unknown command lists the words as they stand here.
constexpr std::array<std::string_view, 3> kCommands{"report", "export", "what-if"};

// "name=value name=value | operand operand".
std::string Shown(const dos::ParsedOptions& parsed) {
  std::string text;
  // A flag has an empty value and shows as "quiet=", so -q followed by b gives "quiet= | b". With
  // no options at all the text begins with the space before the bar.
  for (const auto& given : parsed.given) text += (text.empty() ? "" : " ") + given.name + "=" + given.value;
  text += " |";
  for (const std::string& operand : parsed.operands) text += " " + operand;
  return text;
}

TEST(ParseOptions, CommandLines) {
  const struct {
    const char* name;
    std::vector<std::string_view> args;
    std::string parsed;  // Shown, when there is no error
    std::string error;
  } cases[] = {
      {"nothing", {}, " |", ""},
      {"value as the next argument", {"--format", "csv", "x"}, "format=csv | x", ""},
      {"value after =, empty too", {"--format=csv", "--format="}, "format=csv format= |", ""},
      {"a prefix", {"--form=json", "--qu"}, "format=json quiet= |", ""},
      {"the next argument is a value whatever it looks like", {"--format", "--quiet"}, "format=--quiet |", ""},
      {"options anywhere up to --", {"a", "-q", "b", "--", "--format", "-"}, "quiet= | a b --format -", ""},
      {"letters grouped, values attached or next", {"-qC", "dir", "-Cother"}, "quiet= C=dir C=other |", ""},
      {"help, long and short, ends the parse", {"-h", "--bogus"}, "help= |", ""},
      {"version by its prefix ends the parse", {"--v", "-x"}, "version= |", ""},
      {"help by its prefix", {"--he"}, "help= |", ""},
      {"an error before help", {"--bogus", "--help"}, "", "unrecognized option '--bogus'"},
      {"unknown long option with a value", {"--bogus=1"}, "", "unrecognized option '--bogus=1'"},
      {"no name", {"--=x"}, "", "unrecognized option '--=x'"},
      {"ambiguous", {"--fo"}, "", "option '--fo' is ambiguous; possibilities: '--format' '--force'"},
      {"value missing", {"--form"}, "", "option '--format' requires an argument"},
      {"value not allowed", {"--force=yes"}, "", "option '--force' doesn't allow an argument"},
      {"unknown letter", {"-qx"}, "", "invalid option -- 'x'"},
      {"letter's value missing", {"-C"}, "", "option requires an argument -- 'C'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const dos::ParsedOptions parsed = dos::ParseOptions(c.args, kOptions);
    EXPECT_EQ(parsed.error, c.error);
    // After an error the parsed options are not compared, which is why those rows leave the field
    // empty.
    if (c.error.empty()) {
      EXPECT_EQ(Shown(parsed), c.parsed);
    }
    // Without a list of commands a plain word is an operand, so no position may be reported.
    EXPECT_FALSE(parsed.command);
  }

  const dos::ParsedOptions twice = dos::ParseOptions(std::vector<std::string_view>{"--format=a", "--format=b"}, kOptions);
  EXPECT_TRUE(twice.Has("format"));
  EXPECT_FALSE(twice.Has("force"));
  // Both values are kept in the order given, and Get answers with the later one. The fallback is
  // for an option that was not given.
  EXPECT_EQ(twice.Get("format", "none"), "b");
  EXPECT_EQ(twice.Get("force", "none"), "none");
}

// With commands, the options end at the command word; all after it is the command's.
TEST(ParseOptions, Commands) {
  const struct {
    const char* name;
    std::vector<std::string_view> args;
    std::string parsed;
    // The index of the command word within args, where option values and "--" count too: after
    // "-C" and "d", "report" is at 2. It stays empty when help ends the parse first.
    std::optional<std::size_t> command;
    std::string error;
  } cases[] = {
      {"options, then a command and its own", {"-C", "d", "report", "--bogus", "-x"}, "C=d |", 2, ""},
      {"after --", {"--", "what-if"}, " |", 1, ""},
      {"help before a command", {"--help", "report"}, "help= |", std::nullopt, ""},
      {"no command", {"-q"}, "quiet= |", std::nullopt, ""},
      {"an unknown word", {"CLASS25", "--help"}, "", std::nullopt,
       "unknown command 'CLASS25' (report, export or what-if)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In the first row "--bogus" is no error, because it comes after the command word and is left
    // for the command to judge.
    const dos::ParsedOptions parsed = dos::ParseOptions(c.args, kOptions, kCommands);
    EXPECT_EQ(parsed.error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(Shown(parsed), c.parsed);
    }
    // Checked on errors as well: an unknown word must not leave a position behind.
    EXPECT_EQ(parsed.command, c.command);
  }
}

TEST(ParseOptions, UsageErrorPointsToHelp) {
  std::ostringstream err;
  EXPECT_EQ(dos::WriteUsageError(err, "datalift", "invalid option -- 'x'"), 1);
  // The message goes in without program name or line end; both are added here, and the name
  // appears again in the hint.
  EXPECT_EQ(err.str(), "datalift: invalid option -- 'x'\nTry 'datalift --help' for more information.\n");
}

}  // namespace
