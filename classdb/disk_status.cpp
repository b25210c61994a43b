// The critical-error capture, the disk status word and the disk-error end.
#include <string>
#include <utility>

#include "classdb/classdb.h"

namespace classdb {

// Turns the outcome of disk operations into one 16-bit status and, when that status is not zero,
// into the end of the program. The low byte comes from the I/O result and the high byte from a
// captured critical error, which the installed capture leaves in the shared disk state. Taking the
// status clears that state, so each failure is told once.
void InstallCriticalErrorHandler(dos::DiskState& disk, dos::ExitSteps& exit_steps) {
  disk.capture.installed = true;
  disk.capture.flag = 0;
  disk.capture.code = 0;
  // The disk state must outlive the exit steps (both belong to the program).
  exit_steps.Push([&disk] {
    disk.capture.installed = false;
    disk.capture.flag = 0;
  });
}

std::uint16_t TakeDiskStatus(dos::DiskState& disk) {
  std::uint16_t status = disk.io_result;
  disk.io_result = 0;
  disk.error = 0;
  if (disk.capture.flag != 0) {
    // Write-protected is code 0, which would read as "no critical error".
    const std::uint8_t code = disk.capture.code == dos::critical::kWriteProtected ? 13 : disk.capture.code;
    // Critical code 2 with I/O result 5 gives 0x0205; a write-protected disk gives 13 in the high
    // byte.
    status = static_cast<std::uint16_t>(status | (code << 8));
    disk.capture.flag = 0;
    disk.capture.code = 0;
  }
  return status;
}

DiskStatus TakeDiskStatus(dos::DiskState& disk, std::string_view file) {
  // Both values are copied first because taking the status zeroes them, and the reason text needs
  // them.
  const int error = disk.error;
  const std::uint8_t io_result = disk.io_result;
  const std::uint16_t status = TakeDiskStatus(disk);
  if (status == 0) return {};
  return {status, std::string(file) + ": " + dos::FailureReason(error, io_result)};
}

std::string_view DiskErrorMessage(std::uint16_t status) {
  // A status without a critical error, such as 0x0005, has high byte 0 and gets the general
  // message.
  switch (status >> 8) {
    case 2:
      return "Drive not ready!!!";
    case 4:
      return "CRC Error!!";
    case 6:
      return "Seek Error!!!";
    case 7:
      return "Unkown Disk Format!!!";
    case 8:
    case 12:
      return "General Failure!!";
    case 13:
      return "Attempt to write to write-protected Disk!!!!";
    default:
      return "Disk Error has occurred!!!";
  }
}

void ReportDiskError(DiskMessages& messages, std::uint16_t status, std::string cause) {
  if (status == 0) return;
  const std::string_view message = DiskErrorMessage(status);
  messages.DiskError(message);
  throw dos::ProgramExit{status, std::string(message), std::move(cause)};
}

}  // namespace classdb
