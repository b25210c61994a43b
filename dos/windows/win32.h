// What the Windows files of every folder share: file names UTF-8 inside and UTF-16 at
// the API, and Win32 error codes turned into the errno values of the FileOps seam.
#pragma once

#include <string>
#include <string_view>

namespace dos::win32 {

// UTF-8 to UTF-16; nullopt-like empty result with *ok false for text that is not UTF-8.
std::wstring Widen(std::string_view utf8, bool* ok = nullptr);
// UTF-16 to UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string Narrow(std::wstring_view wide);

// The errno value (or DosError code) for a Win32 error: an errno where one says the
// same (2 ENOENT, 5 EACCES, 80 EEXIST, 112 ENOSPC ...), so that messages read as on
// POSIX; the DOS code itself where only DOS has a number for it (3 path not found, the
// device errors 19-31, the sharing and lock violations 32 and 33).
int ErrnoFromWin32(unsigned long code);
// Sets errno from GetLastError() and gives -1, the failure of a POSIX call.
int FailFromLastError();

}  // namespace dos::win32
