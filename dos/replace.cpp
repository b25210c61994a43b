// The file replacement: a new file beside the target, renamed over it, or the target
// itself rewritten where that cannot be; all through the FileOps seam.
#include <cerrno>
#include <string>
#include <utility>

#include "dos/dos.h"

namespace dos {

std::string ReplacementName(const std::string& target, int attempt) {
  std::string suffix = "." + std::to_string(ProcessId());
  if (attempt != 0) suffix += "." + std::to_string(attempt);
  suffix += ".new";
  std::string base = BaseName(target);
  const std::size_t room = kNameMax - 1 - suffix.size();
  if (base.size() > room) {
    std::size_t cut = room;
    // Never half a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  return JoinPath(DirectoryOf(target), "." + base + suffix);
}

FileReplacement::FileReplacement(FileOps& ops, std::string target, ReplaceOptions options)
    : ops_(ops), target_(std::move(target)), options_(options) {}

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Discard() {
  if (fd_ >= 0) ops_.Close(std::exchange(fd_, -1));
  if (!new_path_.empty()) ops_.Unlink(std::exchange(new_path_, {}));
}

bool FileReplacement::Fail(ReplaceStep step, int error) {
  failed_step_ = step;
  error_ = error;
  failed_ = true;
  Discard();
  return false;
}

bool FileReplacement::OpenInPlace() {
  const int fd = ops_.Open(target_, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0);
  if (fd < 0) return false;
  fd_ = fd;
  in_place_ = true;
  return true;
}

bool FileReplacement::Begin() {
  const bool in_place_allowed = options_.in_place == InPlaceRewrite::WhenNeeded;
  FileStatus status;
  if (ops_.Status(target_, LinkFollow::NoFollow, status) == 0) {
    if (S_ISLNK(static_cast<mode_t>(status.mode))) {
      // A link the caller left as it is leads to nothing or to no regular file: say which.
      if (ops_.Status(target_, LinkFollow::Follow, status) != 0) return Fail(ReplaceStep::Target, errno);
      if (S_ISREG(static_cast<mode_t>(status.mode))) return Fail(ReplaceStep::Target, kErrorNotRegularFile);
    }
    if (S_ISDIR(static_cast<mode_t>(status.mode))) return Fail(ReplaceStep::Target, EISDIR);
    if (!S_ISREG(static_cast<mode_t>(status.mode))) return Fail(ReplaceStep::Target, kErrorNotRegularFile);
    target_bits_ = status.mode & 07777U;
    // Every name of a linked file keeps seeing the one file.
    if (in_place_allowed && status.links > 1) return OpenInPlace() || Fail(ReplaceStep::Create, errno);
  } else if (errno != ENOENT) {
    return Fail(ReplaceStep::Target, errno);
  }
  // Private until Commit gives it the target's bits; a leftover of an earlier run
  // with our pid is skipped, never removed.
  const unsigned create_mode = target_bits_ ? 0600U : 0666U;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = ReplacementName(target_, attempt);
    const int fd = ops_.Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, create_mode);
    if (fd >= 0) {
      fd_ = fd;
      new_path_ = std::move(path);
      return true;
    }
    const int error = errno;
    if (error == EEXIST) continue;
    // A folder that takes no new file may still hold a target that can be written.
    const bool refused = error == EACCES || error == EPERM;
    if (refused && in_place_allowed && target_bits_ && OpenInPlace()) return true;
    return Fail(ReplaceStep::Create, error);
  }
  return Fail(ReplaceStep::Create, EEXIST);
}

bool FileReplacement::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return failed_ ? false : Fail(ReplaceStep::Write, EBADF);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const long n = ops_.Write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) return Fail(ReplaceStep::Write, errno);
    if (n == 0) return Fail(ReplaceStep::Write, 0);
    done += static_cast<std::size_t>(n);
    written_ += n;
  }
  return true;
}

bool FileReplacement::Write(std::string_view bytes) {
  return Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool FileReplacement::Commit() {
  if (fd_ < 0) return failed_ ? false : Fail(ReplaceStep::Close, EBADF);
  if (in_place_) {
    if (ops_.Truncate(fd_, written_) != 0) return Fail(ReplaceStep::Truncate, errno);
    if (ops_.Sync(fd_) != 0) return Fail(ReplaceStep::Flush, errno);
    if (ops_.Close(std::exchange(fd_, -1)) != 0) return Fail(ReplaceStep::Close, errno);
    return true;
  }
  if (target_bits_ && ops_.Chmod(new_path_, *target_bits_) != 0 && options_.mode == ModeCarry::Required) {
    return Fail(ReplaceStep::Mode, errno);
  }
  if (ops_.Sync(fd_) != 0) return Fail(ReplaceStep::Flush, errno);
  // Close reports late write errors (a full disk on a network file system).
  if (ops_.Close(std::exchange(fd_, -1)) != 0) return Fail(ReplaceStep::Close, errno);
  if (ops_.Rename(new_path_, target_) != 0) return Fail(ReplaceStep::Rename, errno);
  new_path_.clear();
  // Makes the rename itself last. The new file is in place whether or not this
  // works, so it is no failure of the replacement.
  const int dir = ops_.Open(DirectoryOf(target_), O_RDONLY | O_DIRECTORY, 0);
  if (dir >= 0) {
    ops_.Sync(dir);
    ops_.Close(dir);
  }
  return true;
}

}  // namespace dos
