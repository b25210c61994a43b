// The journal's folders on Windows. The state folder lies in the user's profile
// (%LOCALAPPDATA%), whose permissions every new folder and file inherits: the user,
// SYSTEM and the administrators only, which is what owner-only means there; so no
// security descriptor of our own is given.
#include <windows.h>

#include <cerrno>
#include <memory>

#include "dos/dos.h"
#include "dos/windows/win32.h"
#include "journal/platform.h"

namespace journal::platform {

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Where the folders that can be made begin: past "C:\" or "\\server\share\".
std::size_t RootLength(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    std::size_t at = 2;
    for (int part = 0; part < 2 && at < path.size(); ++part) {
      while (at < path.size() && !IsSeparator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  }
  return IsSeparator(path[0]) ? 1 : 0;
}

// 0 for a folder, ENOTDIR for anything else, or why it cannot be looked at.
int FolderState(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return dos::win32::ErrnoFromWin32(GetLastError());
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ENOTDIR;
}

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace

int MakeFolders(const std::string& path) {
  bool ok = true;
  const std::wstring wide = dos::win32::Widen(path, &ok);
  if (!ok || wide.empty()) return ENOENT;
  for (std::size_t at = RootLength(wide); at <= wide.size(); ++at) {
    if (at != wide.size() && !IsSeparator(wide[at])) continue;
    if (at == 0 || IsSeparator(wide[at - 1])) continue;
    const std::wstring part = wide.substr(0, at);
    const int state = FolderState(part);
    if (state == ENOTDIR) return ENOTDIR;
    if (state != 0 && !CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return dos::win32::ErrnoFromWin32(GetLastError());
    }
  }
  if (const int state = FolderState(wide); state != 0) return state;
  // A folder's read-only attribute does not keep files out, its permissions do: a
  // file made and gone at once tells.
  const std::wstring probe = wide + L"\\.probe." + std::to_wstring(GetCurrentProcessId());
  UniqueHandle h(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                   nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) {
    const int error = dos::win32::ErrnoFromWin32(GetLastError());
    h.release();
    return error;
  }
  return 0;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  bool ok = true;
  const std::wstring pattern = dos::win32::Widen(dos::JoinPath(folder, "*"), &ok);
  if (!ok) return names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(dos::win32::Narrow(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::optional<std::string> RealFolder(const std::string& folder) {
  bool ok = true;
  const std::wstring wide = dos::win32::Widen(folder, &ok);
  if (!ok || wide.empty()) return std::nullopt;
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return std::nullopt;
  full.resize(length);
  // The folder's name as the file system spells it, through its junctions and links:
  // the same folder typed in another case is the same database.
  UniqueHandle h(CreateFileW(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) {
    h.release();
    return dos::win32::Narrow(full);
  }
  std::wstring final_path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(h.get(), final_path.data(), static_cast<DWORD>(final_path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) break;
    if (n < final_path.size()) {
      final_path.resize(n);
      // "\\?\C:\..." and "\\?\UNC\server\share\...": the long-path forms of the usual ones.
      if (final_path.starts_with(L"\\\\?\\UNC\\")) return dos::win32::Narrow(L"\\\\" + final_path.substr(8));
      if (final_path.starts_with(L"\\\\?\\")) return dos::win32::Narrow(final_path.substr(4));
      return dos::win32::Narrow(final_path);
    }
    final_path.assign(n, L'\0');
  }
  return dos::win32::Narrow(full);
}

}  // namespace journal::platform
