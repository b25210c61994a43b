// One writer per database on Windows: LockFileEx (the seam's flock) on a hidden file
// beside CLASS25 (the hold's file lock; Windows locks no directory). The file names its holder, and the system deletes it when the last
// handle to it closes, which a killed program's handles do as well: nothing stays in
// the folder.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>

#include "classdb/classdb.h"
#include "dos/windows/win32.h"
#include "text/text.h"

namespace classdb {
namespace {

using dos::BaseName;
using dos::DirectoryOf;
using dos::JoinPath;

// What the holder writes at the start of the hold file: its program's name and its
// process id, padded so that it covers whatever an earlier holder wrote there.
constexpr std::size_t kRecordWidth = 40;

std::string HolderRecord(std::string_view program) {
  std::string record = std::string(program) + " " + std::to_string(dos::ProcessId());
  record.resize(std::max(record.size(), kRecordWidth), ' ');
  return record;
}

// "another pelvar (process 1234)", "datalift (process 99)", or without the number
// when the holder has not written it yet.
std::string HolderText(dos::FileOps& ops, int fd, std::string_view program) {
  char buf[kRecordWidth + 1] = {};
  const long n = ops.Read(fd, buf, kRecordWidth);
  std::string record(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  record.erase(record.find_last_not_of(' ') + 1);
  const std::size_t space = record.find(' ');
  const std::string name = record.substr(0, space);
  const std::string pid = space == std::string::npos ? std::string() : record.substr(space + 1);
  // Any program may write anything there: it is never let speak to the terminal.
  std::string text = name.empty() || name == program ? "another " + std::string(program) : text::EscapeControls(name);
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

// Opens (or makes) the hold file, deleted with its last handle. A holder that is just
// closing leaves it about to be deleted, which no one may open: that takes a moment,
// and then it is made anew.
int OpenHoldFile(dos::FileOps& ops, const std::string& path) {
  for (int attempt = 0;; ++attempt) {
    const int fd = ops.Open(path, O_RDWR | O_CREAT | O_TEMPORARY, 0666);
    if (fd >= 0 || errno != EACCES || attempt == 20) return fd;
    Sleep(10);
  }
}

}  // namespace

std::optional<DatabaseHold> HoldDatabase(const std::string& directory, std::string_view program,
                                         std::string& message, dos::FileOps& ops) {
  const std::string name = ResolveDosName(directory, kDatabaseName);
  DatabaseHold hold(ops, DatabaseTarget(directory));
  const std::string dir = DirectoryOf(hold.target_);
  const auto go_on_without = [&](int error) {
    hold.unheld_cause_ = dos::FailureReason(error, dos::io::kAccessDenied);
    message += std::string(program) + ": cannot lock " + name + " (" + hold.unheld_cause_ +
               "); going on without protection against a second program using it\n";
    return std::optional<DatabaseHold>(std::move(hold));
  };

  const int fd = OpenHoldFile(ops, JoinPath(dir, "." + BaseName(hold.target_) + ".hold"));
  if (fd < 0) return go_on_without(errno);
  if (ops.Flock(fd, LOCK_EX | LOCK_NB) == 0) {
    hold.file_fd_ = fd;
    const std::string record = HolderRecord(program);
    ops.Write(fd, record.data(), record.size());
    RemoveLeftoverSaves(dir, BaseName(hold.target_), ops);
    return hold;
  }
  const int error = errno;
  if (error == EWOULDBLOCK) {
    message += std::string(program) + ": " + name + " is in use by " + HolderText(ops, fd, program) + "\n";
    ops.Close(fd);
    return std::nullopt;
  }
  ops.Close(fd);
  return go_on_without(error);
}

}  // namespace classdb
