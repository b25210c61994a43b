// Date and time, errno mapping, record files over the fault seam, exit steps.
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dos.h"
#include "support/support.h"

namespace {

using dos::DiskState;
using dos::FaultyFileOps;
using dos::RecordFile;
using Call = dos::FaultyFileOps::Call;
namespace io = dos::io;

// Tests the DOS layer from the outside: weekday arithmetic and the clock, the translation of errno
// values into I/O results and critical codes, record files, and exit steps. In the record file
// tests a RecordFile makes its system calls through a FaultyFileOps and leaves the outcome in a
// DiskState, both held by the fixture. A test arms a fault with FailOn, makes the file call, then
// looks at disk.io_result. That field is overwritten by later file calls, so it has to be checked
// before the next one.
TEST(DayOfWeek, KnownDates) {
  struct Case {
    // dow counts from Sunday as 0, so the Monday 1989-09-04 is 1 and the Tuesday 1980-01-01 is 2.
    int y, m, d, dow;
  } cases[] = {
      {1980, 1, 1, 2},   // DOS epoch, a Tuesday
      {1989, 9, 4, 1},   // Monday
      {2000, 2, 29, 2},  // leap day of a century leap year
      {2000, 3, 1, 3},
      {1900, 3, 1, 4},   // 1900 was no leap year
      {2024, 12, 31, 2},
      {2100, 3, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
    EXPECT_EQ(dos::DayOfWeek(c.y, c.m, c.d), c.dow);
  }
}

TEST(SystemClock, FieldsAreInRangeAndAgree) {
  dos::SystemClock clock;
  const dos::Date d = clock.Today();
  // This presumes a machine whose own clock is set to 2020 or later.
  EXPECT_GE(d.year, 2020);
  // The weekday is worked out again from the same Date, so a midnight passing during the test
  // cannot make the two disagree.
  EXPECT_EQ(d.day_of_week, dos::DayOfWeek(d.year, d.month, d.day));
  const dos::TimeOfDay t = clock.Now();
  EXPECT_TRUE(t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60 &&
              t.hundredths >= 0 && t.hundredths < 100);
  // Two readings may fall on the same tick, hence "not later than" instead of "earlier than".
  const auto a = clock.Monotonic();
  EXPECT_LE(a, clock.Monotonic());
}

// The clock works out a second's local time once: it must still move on with the system.
TEST(SystemClock, MovesOnFromSecondToSecond) {
  dos::SystemClock clock;
  // Seconds since midnight: 01:02:03 gives (1 * 60 + 2) * 60 + 3 = 3723. At midnight the number
  // falls from 86399 to 0, which still counts as a change because the test compares for
  // inequality.
  const auto seconds_of = [](const dos::TimeOfDay& t) { return (t.hour * 60 + t.minute) * 60 + t.second; };
  const dos::TimeOfDay first = clock.Now();
  dos::TimeOfDay now = first;
  // Normally this ends within about a second, when the next one begins; 300 rounds of 10 ms give a
  // stuck clock some 3 seconds before the test fails.
  for (int i = 0; i < 300 && seconds_of(now) == seconds_of(first); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    now = clock.Now();
  }
  EXPECT_NE(seconds_of(now), seconds_of(first));
}

// The same error can give different results depending on the operation: EINVAL is 5 on open, 100
// on read and 101 on write. In this table result 83 and a critical code go together; a row with
// any other result has -1.
TEST(ErrnoMapping, Table) {
  struct Case {
    const char* name;
    int err;
    dos::IoOp op;
    std::uint8_t io;
    int critical;  // -1: none
  } cases[] = {
      {"ENOENT", ENOENT, dos::IoOp::Open, 2, -1},
      {"ENOTDIR", ENOTDIR, dos::IoOp::Open, 3, -1},
      {"ENAMETOOLONG", ENAMETOOLONG, dos::IoOp::Open, 3, -1},
      {"ELOOP", ELOOP, dos::IoOp::Open, 3, -1},
      {"EMFILE", EMFILE, dos::IoOp::Open, 4, -1},
      {"ENFILE", ENFILE, dos::IoOp::Open, 4, -1},
      {"EACCES", EACCES, dos::IoOp::Open, 5, -1},
      {"EPERM", EPERM, dos::IoOp::Open, 5, -1},
      {"EISDIR", EISDIR, dos::IoOp::Open, 5, -1},
      {"EEXIST", EEXIST, dos::IoOp::Open, 5, -1},
      {"EROFS", EROFS, dos::IoOp::Open, 83, 0},
      {"EIO read", EIO, dos::IoOp::Read, 83, 12},
      {"EIO write", EIO, dos::IoOp::Write, 83, 12},
      {"ENXIO", ENXIO, dos::IoOp::Open, 83, 2},
      {"ENODEV", ENODEV, dos::IoOp::Read, 83, 2},
      {"ENOSPC write", ENOSPC, dos::IoOp::Write, 101, -1},
      {"ENOSPC create", ENOSPC, dos::IoOp::Open, 101, -1},
      {"EDQUOT", EDQUOT, dos::IoOp::Write, 101, -1},
      {"EFBIG", EFBIG, dos::IoOp::Write, 101, -1},
      {"other open", EINVAL, dos::IoOp::Open, 5, -1},
      {"other read", EINVAL, dos::IoOp::Read, 100, -1},
      {"other write", EINVAL, dos::IoOp::Write, 101, -1},
      // DOS codes, as Windows reports them.
      {"path not found", dos::DosError(3), dos::IoOp::Open, 3, -1},
      {"invalid handle", dos::DosError(6), dos::IoOp::Read, 6, -1},
      {"write-protected", dos::DosError(19), dos::IoOp::Write, 83, 0},
      {"not ready", dos::DosError(21), dos::IoOp::Open, 83, 2},
      {"CRC", dos::DosError(23), dos::IoOp::Read, 83, 4},
      {"sector not found", dos::DosError(27), dos::IoOp::Read, 83, 8},
      {"general failure", dos::DosError(31), dos::IoOp::Write, 83, 12},
      {"sharing violation", dos::DosError(32), dos::IoOp::Open, 32, -1},
      {"lock violation", dos::DosError(33), dos::IoOp::Read, 33, -1},
      {"other DOS code open", dos::DosError(1234), dos::IoOp::Open, 5, -1},
      {"other DOS code write", dos::DosError(1234), dos::IoOp::Write, 101, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dos::IoResultFromErrno(c.err, c.op), c.io);
    const auto code = dos::CriticalCodeFromErrno(c.err, c.op == dos::IoOp::Write);
    // The optional itself is tested, not its value, because 0 is a real critical code: EROFS
    // yields 0, while ENOENT yields an empty optional, shown as -1.
    EXPECT_EQ(code ? int{*code} : -1, c.critical);
  }
  // The form taking a bool distinguishes just writing (true) from reading (false), so the result 5
  // for a failed open needs the IoOp form.
  EXPECT_EQ(dos::IoResultFromErrno(EINVAL, true), 101);
  EXPECT_EQ(dos::IoResultFromErrno(EINVAL, false), 100);
}

TEST(ErrnoMapping, DosCodesNameTheirCause) {
  EXPECT_EQ(dos::FailureReason(dos::DosError(32), 32), "Sharing violation");
  EXPECT_EQ(dos::FailureReason(dos::DosError(19), 83), "Write-protected disk");
  EXPECT_EQ(dos::FailureReason(dos::DosError(3), 3), "Path not found");
  // A code with no text of its own is reported by the number that was given to DosError.
  EXPECT_EQ(dos::FailureReason(dos::DosError(1234), 5), "Error 1234");
}

// GoogleTest builds a new fixture for each test, so the folder, the disk state and the call counts
// start afresh every time.
class RecordFileTest : public ::testing::Test {
 protected:
  // One repeated byte makes a record recognisable: Record(2) is seven bytes of value 2.
  std::vector<std::uint8_t> Record(std::uint8_t fill) const { return std::vector<std::uint8_t>(kSize, fill); }
  std::string Path(const char* name) const { return dir.File(name).string(); }

  static constexpr std::size_t kSize = 7;
  testsupport::ScenarioDir dir;
  DiskState disk;
  // Calls for which no fault is armed go through to the real file system.
  FaultyFileOps ops{dos::SystemFileOps()};
};

TEST_F(RecordFileTest, WriteSeekReadSizeRoundTrip) {
  RecordFile f(ops, disk, kSize);
  f.Assign(Path("F"));
  f.Rewrite();
  ASSERT_EQ(disk.io_result, io::kOk);
  for (std::uint8_t i = 1; i <= 3; ++i) {
    f.Write(Record(i));
    ASSERT_EQ(disk.io_result, io::kOk);
  }
  EXPECT_EQ(f.Size(), 3);
  EXPECT_EQ(f.ByteSize(), 21);
  // Records count from 0, so this moves to byte 7, where the record filled with 2 begins.
  f.Seek(1);
  std::vector<std::uint8_t> got(kSize);
  f.Read(got);
  EXPECT_EQ(disk.io_result, io::kOk);
  EXPECT_EQ(got, Record(2));
  f.Close();
  EXPECT_EQ(disk.io_result, io::kOk);
  // The size is taken from the folder after Close, independently of what the RecordFile reports.
  EXPECT_EQ(dir.ReadFile("F")->size(), 21u);

  // Reset opens it again without truncating; Rewrite truncates.
  f.Reset();
  EXPECT_EQ(f.Size(), 3);
  // The file is still open from Reset here, so Rewrite must also cope with an open file.
  f.Rewrite();
  EXPECT_EQ(f.Size(), 0);
}

TEST_F(RecordFileTest, ReadPastEndAndPartialRecordLeave100) {
  // Ten bytes: one whole record and a remainder of 3.
  dir.WriteFile("F", std::string(kSize + 3, 'x'));
  RecordFile f(ops, disk, kSize);
  f.Assign(Path("F"));
  f.Reset();
  std::vector<std::uint8_t> got(kSize);
  f.Read(got);
  EXPECT_EQ(disk.io_result, io::kOk);
  f.Read(got);  // 3 bytes left
  EXPECT_EQ(disk.io_result, io::kReadPastEnd);
  f.Read(got);  // none left
  EXPECT_EQ(disk.io_result, io::kReadPastEnd);
}

TEST_F(RecordFileTest, ReadAheadHandsOutTheSameRecordsInFewerCalls) {
  RecordFile f(ops, disk, kSize);
  f.Assign(Path("F"));
  f.Rewrite();
  for (std::uint8_t i = 1; i <= 5; ++i) f.Write(Record(i));
  f.Seek(0);
  // Only the difference from this count matters, which keeps the check independent of reads made
  // earlier.
  const int before = ops.Calls(Call::Read);
  f.ReadAhead(2);
  std::vector<std::uint8_t> got(kSize);
  for (std::uint8_t i = 1; i <= 3; ++i) {
    f.Read(got);
    ASSERT_EQ(disk.io_result, io::kOk);
    EXPECT_EQ(got, Record(i));
  }
  // With two records to a call, the first call fetches records 1 and 2 and the second 3 and 4.
  // Three records thus cost two calls, and record 4 is still waiting in memory.
  EXPECT_EQ(ops.Calls(Call::Read) - before, 2);
  // A write goes where the next record not handed out begins, not after the bytes
  // read ahead; a seek and reads as before follow.
  f.Write(Record(9));
  ASSERT_EQ(disk.io_result, io::kOk);
  f.Seek(3);
  f.Read(got);
  EXPECT_EQ(got, Record(9));
  // Index 4 still holds 5: the write replaced exactly one record.
  f.Read(got);
  EXPECT_EQ(got, Record(5));

  f.Seek(4);
  // Three records are asked for but one is left. It must be handed out as a good read, and the end
  // reported at the read after it.
  f.ReadAhead(3);
  f.Read(got);
  EXPECT_EQ(got, Record(5));
  f.Read(got);
  EXPECT_EQ(disk.io_result, io::kReadPastEnd);

  f.Seek(0);
  f.ReadAhead(3);
  // Armed after the seek and before any read, so that the failure hits the call that fills the
  // read-ahead.
  ops.FailOn(Call::Read, 1, EIO);
  f.Read(got);
  EXPECT_EQ(disk.io_result, io::kFailedByCriticalError);
}

TEST_F(RecordFileTest, OpenFailures) {
  RecordFile f(ops, disk, kSize);
  f.Assign(Path("missing"));
  f.Reset();
  EXPECT_EQ(disk.io_result, io::kFileNotFound);
  EXPECT_FALSE(f.IsOpen());

  ASSERT_TRUE(std::filesystem::create_directory(dir.File("D")));
  f.Assign(Path("D"));
  // The name exists, so the result is 5, not the 2 of a missing file.
  f.Reset();
  EXPECT_EQ(disk.io_result, io::kAccessDenied);

  dir.WriteFile("E", "");
  f.Assign(Path("E"));
  // Even an empty file counts as existing, and EEXIST maps to 5.
  f.CreateNew();
  EXPECT_EQ(disk.io_result, io::kAccessDenied);
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(RecordFileTest, CallsOnAClosedFileLeave103) {
  RecordFile f(ops, disk, kSize);
  f.Assign(Path("F"));
  std::vector<std::uint8_t> buf(kSize);
  struct Step {
    const char* name;
    std::function<void()> call;
  } steps[] = {
      {"Read", [&] { f.Read(buf); }},  {"Write", [&] { f.Write(buf); }}, {"Seek", [&] { f.Seek(0); }},
      {"Size", [&] { EXPECT_EQ(f.Size(), -1); }}, {"Sync", [&] { f.Sync(); }}, {"Close", [&] { f.Close(); }},
  };
  for (auto& s : steps) {
    SCOPED_TRACE(s.name);
    // Cleared first, or the 103 left by the previous step would pass for this one's.
    disk.io_result = 0;
    s.call();
    EXPECT_EQ(disk.io_result, io::kFileNotOpen);
  }
  f.Rewrite();
  f.Close();
  // The first Close succeeded, and a file closed that way answers like one that was never opened.
  f.Close();
  EXPECT_EQ(disk.io_result, io::kFileNotOpen);
}

TEST_F(RecordFileTest, ShortTransfersAreCompleted) {
  RecordFile f(ops, disk, kSize);
  f.Assign(Path("F"));
  f.Rewrite();
  // An error of 0 asks for a short transfer instead of a failure. The record therefore takes two
  // system writes, and the caller sees one success.
  ops.FailOn(Call::Write, 1, 0);  // half, then the rest
  f.Write(Record(9));
  EXPECT_EQ(disk.io_result, io::kOk);
  EXPECT_EQ(ops.Calls(Call::Write), 2);
  f.Seek(0);
  ops.FailOn(Call::Read, 1, 0);
  std::vector<std::uint8_t> got(kSize);
  f.Read(got);
  EXPECT_EQ(disk.io_result, io::kOk);
  EXPECT_EQ(got, Record(9));
}

TEST_F(RecordFileTest, WriteThatMakesNoProgressLeaves101) {
  // One-byte records, because half of 1 rounds down to 0. With seven bytes the first call would
  // still move some, and the write would go on to succeed as in the test above.
  RecordFile f(ops, disk, 1);
  f.Assign(Path("F"));
  f.Rewrite();
  ops.FailOn(Call::Write, 1, 0);  // half of one byte: nothing written
  const std::uint8_t byte[1] = {1};
  f.Write(byte);
  EXPECT_EQ(disk.io_result, io::kWriteIncomplete);
}

TEST_F(RecordFileTest, DeviceFailuresReachTheCaptureOnlyWhenInstalled) {
  for (bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "installed" : "not installed");
    // Both rounds use the fixture's one DiskState, so it is reset to keep the first from colouring
    // the second.
    disk = DiskState{};
    disk.capture.installed = installed;
    RecordFile f(ops, disk, kSize);
    f.Assign(Path("F"));
    f.Rewrite();
    ops.FailOn(Call::Write, 1, EIO);
    f.Write(Record(1));
    // The I/O result is the same in both rounds; the handler's presence decides just whether the
    // capture is filled.
    EXPECT_EQ(disk.io_result, io::kFailedByCriticalError);
    EXPECT_EQ(disk.capture.flag, installed ? 1 : 0);
    EXPECT_EQ(disk.capture.code, installed ? dos::critical::kGeneralFailure : 0);

    // An ordinary error leaves the capture alone.
    disk.capture.flag = 0;
    disk.capture.code = 0;
    ops.FailOn(Call::Write, 1, ENOSPC);
    f.Write(Record(1));
    EXPECT_EQ(disk.io_result, io::kWriteIncomplete);
    EXPECT_EQ(disk.capture.flag, 0);
  }
}

TEST_F(RecordFileTest, FailedCloseStillReleasesTheFile) {
  RecordFile f(ops, disk, kSize);
  f.Assign(Path("F"));
  f.Rewrite();
  ops.FailOn(Call::Close, 1, EIO);
  f.Close();
  EXPECT_EQ(disk.io_result, io::kFailedByCriticalError);
  EXPECT_FALSE(f.IsOpen());
  // The close is not tried again: after a failed close the descriptor's number may already belong
  // to another file.
  EXPECT_EQ(ops.Calls(Call::Close), 1);
}

TEST_F(RecordFileTest, FaultsCountFromNowAndHitOnlyTheirCall) {
  RecordFile f(ops, disk, kSize);
  f.Assign(Path("F"));
  f.Rewrite();
  f.Write(Record(1));
  ops.FailOn(Call::Write, 2, ENOSPC);  // the 2nd write from now
  f.Write(Record(2));
  EXPECT_EQ(disk.io_result, io::kOk);
  // A sync in between does not advance the count of writes, so the fault stays armed for
  // Record(3).
  f.Sync();
  EXPECT_EQ(disk.io_result, io::kOk);
  f.Write(Record(3));
  EXPECT_EQ(disk.io_result, io::kWriteIncomplete);
  // The fault has been used up, and the file goes on working after it.
  f.Write(Record(4));
  EXPECT_EQ(disk.io_result, io::kOk);
  // The count covers the write made before arming and the failed one too.
  EXPECT_EQ(ops.Calls(Call::Write), 4);
}

TEST(ExitSteps, RunNewestFirstOnceAndHonourRemove) {
  // Declared outside the block because steps run by the destructor still append to it.
  std::string log;
  {
    dos::ExitSteps steps;
    steps.Push([&] { log += "a"; });
    const int b = steps.Push([&] { log += "b"; });
    steps.Push([&] { log += "c"; });
    steps.Remove(b);
    EXPECT_EQ(steps.Count(), 2u);
    steps.RunAll();
    EXPECT_EQ(log, "ca");
    EXPECT_EQ(steps.Count(), 0u);
    steps.RunAll();
    EXPECT_EQ(log, "ca");
    // A step may register another; the destructor runs what is left.
    steps.Push([&] {
      log += "d";
      // This push happens while the destructor is already running steps, so it has to go on until
      // none are left.
      steps.Push([&] { log += "e"; });
    });
  }
  // "ca" comes from RunAll, "d" from the destructor, and "e" from the step that "d" registered.
  EXPECT_EQ(log, "cade");
}

}  // namespace
