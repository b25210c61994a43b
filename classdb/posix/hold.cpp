// One writer per database on a POSIX system: the flock on the directory of CLASS25 and
// on the file itself.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "classdb/classdb.h"
#include "text/text.h"

namespace classdb {
namespace {

using dos::BaseName;
using dos::DirectoryOf;
using dos::JoinPath;

// The process that holds a flock on the file, from Linux's lock table; 0 where it
// cannot be told (no /proc/locks on this system, another pid namespace). Only a help
// for the refusal's wording: the lock itself needs none of it.
long LockHolder(const struct stat& st) {
  std::ifstream locks("/proc/locks");
  // The table writes a device as Linux numbers it: major and minor in hex.
  const auto dev = static_cast<unsigned long long>(st.st_dev);
  const unsigned long long major_dev = ((dev >> 8) & 0xfffULL) | ((dev >> 32) & ~0xfffULL);
  const unsigned long long minor_dev = (dev & 0xffULL) | ((dev >> 12) & ~0xffULL);
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953781 0 EOF"; waiters carry "->".
    std::istringstream fields(line);
    std::string number, kind, mode, access, id;
    long pid = 0;
    if (!(fields >> number >> kind >> mode >> access >> pid >> id) || kind != "FLOCK") continue;
    unsigned long long file_major = 0, file_minor = 0, inode = 0;
    if (std::sscanf(id.c_str(), "%llx:%llx:%llu", &file_major, &file_minor, &inode) != 3) continue;
    if (file_major == major_dev && file_minor == minor_dev && inode == st.st_ino && pid > 0) return pid;
  }
  return 0;
}

std::string CommandName(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  // Any program may give itself any name: it is never let speak to the terminal.
  return text::EscapeControls(name);
}

// "another pelvar (process 1234)", "datalift (process 99)", or without the number
// when the holder cannot be told.
std::string HolderText(int fd, std::string_view program) {
  struct stat st {};
  const long pid = ::fstat(fd, &st) == 0 ? LockHolder(st) : 0;
  const std::string name = pid > 0 ? CommandName(pid) : std::string();
  std::string text = name.empty() || name == program ? "another " + std::string(program) : name;
  if (pid > 0) text += " (process " + std::to_string(pid) + ")";
  return text;
}

// With the hold taken no writer is at work, so the save files beside the database are
// leftovers of writers that were killed; only regular files of those names go.
void RemoveLeftoverSaves(const std::string& dir, const std::string& base, dos::FileOps& ops) {
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), ::closedir);
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (!dos::IsReplacementName(entry->d_name, base)) continue;
    const std::string path = JoinPath(dir, entry->d_name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ops.Unlink(path);
  }
}

}  // namespace

std::optional<DatabaseHold> HoldDatabase(const std::string& directory, std::string_view program,
                                         std::string& message, dos::FileOps& ops) {
  const std::string name = ResolveDosName(directory, kDatabaseName);
  // The directory of the file a save replaces: a linked database is held where it
  // lives, and save files only ever appear there.
  DatabaseHold hold(ops, DatabaseTarget(directory));
  const std::string dir = DirectoryOf(hold.target_);
  // The lock on fd, which the hold then keeps; -1 with errno when it cannot be taken,
  // and with the refusal said (and fd closed) when another program has it.
  bool in_use = false;
  auto lock = [&](int fd) {
    if (fd < 0) return -1;
    if (ops.Flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    const int error = errno;
    if (error == EWOULDBLOCK) {
      message += std::string(program) + ": " + name + " is in use by " + HolderText(fd, program) + "\n";
      in_use = true;
    }
    ops.Close(fd);
    errno = error;
    return -1;
  };

  const int folder_fd = ops.Open(dir, O_RDONLY | O_DIRECTORY, 0);
  int cause = folder_fd < 0 ? errno : 0;
  hold.folder_fd_ = lock(folder_fd);
  if (in_use) return std::nullopt;
  if (folder_fd >= 0 && hold.folder_fd_ < 0) cause = errno;
  struct stat st {};
  if (hold.folder_fd_ >= 0 && ::fstat(hold.folder_fd_, &st) == 0) {
    hold.folder_device_ = static_cast<std::uint64_t>(st.st_dev);
    hold.folder_inode_ = static_cast<std::uint64_t>(st.st_ino);
  }
  // The file itself, only when it is a regular file: any open mode takes the lock. A
  // directory that may not be read gets its CLASS25 now, as the screen program would
  // make it, so that there is something to lock.
  const bool unreadable_folder = folder_fd < 0 && cause == EACCES;
  dos::FileStatus file;
  int file_fd = -1;
  if (ops.Status(hold.target_, dos::LinkFollow::Follow, file) == 0) {
    if (S_ISREG(static_cast<mode_t>(file.mode))) {
      file_fd = ops.Open(hold.target_, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
      if (file_fd < 0) file_fd = ops.Open(hold.target_, O_WRONLY | O_NONBLOCK | O_NOCTTY, 0);
    }
  } else if (errno == ENOENT && unreadable_folder) {
    file_fd = ops.Open(hold.target_, O_RDONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
  }
  hold.file_fd_ = lock(file_fd);
  if (in_use) return std::nullopt;

  if (hold.folder_fd_ >= 0) RemoveLeftoverSaves(dir, BaseName(hold.target_), ops);
  if (!hold.Held()) {
    hold.unheld_cause_ = std::strerror(cause);
    message += std::string(program) + ": cannot lock " + name + " (" + hold.unheld_cause_ +
               "); going on without protection against a second program using it\n";
  }
  return hold;
}

}  // namespace classdb
