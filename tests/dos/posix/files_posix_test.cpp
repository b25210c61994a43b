// The record files' POSIX side: the umask, errno values only POSIX has, and what a
// missing directory gives there (Windows says "path not found").
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "dos/dos.h"
#include "support/support.h"

namespace {

namespace io = dos::io;

TEST(ErrnoMapping, NoMediumIsADriveNotReady) {
  EXPECT_EQ(dos::IoResultFromErrno(ENOMEDIUM, dos::IoOp::Write), 83);
  EXPECT_EQ(dos::CriticalCodeFromErrno(ENOMEDIUM, true), std::optional<std::uint8_t>{2});
}

class PosixRecordFileTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return dir.File(name).string(); }
  static constexpr std::size_t kSize = 7;
  testsupport::ScenarioDir dir;
  dos::DiskState disk;
  dos::FileOps& ops = dos::SystemFileOps();
};

TEST_F(PosixRecordFileTest, MissingDirectoryIsAFileNotFound) {
  dos::RecordFile f(ops, disk, kSize);
  f.Assign(Path("missing/F"));
  f.Rewrite();
  EXPECT_EQ(disk.io_result, io::kFileNotFound);
}

TEST_F(PosixRecordFileTest, RewriteCreatesWithUmaskedMode) {
  const mode_t old = ::umask(027);
  dos::RecordFile f(ops, disk, kSize);
  f.Assign(Path("F"));
  f.Rewrite();
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(Path("F").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
