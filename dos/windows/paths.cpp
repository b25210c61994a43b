// The separator of a path's parts on Windows, which takes either slash.
#include "dos/dos.h"

namespace dos {

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace dos
