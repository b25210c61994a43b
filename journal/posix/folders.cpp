// The journal's folders on a POSIX system: made with mode 0700, listed, resolved.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "journal/platform.h"

namespace journal::platform {

int MakeFolders(const std::string& path) {
  // Starting at 1 keeps the leading '/' of an absolute path from giving an empty part: "/a/b"
  // makes "/a", then "/a/b".
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    // EEXIST also comes back when a plain file has the name, so the stat below must still tell a
    // folder from a file. A folder that exists keeps its own mode.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat st {};
  // An empty path skips the loop and fails here with ENOENT.
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (::access(path.c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    // Copied at once, because the next readdir may overwrite the entry.
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  return names;
}

std::optional<std::string> RealFolder(const std::string& folder) {
  // Given a null buffer, realpath allocates the result with malloc, hence std::free.
  const std::unique_ptr<char, void (*)(void*)> real(::realpath(folder.c_str(), nullptr), std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

}  // namespace journal::platform
