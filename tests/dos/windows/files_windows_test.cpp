// The record files over Win32: binary bytes, UTF-8 names, and Windows' errors as the
// DOS I/O results, from the mapping and from real failures.
#include <windows.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dos.h"
#include "dos/windows/win32.h"
#include "support/support.h"
#include "support/windows/helper_process.h"

namespace {

namespace io = dos::io;

using testsupport::UnderWine;

// Checks the record files on Windows from two sides. A table sends Win32 codes through
// ErrnoFromWin32 and on to the DOS result, the critical code and the reason text. The fixture's
// tests then work with real files through SystemFileOps, without injected faults, so a failure has
// to be brought about in the file system itself: a missing folder, an unshared handle, a locked
// range. Handles opened directly through Win32 play the other program, and each must be released
// before a step that needs the file free.
TEST(Win32ErrorMapping, WindowsCodesGiveTheDosResults) {
  struct Case {
    const char* name;
    DWORD code;
    dos::IoOp op;
    std::uint8_t io;
    int critical;  // -1: none
    // nullptr leaves the text unchecked for that row.
    const char* reason;
  } cases[] = {
      {"file not found", ERROR_FILE_NOT_FOUND, dos::IoOp::Open, 2, -1, nullptr},
      {"path not found", ERROR_PATH_NOT_FOUND, dos::IoOp::Open, 3, -1, "Path not found"},
      {"bad name", ERROR_INVALID_NAME, dos::IoOp::Open, 3, -1, "Path not found"},
      {"too many open files", ERROR_TOO_MANY_OPEN_FILES, dos::IoOp::Open, 4, -1, nullptr},
      {"access denied", ERROR_ACCESS_DENIED, dos::IoOp::Open, 5, -1, nullptr},
      {"exists", ERROR_FILE_EXISTS, dos::IoOp::Open, 5, -1, nullptr},
      {"invalid handle", ERROR_INVALID_HANDLE, dos::IoOp::Read, 6, -1, "Invalid handle"},
      {"sharing violation", ERROR_SHARING_VIOLATION, dos::IoOp::Open, 32, -1, "Sharing violation"},
      {"lock violation", ERROR_LOCK_VIOLATION, dos::IoOp::Read, 33, -1, "Lock violation"},
      {"disk full", ERROR_DISK_FULL, dos::IoOp::Write, 101, -1, nullptr},
      {"disk full on create", ERROR_HANDLE_DISK_FULL, dos::IoOp::Open, 101, -1, nullptr},
      {"quota", 1295, dos::IoOp::Write, 101, -1, nullptr},
      {"write-protected", ERROR_WRITE_PROTECT, dos::IoOp::Write, 83, 0, "Write-protected disk"},
      {"not ready", ERROR_NOT_READY, dos::IoOp::Open, 83, 2, "Drive not ready"},
      {"no medium", ERROR_NO_MEDIA_IN_DRIVE, dos::IoOp::Read, 83, 2, "Drive not ready"},
      {"CRC", ERROR_CRC, dos::IoOp::Read, 83, 4, "Data error (CRC)"},
      {"seek", ERROR_SEEK, dos::IoOp::Read, 83, 6, "Seek error"},
      {"not a DOS disk", ERROR_NOT_DOS_DISK, dos::IoOp::Read, 83, 7, "Unknown media type"},
      {"sector not found", ERROR_SECTOR_NOT_FOUND, dos::IoOp::Read, 83, 8, "Sector not found"},
      {"general failure", ERROR_GEN_FAILURE, dos::IoOp::Write, 83, 12, "General failure"},
      {"device I/O error", ERROR_IO_DEVICE, dos::IoOp::Write, 83, 12, "General failure"},
      {"unknown, reading", 1234, dos::IoOp::Read, 100, -1, "Error 1234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One converted value feeds all three lookups, so the conversion must keep apart causes that
    // share a result: a CRC error and a seek error both give 83, but critical codes 4 and 6.
    const int err = dos::win32::ErrnoFromWin32(c.code);
    EXPECT_EQ(dos::IoResultFromErrno(err, c.op), c.io);
    const auto code = dos::CriticalCodeFromErrno(err, c.op == dos::IoOp::Write);
    EXPECT_EQ(code ? int{*code} : -1, c.critical);
    if (c.reason != nullptr) {
      EXPECT_EQ(dos::FailureReason(err, c.io), c.reason);
    }
  }
  // Where POSIX has the same error, the message is POSIX's.
  EXPECT_EQ(dos::win32::ErrnoFromWin32(ERROR_FILE_NOT_FOUND), ENOENT);
  EXPECT_EQ(dos::win32::ErrnoFromWin32(ERROR_ACCESS_DENIED), EACCES);
  // Windows has two codes for a name already taken; the table covers ERROR_FILE_EXISTS, and this
  // is the other.
  EXPECT_EQ(dos::win32::ErrnoFromWin32(ERROR_ALREADY_EXISTS), EEXIST);
  EXPECT_EQ(dos::win32::ErrnoFromWin32(ERROR_DISK_FULL), ENOSPC);
}

// Holds the real file operations and a new folder for each test. What a test does to its files
// cannot reach the next one.
class WindowsRecordFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir.File(name).string(); }
  // For the tests that call CreateFileW themselves, which takes wide names.
  std::wstring WidePath(const std::string& name) const { return dir.File(name).wstring(); }
  static constexpr std::size_t kSize = 6;
  testsupport::ScenarioDir dir;
  dos::DiskState disk;
  dos::FileOps& ops = dos::SystemFileOps();
};

// What msvcrt's text mode would change: LF to CRLF, CRLF to LF, and 1Ah ending the read.
TEST_F(WindowsRecordFileTest, RecordsAreBinary) {
  // Six bytes that text mode would damage: a lone LF, 1Ah, a CR LF pair, and the extremes 00h and
  // FFh.
  const std::array<std::uint8_t, kSize> record{'\n', 0x1A, '\r', '\n', 0x00, 0xFF};
  dos::RecordFile f(ops, disk, kSize);
  f.Assign(Path("F"));
  f.Rewrite();
  f.Write(record);
  f.Write(record);
  f.Close();
  ASSERT_EQ(disk.io_result, io::kOk);
  // Binary here too, or this reader would translate the bytes it is meant to check.
  std::ifstream in(dir.File("F"), std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Exactly 12. Text mode would put a CR before each LF; with two in a record and two records that
  // makes 16.
  ASSERT_EQ(bytes.size(), 2 * kSize);

  f.Reset();
  EXPECT_EQ(f.Size(), 2);
  std::array<std::uint8_t, kSize> got{};
  // The second record lies behind the 1Ah of the first, so reading it back whole also shows that
  // 1Ah does not end the file.
  f.Seek(1);
  f.Read(got);
  EXPECT_EQ(disk.io_result, io::kOk);
  EXPECT_EQ(got, record);
}

TEST_F(WindowsRecordFileTest, NamesAreUtf8Inside) {
  const std::string name = "Kl\xC3\xA4ssen-\xE2\x82\xAC";  // "Klässen-€"
  dos::RecordFile f(ops, disk, kSize);
  // The UTF-8 bytes are appended to the finished path as they stand, so that no std::filesystem
  // conversion of narrow text touches them.
  f.Assign(Path("") + name);
  f.Rewrite();
  ASSERT_EQ(disk.io_result, io::kOk);
  f.Close();
  // Looked up by its wide name, which is how Windows keeps it. A name taken in some other code
  // page would have created a differently named file, and this would not find it.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / std::filesystem::path(L"Kl\u00E4ssen-\u20AC")));
}

TEST_F(WindowsRecordFileTest, RealFailuresGiveTheirDosResults) {
  dos::RecordFile f(ops, disk, kSize);
  f.Assign(Path("missing\\F"));
  f.Rewrite();
  // Windows tells a missing folder from a missing file, so this is 3 and not 2.
  EXPECT_EQ(disk.io_result, io::kPathNotFound);

  ASSERT_TRUE(std::filesystem::create_directory(dir.File("D")));
  f.Assign(Path("D"));
  f.Reset();
  EXPECT_EQ(disk.io_result, io::kAccessDenied);
  // Result 5 covers several causes; the error kept in disk.error still says which one it was.
  EXPECT_EQ(dos::FailureReason(disk.error, disk.io_result), "Is a directory");

  // Another program that opened the file without sharing it.
  dir.WriteFile("S", std::string(kSize, 'x'));
  // The share mode of 0 makes Windows refuse any further open of the file for reading or writing
  // while this handle lives.
  const HANDLE exclusive = CreateFileW(WidePath("S").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  f.Assign(Path("S"));
  f.Reset();
  EXPECT_EQ(disk.io_result, io::kSharingViolation);
  EXPECT_EQ(dos::FailureReason(disk.error, disk.io_result), "Sharing violation");
  // Closed before the next handle is opened, which would otherwise meet the same sharing
  // violation.
  CloseHandle(exclusive);

  // Another program that locked the records.
  const HANDLE locker = CreateFileW(WidePath("S").c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  // This handle shares reading and writing, so that Reset succeeds and the lock alone can make the
  // read fail.
  ASSERT_NE(locker, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  // Covers bytes 0 to 5, the whole first record; the zeroed OVERLAPPED supplies the offset 0. The
  // call fails at once instead of waiting if the range is taken.
  ASSERT_TRUE(LockFileEx(locker, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, kSize, 0, &at));
  // The name given by Assign outlasts the failed Reset, so "S" can be opened without assigning it
  // again.
  f.Reset();
  ASSERT_EQ(disk.io_result, io::kOk);
  std::array<std::uint8_t, kSize> got{};
  f.Read(got);
  // Windows refuses a read of bytes that another handle locked; wine's locks bind only
  // other locks, so there the read goes through.
  EXPECT_EQ(disk.io_result, UnderWine() ? io::kOk : io::kLockViolation);
  f.Close();
  // Windows releases a lock only for exactly the range that was locked, hence the same offset and
  // length.
  UnlockFileEx(locker, 0, kSize, 0, &at);
  CloseHandle(locker);
}

TEST_F(WindowsRecordFileTest, RenameReplacesAnExistingFile) {
  dir.WriteFile("old", "old");
  dir.WriteFile("new", "new!");
  // The target exists already, a case in which the C runtime's own rename fails on Windows.
  ASSERT_EQ(ops.Rename(Path("new"), Path("old")), 0);
  EXPECT_FALSE(dir.Exists("new"));
  const auto bytes = dir.ReadFile("old");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "new!");
}

TEST_F(WindowsRecordFileTest, OneLockPerFileBetweenHandles) {
  dir.WriteFile("L", "");
  // Two handles in one process, so the test shows that the lock belongs to the handle and not to
  // the process.
  const int a = ops.Open(Path("L"), O_RDWR, 0);
  const int b = ops.Open(Path("L"), O_RDWR, 0);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(ops.Flock(a, LOCK_EX | LOCK_NB), 0);
  // LOCK_NB makes the conflict come back as -1; without it this call would wait for a lock that
  // this very thread holds.
  EXPECT_EQ(ops.Flock(b, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ops.Close(a);  // the lock ends with its handle
  // The waiting handle needs no reopening: it gets the lock as soon as the other is closed.
  EXPECT_EQ(ops.Flock(b, LOCK_EX | LOCK_NB), 0);
  ops.Close(b);
}

}  // namespace
