// The command line: the programs take no arguments but --help and --version.
#include <ostream>
#include <string>

#include "dos/dos.h"

namespace dos {
namespace {

// GNU long options may be abbreviated to any unambiguous prefix.
bool IsLongOption(std::string_view arg, std::string_view option) {
  return arg.size() > 2 && option.starts_with(arg);
}

}  // namespace

std::optional<int> HandleStandardOptions(std::string_view program, std::string_view usage,
                                         std::string_view version_line,
                                         std::span<const std::string_view> args, std::ostream& out,
                                         std::ostream& err) {
  auto fail = [&](const std::string& message) {
    err << program << ": " << message << "\n"
        << "Try '" << program << " --help' for more information.\n";
    return 1;
  };
  // Options count wherever they stand (up to "--"), as getopt would permute them;
  // operands are refused only after that.
  std::optional<std::string_view> operand;
  bool options_done = false;
  for (std::string_view arg : args) {
    if (options_done || arg == "-" || !arg.starts_with("-")) {
      if (!operand) operand = arg;
      continue;
    }
    if (arg == "--") {
      options_done = true;
    } else if (IsLongOption(arg, "--help")) {
      out << usage;
      return 0;
    } else if (IsLongOption(arg, "--version")) {
      out << version_line << '\n';
      return 0;
    } else if (arg.starts_with("--")) {
      return fail("unrecognized option '" + std::string(arg) + "'");
    } else {
      return fail(std::string("invalid option -- '") + arg[1] + "'");
    }
  }
  if (operand) return fail("extra operand '" + std::string(*operand) + "'");
  return std::nullopt;
}

}  // namespace dos
