// The process's own id on Windows.
#include <windows.h>

#include "dos/dos.h"

namespace dos {

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

}  // namespace dos
