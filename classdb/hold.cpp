// One writer per database: the hold itself, whatever kernel lock it is (the platform
// folders take it).
#include <utility>

#include "classdb/classdb.h"

namespace classdb {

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

}  // namespace classdb
