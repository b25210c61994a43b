// Where Windows keeps a user's local state: %LOCALAPPDATA%, read from the environment
// in UTF-16 (the C runtime's narrow copy is in the ANSI code page).
#include <windows.h>

#include <map>

#include "dos/dos.h"
#include "dos/windows/win32.h"
#include "journal/journal.h"

namespace journal {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// "C:\..." or "\\server\share\...": no path relative to a current folder or drive.
bool IsAbsolute(std::string_view path) {
  if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) return true;
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

std::optional<std::string> Variable(const char* name) {
  const std::wstring wide_name = dos::win32::Widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(NO_ERROR);
    const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return dos::win32::Narrow(value);
    }
    value.assign(n, L'\0');
  }
}

}  // namespace

std::optional<std::string> StateFolder(const Environment& env) {
  const char* local = env("LOCALAPPDATA");
  if (local != nullptr && IsAbsolute(local)) return dos::JoinPath(local, "pelvar");
  return std::nullopt;
}

std::optional<std::string> StateFolder() {
  // Each value kept while the lookup runs, so that the pointers handed out stay good.
  std::map<std::string, std::optional<std::string>, std::less<>> values;
  return StateFolder([&values](const char* name) -> const char* {
    auto [it, fresh] = values.try_emplace(name);
    if (fresh) it->second = Variable(name);
    return it->second ? it->second->c_str() : nullptr;
  });
}

std::string_view NoStateFolder() { return "LOCALAPPDATA is not set"; }

}  // namespace journal
