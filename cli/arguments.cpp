// What the commands check of their operands.
#include <string>

#include "cli/command.h"

namespace cli {

void NoOperands(const Arguments& args) {
  if (!args.operands.empty()) throw Failure{"unexpected argument '" + args.operands.front() + "'"};
}

}  // namespace cli
