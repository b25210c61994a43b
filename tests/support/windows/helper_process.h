// The test program started again to run one of its disabled tests as a helper (one
// that takes a hold and waits, or saves and is killed midway), with environment
// variables of its own. Windows has no fork: this is how a test gets a second process.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class HelperProcess {
 public:
  HelperProcess(const std::string& test, const std::vector<std::pair<std::string, std::string>>& environment);
  ~HelperProcess();  // kills it
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  bool Started() const { return process_ != nullptr; }
  unsigned long Id() const { return id_; }
  // Ends it at once, as a crash or the task manager would.
  void Kill();
  // Its exit code once it ended; -1 when it is still running after the timeout.
  long Wait(std::chrono::milliseconds timeout);

 private:
  HANDLE process_ = nullptr;
  unsigned long id_ = 0;
};

// Wine's ntdll exports its version; Windows' does not.
bool UnderWine();

}  // namespace testsupport
