// One writer per database on Windows: LockFileEx on a hidden file beside CLASS25. The
// file names its holder, and the system deletes it when the last handle to it closes,
// which a killed program's handles do as well: nothing stays in the folder.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>

#include "classdb/classdb.h"
#include "dos/windows/win32.h"

namespace classdb {
namespace {

using dos::BaseName;
using dos::DirectoryOf;
using dos::JoinPath;

// What the holder writes into the hold file: its program's name and its process id.
std::string HolderRecord(std::string_view program) { return std::string(program) + " " + std::to_string(dos::ProcessId()); }

// "another pelvar (process 1234)", "datalift (process 99)", or without the number
// when the holder has not written it yet.
std::string HolderText(HANDLE hold, std::string_view program) {
  char buf[128] = {};
  DWORD n = 0;
  OVERLAPPED at{};  // from the start, whatever the handle's position
  if (!ReadFile(hold, buf, sizeof buf - 1, &n, &at)) n = 0;
  const std::string record(buf, n);
  const std::size_t space = record.find(' ');
  const std::string name = record.substr(0, space);
  const std::string pid = space == std::string::npos ? std::string() : record.substr(space + 1);
  std::string text = name.empty() || name == program ? "another " + std::string(program) : name;
  if (!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos) text += " (process " + pid + ")";
  return text;
}

// With the hold taken no writer is at work, so the save files beside the database are
// leftovers of writers that were killed; only plain files of those names go.
void RemoveLeftoverSaves(const std::string& dir, const std::string& base, dos::FileOps& ops) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(dos::win32::Widen(JoinPath(dir, ".*.new")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = dos::win32::Narrow(found.cFileName);
    const DWORD attributes = found.dwFileAttributes;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        dos::IsReplacementName(name, base)) {
      ops.Unlink(JoinPath(dir, name));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Opens (or makes) the hold file. A holder that is just closing leaves it about to be
// deleted, which no one may open: that takes a moment, and then it is made anew.
HANDLE OpenHoldFile(const std::wstring& path) {
  for (int attempt = 0;; ++attempt) {
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED || attempt == 20) return h;
    Sleep(10);
  }
}

std::string HoldFileName(const std::string& target) {
  return JoinPath(DirectoryOf(target), "." + BaseName(target) + ".hold");
}

}  // namespace

std::optional<DatabaseHold> HoldDatabase(const std::string& directory, std::string_view program, std::ostream& err,
                                         dos::FileOps& ops) {
  const std::string name = ResolveDosName(directory, kDatabaseName);
  const std::string target = ResolveLinks(JoinPath(directory.empty() ? "." : directory, name));
  auto go_on_without = [&](int error) {
    err << program << ": cannot lock " << name << " (" << dos::FailureReason(error, dos::io::kAccessDenied)
        << "); going on without protection against a second program using it\n";
    return DatabaseHold{};
  };

  const HANDLE h = OpenHoldFile(dos::win32::Widen(HoldFileName(target)));
  if (h == INVALID_HANDLE_VALUE) return go_on_without(dos::win32::ErrnoFromWin32(GetLastError()));
  // The descriptor of the Win32 FileOps: the handle's value.
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(h));
  if (ops.Flock(fd, LOCK_EX | LOCK_NB) == 0) {
    const std::string record = HolderRecord(program);
    DWORD written = 0;
    SetEndOfFile(h);
    WriteFile(h, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    RemoveLeftoverSaves(DirectoryOf(target), BaseName(target), ops);
    return DatabaseHold(ops, fd);
  }
  const int error = errno;
  if (error == EWOULDBLOCK) {
    err << program << ": " << name << " is in use by " << HolderText(h, program) << "\n";
    ops.Close(fd);
    return std::nullopt;
  }
  ops.Close(fd);
  return go_on_without(error);
}

}  // namespace classdb
