// The FileOps seam on a POSIX system: the calls themselves.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dos/dos.h"

namespace dos {

namespace {

class Posix final : public FileOps {
 public:
  int Open(const std::string& path, int flags, unsigned mode) override {
    int fd;
    do {
      // O_CLOEXEC goes on each open, so that programs started later do not inherit the descriptor.
      fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
  }
  // Repeats only when a signal came before any byte was read. A short count goes back as it is;
  // RecordFile::Fill loops for the rest.
  long Read(int fd, void* buf, std::size_t n) override {
    ssize_t r;
    do {
      r = ::read(fd, buf, n);
    } while (r < 0 && errno == EINTR);
    return static_cast<long>(r);
  }
  long Write(int fd, const void* buf, std::size_t n) override {
    ssize_t r;
    do {
      r = ::write(fd, buf, n);
    } while (r < 0 && errno == EINTR);
    return static_cast<long>(r);
  }
  long Seek(int fd, long offset, int whence) override {
    return static_cast<long>(::lseek(fd, static_cast<off_t>(offset), whence));
  }
  long Size(int fd) override {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<long>(st.st_size);
  }
  // Asks the open descriptor, not the name, so OpenWith learns what it really opened even if the
  // name now leads elsewhere.
  long ModeOf(int fd) override {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<long>(st.st_mode);
  }
  int Sync(int fd) override {
    int r;
    do {
      r = ::fsync(fd);
    } while (r < 0 && errno == EINTR);
    return r;
  }
  // Not retried on EINTR: on Linux the descriptor is gone either way.
  int Close(int fd) override { return ::close(fd); }
  // An existing target is replaced in one step. Both names must be on one file system, which is
  // why FileReplacement puts its new file beside the target.
  int Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str());
  }
  int Unlink(const std::string& path) override { return ::unlink(path.c_str()); }
  int Chmod(const std::string& path, unsigned mode) override {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode));
  }
  long Mode(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long>(st.st_mode);
  }
  // A signal does not end a wait for the lock; with LOCK_NB a lock held elsewhere returns -1 with
  // EWOULDBLOCK at once.
  int Flock(int fd, int operation) override {
    int r;
    do {
      r = ::flock(fd, operation);
    } while (r < 0 && errno == EINTR);
    return r;
  }
  int Status(const std::string& path, LinkFollow follow, FileStatus& status) override {
    struct stat st {};
    const int r = follow == LinkFollow::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    // status is filled only on success. With NoFollow a link itself is described, which is how
    // FileReplacement::Begin finds a link at the target.
    if (r != 0) return r;
    status.mode = static_cast<unsigned>(st.st_mode);
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.inode = static_cast<std::uint64_t>(st.st_ino);
    status.links = static_cast<std::uint64_t>(st.st_nlink);
    status.size = static_cast<long>(st.st_size);
    return 0;
  }
  int Truncate(int fd, long size) override {
    int r;
    do {
      // Also lengthens: a size past the end adds zero bytes. FileReplacement::Commit uses it to
      // cut off what remains of a longer old file.
      r = ::ftruncate(fd, static_cast<off_t>(size));
    } while (r < 0 && errno == EINTR);
    return r;
  }
};

}  // namespace

FileOps& SystemFileOps() {
  // Stateless, so one shared instance is no shared state.
  static Posix ops;
  return ops;
}

}  // namespace dos
