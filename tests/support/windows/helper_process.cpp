// The test program started again as a helper process.
#include "support/windows/helper_process.h"

#include <cstdlib>

#include "dos/windows/win32.h"

namespace testsupport {

// Starts the running test program a second time with a filter for one test, and owns the handle of
// that process until the destructor. The variables are set in this process just before the start
// and deleted just after it, since the child copies the environment when it is created. If a step
// fails, process_ stays null, Started gives false, and Kill and Wait can still be called.
HelperProcess::HelperProcess(const std::string& test,
                             const std::vector<std::pair<std::string, std::string>>& environment) {
  wchar_t self[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return;
  // The quotes keep a program path with spaces together as one argument.
  std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                      dos::win32::Widen(test);
  // The child inherits the environment as it is when it starts.
  for (const auto& [name, value] : environment) {
    SetEnvironmentVariableW(dos::win32::Widen(name).c_str(), dos::win32::Widen(value).c_str());
  }
  // Its output would only be the helper test's own report: it goes nowhere.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant.
  const BOOL made = CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (made) {
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
  }
  // A null value deletes the variable, so that helpers started later do not inherit it.
  for (const auto& entry : environment) SetEnvironmentVariableW(dos::win32::Widen(entry.first).c_str(), nullptr);
}

HelperProcess::~HelperProcess() {
  Kill();
  if (process_ != nullptr) CloseHandle(process_);
}

void HelperProcess::Kill() {
  // A wait of zero only asks whether the process still runs; one that has ended keeps its own exit
  // code.
  if (process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 9);
    // TerminateProcess returns before the process is gone, so this waits up to ten seconds for its
    // end.
    WaitForSingleObject(process_, 10000);
  }
}

long HelperProcess::Wait(std::chrono::milliseconds timeout) {
  if (process_ == nullptr || WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<long>(code);
}

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace testsupport
