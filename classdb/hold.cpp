// One writer per database: the hold on the directory of CLASS25.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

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

namespace classdb {
namespace {

using dos::BaseName;
using dos::DirectoryOf;
using dos::JoinPath;

// The process that holds the flock on the directory, from the kernel's lock table;
// 0 when it cannot be told (no /proc, another pid namespace).
long LockHolder(const struct stat& st) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953781 0 EOF"; waiters carry "->".
    std::istringstream fields(line);
    std::string number, kind, mode, access, id;
    long pid = 0;
    if (!(fields >> number >> kind >> mode >> access >> pid >> id) || kind != "FLOCK") continue;
    unsigned major_dev = 0, minor_dev = 0;
    unsigned long long inode = 0;
    if (std::sscanf(id.c_str(), "%x:%x:%llu", &major_dev, &minor_dev, &inode) != 3) continue;
    if (major_dev == major(st.st_dev) && minor_dev == minor(st.st_dev) && inode == st.st_ino && pid > 0) {
      return pid;
    }
  }
  return 0;
}

std::string CommandName(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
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

DatabaseHold::~DatabaseHold() {
  if (fd_ >= 0) ops_->Close(fd_);
}

DatabaseHold::DatabaseHold(DatabaseHold&& other) noexcept
    : ops_(other.ops_), fd_(std::exchange(other.fd_, -1)) {}

DatabaseHold& DatabaseHold::operator=(DatabaseHold&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ops_->Close(fd_);
    ops_ = other.ops_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::optional<DatabaseHold> HoldDatabase(const std::string& directory, std::string_view program, std::ostream& err,
                                         dos::FileOps& ops) {
  const std::string name = ResolveDosName(directory, kDatabaseName);
  // The directory of the file a save replaces: a linked database is held where it
  // lives, and save files only ever appear there.
  const std::string target = ResolveLinks(JoinPath(directory.empty() ? "." : directory, name));
  const std::string dir = DirectoryOf(target);
  auto go_on_without = [&](int error) {
    err << program << ": cannot lock " << name << " (" << std::strerror(error)
        << "); going on without protection against a second program using it\n";
    return DatabaseHold{};
  };

  const int fd = ops.Open(dir, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return go_on_without(errno);
  if (ops.Flock(fd, LOCK_EX | LOCK_NB) == 0) {
    RemoveLeftoverSaves(dir, BaseName(target), ops);
    return DatabaseHold(ops, fd);
  }
  const int error = errno;
  if (error == EWOULDBLOCK) {
    err << program << ": " << name << " is in use by " << HolderText(fd, program) << "\n";
    ops.Close(fd);
    return std::nullopt;
  }
  ops.Close(fd);
  return go_on_without(error);
}

}  // namespace classdb
