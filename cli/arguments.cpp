// What the commands share of their arguments.
#include <string>

#include "cli/command.h"

namespace cli {

void NoOperands(const Arguments& args) {
  if (!args.operands.empty()) throw Failure{"unexpected argument '" + args.operands.front() + "'"};
}

}  // namespace cli
