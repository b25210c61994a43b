// The database's name on a POSIX system: found whatever its case, as DOS found it, and
// followed through symbolic links to where a save replaces it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "classdb/classdb.h"

namespace classdb {

namespace {

using dos::DirectoryOf;
using dos::JoinPath;

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string ResolveDosName(const std::string& directory, std::string_view name) {
  struct stat st {};
  if (::lstat(JoinPath(directory, name).c_str(), &st) == 0) return std::string(name);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.empty() ? "." : directory.c_str()), ::closedir);
  if (!dir) return std::string(name);
  std::string match;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (SameIgnoringAsciiCase(entry->d_name, name)) {
      match = entry->d_name;
      ++matches;
    }
  }
  // Two variants (class25 and Class25) leave no way to tell which one is meant.
  return matches == 1 ? match : std::string(name);
}

std::string ResolveLinks(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return path;
    const std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
    return real ? std::string(real.get()) : path;
  }
  if (errno != ENOENT) return path;
  // A link to a file yet to be made: creating through it (the load's create does)
  // makes the file where the link ends, so that is where saves go and the hold is.
  std::string at = path;
  for (int hops = 0; hops < 40 && ::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hops) {
    std::string link(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return path;
    link.resize(static_cast<std::size_t>(n));
    at = link.front() == '/' ? link : JoinPath(DirectoryOf(at), link);
  }
  const std::string dir = DirectoryOf(at);
  if (::lstat(at.c_str(), &st) == 0 || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return path;
  return at;
}

}  // namespace classdb
