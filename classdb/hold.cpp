// One writer per database: the hold itself, whatever kernel locks it keeps (the
// platform folders take them).
#include <ostream>
#include <string>
#include <utility>

#include "classdb/classdb.h"

namespace classdb {

std::string DatabaseTarget(const std::string& directory) {
  const std::string dir = directory.empty() ? "." : directory;
  return ResolveLinks(dos::JoinPath(dir, ResolveDosName(dir, kDatabaseName)));
}

using dos::DirectoryOf;

DatabaseHold::~DatabaseHold() { Release(); }

void DatabaseHold::Release() {
  if (folder_fd_ >= 0) ops_->Close(std::exchange(folder_fd_, -1));
  if (file_fd_ >= 0) ops_->Close(std::exchange(file_fd_, -1));
}

DatabaseHold::DatabaseHold(DatabaseHold&& other) noexcept
    : ops_(other.ops_),
      target_(std::move(other.target_)),
      folder_fd_(std::exchange(other.folder_fd_, -1)),
      folder_device_(other.folder_device_),
      folder_inode_(other.folder_inode_),
      file_fd_(std::exchange(other.file_fd_, -1)),
      unheld_cause_(std::move(other.unheld_cause_)) {}

DatabaseHold& DatabaseHold::operator=(DatabaseHold&& other) noexcept {
  if (this != &other) {
    Release();
    ops_ = other.ops_;
    target_ = std::move(other.target_);
    folder_fd_ = std::exchange(other.folder_fd_, -1);
    folder_device_ = other.folder_device_;
    folder_inode_ = other.folder_inode_;
    file_fd_ = std::exchange(other.file_fd_, -1);
    unheld_cause_ = std::move(other.unheld_cause_);
  }
  return *this;
}

// The stream form of the hold, for the commands and datalift: the platform's hold
// tells its lines in a string.
std::optional<DatabaseHold> HoldDatabase(const std::string& directory, std::string_view program, std::ostream& err,
                                         dos::FileOps& ops) {
  std::string message;
  std::optional<DatabaseHold> hold = HoldDatabase(directory, program, message, ops);
  err << message;
  return hold;
}

bool DatabaseHold::HoldsFolderOfTarget() const {
  if (folder_fd_ < 0) return true;
  dos::FileStatus now;
  return ops_->Status(DirectoryOf(target_), dos::LinkFollow::Follow, now) == 0 && now.device == folder_device_ &&
         now.inode == folder_inode_;
}

}  // namespace classdb
