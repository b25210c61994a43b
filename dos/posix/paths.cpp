// The separator of a path's parts on a POSIX system.
#include "dos/dos.h"

namespace dos {

bool IsPathSeparator(char c) { return c == '/'; }

}  // namespace dos
