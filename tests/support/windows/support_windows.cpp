// The test helpers on Windows: a temporary directory under the user's temp folder.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "support/support.h"

namespace testsupport {

// Creates the scenario directory under a name built from the process id and the tick count, and
// gives fixed answers for what the tests must do without here. Tests ask the Has functions first,
// or look at the false from the Make functions.
ScenarioDir::ScenarioDir() {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // A result above the buffer's size is the length that would have been needed, not a path.
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("ScenarioDir: no temporary folder");
  const std::wstring base = std::wstring(temp, n) + L"pelvar-test-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  for (unsigned long long attempt = GetTickCount64(); attempt < GetTickCount64() + 1000; ++attempt) {
    const std::wstring name = base + std::to_wstring(attempt);
    if (CreateDirectoryW(name.c_str(), nullptr)) {
      path_ = name;
      return;
    }
    // Only a name already taken is worth another number: after 5000 comes 5001. Other errors would
    // come back each time.
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("ScenarioDir: cannot create a directory under the temporary folder");
}

bool MakeFifo(const std::filesystem::path&) { return false; }

bool MakeSymlink(const std::filesystem::path&, const std::filesystem::path&) { return false; }

bool HasPermissionBits() { return false; }

bool HasPosixShell() { return false; }

int ExitStatus(int raw) { return raw; }

}  // namespace testsupport
