// The command line: GNU-style options for both programs and pelvar's commands, with
// one wording of each error.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace dos {
namespace {

// The name an option is recorded under, whichever way it was typed: -h, --he and --help all give
// "help", so Has and Get need to know only the long name.
std::string Key(const Option& option) {
  return option.name.empty() ? std::string(1, option.letter) : std::string(option.name);
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// "report, export or import".
std::string ListOf(std::span<const std::string_view> words) {
  std::string list;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The last word gets " or " and the earlier ones a comma: two words give "a or b", three give
    // "a, b or c".
    if (i > 0) list += i + 1 == words.size() ? " or " : ", ";
    list += words[i];
  }
  return list;
}

// Good for one Run, which moves the result out. i_ is the shared position in the arguments: Run
// steps through them, and Long and Letters move it on once more when an option takes the next
// argument as its value. The arguments and commands are held as spans, so the caller's arrays must
// outlive the parser.
class Parser {
 public:
  Parser(std::span<const std::string_view> args, std::span<const Option> options,
         std::span<const std::string_view> commands)
      : args_(args), commands_(commands) {
    known_.assign(options.begin(), options.end());
    known_.push_back(kHelpOption);
  }

  ParsedOptions Run() {
    bool options_done = false;
    for (i_ = 0; i_ < args_.size(); ++i_) {
      const std::string_view arg = args_[i_];
      // A lone "-" and an empty argument count as operands, and after "--" so does everything
      // else.
      if (options_done || arg == "-" || !arg.starts_with("-")) {
        if (!commands_.empty()) return Command();
        parsed_.operands.emplace_back(arg);
        continue;
      }
      if (arg == "--") {
        options_done = true;
        continue;
      }
      // False means either an error or a Final option; only parsed_.error tells them apart.
      const bool go_on = arg.starts_with("--") ? Long(arg.substr(2)) : Letters(arg.substr(1));
      if (!go_on) break;
    }
    return std::move(parsed_);
  }

 private:
  ParsedOptions Command() {
    const std::string_view word = args_[i_];
    if (std::find(commands_.begin(), commands_.end(), word) == commands_.end()) {
      parsed_.error = "unknown command " + Quoted(word) + " (" + ListOf(commands_) + ")";
    } else {
      parsed_.command = i_;
    }
    return std::move(parsed_);
  }

  bool Error(std::string message) {
    parsed_.error = std::move(message);
    return false;
  }

  // Records the option; false when the parse ends with it.
  bool Take(const Option& option, std::string value) {
    parsed_.given.push_back({Key(option), std::move(value)});
    // Stopping at a Final option leaves later arguments unchecked: "--help --bogus" is no error,
    // while "--bogus --help" is one.
    return option.kind != OptionKind::Final;
  }

  bool Long(std::string_view body) {
    // Without a '=' eq is npos and substr takes the whole body as the name.
    const std::size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    const std::string shown = "--" + std::string(name);
    std::vector<const Option*> matches;
    for (const Option& option : known_) {
      if (option.name.empty() || !option.name.starts_with(name)) continue;
      // An exact name wins over longer names that begin with it, and drops any prefix matches
      // gathered before it.
      if (option.name == name) {
        matches = {&option};
        break;
      }
      matches.push_back(&option);
    }
    // An empty name, as in "--=x", is a prefix of every long name, so it is refused before the
    // matches are counted.
    if (name.empty() || matches.empty()) return Error("unrecognized option " + Quoted("--" + std::string(body)));
    if (matches.size() > 1) {
      std::string possible;
      for (const Option* option : matches) possible += " '--" + std::string(option->name) + "'";
      return Error("option " + Quoted(shown) + " is ambiguous; possibilities:" + possible);
    }
    const Option& option = *matches.front();
    const std::string full = "--" + std::string(option.name);
    if (option.kind != OptionKind::Value) {
      if (eq != std::string_view::npos) return Error("option " + Quoted(full) + " doesn't allow an argument");
      return Take(option, {});
    }
    // "--format=" gives an empty value, which still counts as given.
    if (eq != std::string_view::npos) return Take(option, std::string(body.substr(eq + 1)));
    if (i_ + 1 >= args_.size()) return Error("option " + Quoted(full) + " requires an argument");
    // The next argument is the value even if it begins with a dash. The increment keeps Run from
    // parsing it again.
    return Take(option, std::string(args_[++i_]));
  }

  bool Letters(std::string_view letters) {
    for (std::size_t k = 0; k < letters.size(); ++k) {
      const char letter = letters[k];
      // A letter of 0 means the option has no short form, so it must not match.
      const auto option = std::find_if(known_.begin(), known_.end(),
                                       [&](const Option& o) { return o.letter != 0 && o.letter == letter; });
      if (option == known_.end()) return Error("invalid option -- " + Quoted(std::string(1, letter)));
      if (option->kind != OptionKind::Value) {
        if (!Take(*option, {})) return false;
        continue;
      }
      // The rest of the group is the value, so -CDIR gives "DIR"; a '=' there is kept as part of
      // it.
      if (k + 1 < letters.size()) return Take(*option, std::string(letters.substr(k + 1)));
      if (i_ + 1 >= args_.size()) return Error("option requires an argument -- " + Quoted(std::string(1, letter)));
      return Take(*option, std::string(args_[++i_]));
    }
    return true;
  }

  std::span<const std::string_view> args_;
  std::span<const std::string_view> commands_;
  std::vector<Option> known_;
  std::size_t i_ = 0;
  ParsedOptions parsed_;
};

}  // namespace

bool ParsedOptions::Has(std::string_view name) const {
  return std::any_of(given.begin(), given.end(), [&](const Given& g) { return g.name == name; });
}

std::string ParsedOptions::Get(std::string_view name, std::string fallback) const {
  // Searching from the end lets a repeated option override its earlier values.
  const auto last = std::find_if(given.rbegin(), given.rend(), [&](const Given& g) { return g.name == name; });
  return last == given.rend() ? fallback : last->value;
}

ParsedOptions ParseOptions(std::span<const std::string_view> args, std::span<const Option> options,
                           std::span<const std::string_view> commands) {
  return Parser(args, options, commands).Run();
}

int WriteUsageError(std::ostream& err, std::string_view program, std::string_view error) {
  err << program << ": " << error << "\n"
      << "Try '" << program << " --help' for more information.\n";
  return 1;
}

std::optional<int> HandleStandardOptions(std::string_view program, std::string_view usage,
                                         std::string_view version_line,
                                         std::span<const std::string_view> args, std::ostream& out,
                                         std::ostream& err) {
  const Option options[] = {kVersionOption};
  // Only --version is passed, since the parser adds --help itself.
  const ParsedOptions parsed = ParseOptions(args, options);
  if (!parsed.error.empty()) return WriteUsageError(err, program, parsed.error);
  if (parsed.Has("help")) {
    out << usage;
    return 0;
  }
  if (parsed.Has("version")) {
    out << version_line << '\n';
    return 0;
  }
  // Operands are checked last, so "x --help" still prints the usage.
  if (!parsed.operands.empty()) return WriteUsageError(err, program, "extra operand " + Quoted(parsed.operands.front()));
  return std::nullopt;
}

}  // namespace dos
