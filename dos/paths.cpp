// Path pieces and the names of replacement files, the same on every system.
#include <string>

#include "dos/dos.h"

namespace dos {
namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::size_t LastSeparator(const std::string& path) {
  for (std::size_t i = path.size(); i-- > 0;) {
    if (IsPathSeparator(path[i])) return i;
  }
  return std::string::npos;
}

}  // namespace

std::string JoinPath(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (IsPathSeparator(directory.back())) return directory + std::string(name);
  return directory + "/" + std::string(name);
}

// "save.dat" gives ".", "/save.dat" keeps the root as "/", and "a/b" gives "a".
std::string DirectoryOf(const std::string& path) {
  const auto slash = LastSeparator(path);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const auto slash = LastSeparator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsReplacementName(std::string_view name, std::string_view base) {
  if (!name.starts_with('.') || !name.ends_with(".new")) return false;
  // Drops the leading dot and ".new", five characters. For ".new" alone the count wraps round,
  // substr stops at the end, and "new" has no dot, so the loop refuses it.
  const std::string_view middle = name.substr(1, name.size() - 5);
  // "<base>.<pid>" or "<base>.<pid>.<attempt>"; a base cut to fit leaves a name of
  // (nearly: a character is never split) the greatest length.
  std::string_view rest = middle;
  // Takes numbers off the end one at a time: "a.12.3" is tried as "a.12", then as "a", so both
  // bases match.
  for (int numbers = 1; numbers <= 2; ++numbers) {
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || !AllDigits(rest.substr(dot + 1))) return false;
    rest = rest.substr(0, dot);
    // ReplacementName backs up at most 3 bytes to avoid splitting a UTF-8 character, so a cut name
    // is at most 3 short of kNameMax.
    const bool cut = rest.size() < base.size() && name.size() + 3 >= kNameMax;
    if (rest == base || (cut && !rest.empty() && base.starts_with(rest))) return true;
  }
  return false;
}

// Decides how an errno without a DOS counterpart is reported: IoResultFromErrno gives
// kWriteIncomplete for the first group, kAccessDenied for the second.
IoOp IoOpOf(ReplaceStep step) {
  switch (step) {
    case ReplaceStep::Write:
    case ReplaceStep::Truncate:
    case ReplaceStep::Flush:
    case ReplaceStep::Close:
      return IoOp::Write;
    case ReplaceStep::Target:
    case ReplaceStep::Create:
    case ReplaceStep::Mode:
    case ReplaceStep::Rename:
      return IoOp::Open;
  }
  return IoOp::Open;
}

}  // namespace dos
