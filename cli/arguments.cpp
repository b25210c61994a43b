// The commands' options and operands.
#include <string>
#include <vector>

#include "cli/command.h"

namespace cli {

Arguments ParseArguments(std::span<const std::string_view> args, std::span<const OptionSpec> specs) {
  Arguments parsed;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_done || arg == "-" || !arg.starts_with("-")) {
      parsed.operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (!arg.starts_with("--")) throw Failure{"unknown option '" + std::string(arg) + "'"};
    const std::string_view body = arg.substr(2);
    const std::size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    std::vector<OptionSpec> matches;
    const OptionSpec help{"help", false};
    for (const OptionSpec& known : specs) {
      if (known.name == name) {
        matches = {known};
        break;
      }
      if (known.name.starts_with(name)) matches.push_back(known);
    }
    if (matches.empty() && help.name.starts_with(name)) matches.push_back(help);
    if (matches.size() != 1) {
      throw Failure{(matches.empty() ? "unknown option '" : "ambiguous option '") + std::string(arg) + "'"};
    }
    const OptionSpec& known = matches.front();
    std::string value;
    if (known.takes_value) {
      if (eq != std::string_view::npos) {
        value = std::string(body.substr(eq + 1));
      } else if (i + 1 < args.size()) {
        value = std::string(args[++i]);
      } else {
        throw Failure{"option '--" + std::string(known.name) + "' needs a value"};
      }
    } else if (eq != std::string_view::npos) {
      throw Failure{"option '--" + std::string(known.name) + "' takes no value"};
    }
    parsed.options[std::string(known.name)] = value;
  }
  return parsed;
}

void NoOperands(const Arguments& args) {
  if (!args.operands.empty()) throw Failure{"unexpected argument '" + args.operands.front() + "'"};
}

}  // namespace cli
