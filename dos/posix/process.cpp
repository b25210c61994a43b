// The process's own id on a POSIX system.
#include <unistd.h>

#include "dos/dos.h"

namespace dos {

long ProcessId() { return static_cast<long>(::getpid()); }

}  // namespace dos
