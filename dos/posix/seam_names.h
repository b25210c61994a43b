// The POSIX names that the FileOps seam speaks (open flags, file modes, flock
// operations, errno values), from the system's own headers.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
