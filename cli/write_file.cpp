// The chart's file, replaced whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cli/command.h"

namespace cli {

// Writes a new file beside path and renames it into place, so that path is either
// as it was or complete.
void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  // Through symbolic links, as CLASS25 is saved; a directory, device or FIFO is never
  // renamed over.
  const std::string resolved = classdb::ResolveLinks(path);
  struct stat st {};
  if (::lstat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    throw Failure{"cannot write " + path + ": " +
                  (S_ISDIR(st.st_mode)   ? std::string(std::strerror(EISDIR))
                   : S_ISLNK(st.st_mode) ? "a symbolic link to no file"
                                         : "not a regular file")};
  }
  const std::filesystem::path target(resolved);
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  const std::string stem = (dir / ("." + target.filename().string() + "." + std::to_string(::getpid()))).string();
  // A leftover of an earlier run with our pid is skipped, never removed.
  std::string temp = stem + ".new";
  int fd = -1;
  for (int n = 1; n < 100; ++n) {
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) break;
    temp = stem + "." + std::to_string(n) + ".new";
  }
  if (fd < 0) throw Failure{"cannot write " + path + ": " + std::strerror(errno)};
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    throw Failure{"cannot write " + path + ": " + std::strerror(err)};
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      fail(err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    fail(err);
  }
  if (::close(fd) != 0) fail(errno);
  if (::rename(temp.c_str(), resolved.c_str()) != 0) fail(errno);
}

}  // namespace cli
