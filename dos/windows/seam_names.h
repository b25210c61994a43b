// The POSIX names that the FileOps seam speaks, for Windows: its C runtime has the open
// flags, modes and errno values of the files DOS knew, and the Win32 FileOps gives the
// rest below the meaning they have on POSIX. Values clear of the runtime's own.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#define O_NONBLOCK 0x01000000  // a handle never waits on open: every Win32 open is so
#define O_NOCTTY 0x02000000    // no controlling terminal to take: nothing to do
#define O_CLOEXEC 0x04000000   // Win32 handles are not inherited unless asked for
#define O_DIRECTORY 0x08000000
#define O_NOFOLLOW 0x10000000   // a link itself is opened, not what it leads to

#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8

#define EDQUOT 200

// The file type of a symbolic link, which the Win32 FileOps never reports: a link is
// taken for what it is, as Windows' own programs take it.
#define S_IFLNK 0xA000
#define S_ISLNK(m) (((m) & S_IFMT) == S_IFLNK)
