// CLASS25 on real files: load, create, save, and every disk-error end, with the
// messages on the screen program's screen.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classdb/database_fixture.h"

namespace {

using namespace classdb_test;

// Drives loading and saving of CLASS25 through real files in a scenario directory, with chosen
// file calls made to fail. A test puts record images or a fault in place, calls Load, then Save
// where it needs one, and compares the bytes on disk, the headless screen and the end that Run
// caught. Load or Save giving no value means the step returned normally, so success is asserted as
// false. The tests that loop share one db, disk and list between rounds, so each round starts from
// an emptied list.
constexpr const char* kCreating = "The File is not Present.....Creating..";

TEST_F(DatabaseTest, MissingFileIsCreatedEmptyAndSavesAsOnePlaceholder) {
  ASSERT_FALSE(Load());
  EXPECT_EQ(Screen(12, 20, 38), kCreating);
  EXPECT_EQ(backend.Slept(), std::chrono::milliseconds{900});
  EXPECT_TRUE(list.IsEmptyDatabase());
  // An empty database is held as one placeholder record, so its size is 1 and not 0.
  EXPECT_EQ(list.Size(), 1u);
  ASSERT_TRUE(dir.Exists("CLASS25"));
  EXPECT_EQ(File().size(), 0u);
  EXPECT_TRUE(db.file.IsOpen());  // stays open until the save

  ASSERT_FALSE(Save());
  const Bytes saved = File();
  ASSERT_EQ(saved.size(), kRec);
  const ClassRecord head = ClassRecord::Decode(std::span<const std::uint8_t, kRec>(saved.data(), kRec));
  // The placeholder on disk is known by a zero course number. Its zero marker ends the chain at
  // once, and it is numbered 1 like the first record of a filled database.
  EXPECT_TRUE(head.CourseNumber.IsZero());
  EXPECT_EQ(head.Grade.str(), "K");
  EXPECT_EQ(Marker(saved, 0), 0u);
  EXPECT_EQ(saved[102], 1);
  EXPECT_EQ(Entries(), std::vector<std::string>{"CLASS25"});

  // Loading the placeholder gives an empty database without the creation message.
  console::HeadlessBackend backend2;
  // A second backend starts with a blank screen and no time slept, so the 900 ms of the first load
  // cannot hide a second creation message.
  console::Console con2{backend2};
  ops::ScreenDiskMessages messages2{con2};
  classdb::Database db2{messages2, ops, disk, dir.path().string()};
  ClassList list2;
  classdb::BindDatabase(db2);
  classdb::LoadDatabase(db2, list2);
  EXPECT_TRUE(list2.IsEmptyDatabase());
  EXPECT_EQ(backend2.Slept(), std::chrono::milliseconds{0});
  EXPECT_EQ(File(), saved);
}

TEST_F(DatabaseTest, FileShorterThanOneRecordIsTruncatedAndCreated) {
  // One byte and one byte less than a record are the two ends of the range where a file has
  // content but no whole record.
  for (std::size_t size : {std::size_t{1}, kRec - 1}) {
    SCOPED_TRACE(size);
    Write(Bytes(size, 0x41));
    list = ClassList{};
    ASSERT_FALSE(Load());
    EXPECT_EQ(Screen(12, 20, 38), kCreating);
    EXPECT_EQ(File().size(), 0u);
    EXPECT_TRUE(list.IsEmptyDatabase());
  }
}

TEST_F(DatabaseTest, ChainMarkersDecideHowManyRecordsLoad) {
  struct Case {
    const char* name;
    std::uint32_t m1, m2, m3;
    // A record is followed by another while its marker is not zero. For 7, 0, 9 the first leads to
    // the second, the second ends the chain and the third is never reached, so 2 load.
    std::size_t loaded;
  } cases[] = {
      {"nz nz 0", 0xDEADBEEF, 1, 0, 3},
      {"nz 0 x", 7, 0, 9, 2},
      {"0 x x", 0, 5, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(Join({Image(101, 2, c.m1), Image(102, 3, c.m2), Image(103, 4, c.m3)}));
    list = ClassList{};
    ASSERT_FALSE(Load());
    EXPECT_EQ(list.Size(), c.loaded);
    // Loading an existing file closes it, unlike creation, which keeps the new file open until the
    // save.
    EXPECT_FALSE(db.file.IsOpen());
    std::uint32_t expect_index = 1;
    double expect_number = 101;
    for (const ClassRecord& r : list) {
      EXPECT_EQ(r.ListIndex, expect_index++);  // renumbered from 2, 3, 4
      EXPECT_EQ(r.CourseNumber.ToDouble(), expect_number++);
    }
  }
}

TEST_F(DatabaseTest, SaveRenumbersAndRoundTripsByteForByte) {
  Write(Join({Image(101, 2, 0x11223344), Image(102, 3, 1), Image(103, 4, 0)}));
  ASSERT_FALSE(Load());
  ASSERT_FALSE(Save());
  const Bytes first = File();
  ASSERT_EQ(first.size(), 3 * kRec);
  EXPECT_EQ(first[102], 1);
  EXPECT_EQ(first[kRec + 102], 2);
  EXPECT_EQ(first[2 * kRec + 102], 3);
  // The marker must keep its value, not just stay non-zero.
  EXPECT_EQ(Marker(first, 0), 0x11223344u);
  EXPECT_EQ(Marker(first, 2), 0u);
  // Whole images are compared, so the 0xEE byte that Image puts behind CourseName's length is
  // covered as well. Against the file first written only the list indexes differ: 2, 3, 4 have
  // become 1, 2, 3.
  EXPECT_EQ(first, Join({Image(101, 1, 0x11223344), Image(102, 2, 1), Image(103, 3, 0)}));

  // A file we wrote loads and saves back unchanged, trailing junk aside.
  Bytes with_tail = first;
  // The third record's zero marker ends the chain before these three bytes, so the save writes 3
  // records and drops them.
  with_tail.insert(with_tail.end(), {1, 2, 3});
  Write(with_tail);
  list = ClassList{};
  ASSERT_FALSE(Load());
  ASSERT_FALSE(Save());
  EXPECT_EQ(File(), first);

  // An appended class links with a fresh non-zero marker; the old last one gets one.
  ClassRecord added = list.Head();
  // The copy still carries the head's index 1 and marker 0x11223344. In the file it must show
  // index 4 and marker 0 instead, as the new end of the chain.
  added.CourseNumber = Real48::Of(204);
  list.AppendClass(added);
  ASSERT_FALSE(Save());
  const Bytes four = File();
  ASSERT_EQ(four.size(), 4 * kRec);
  // Were this marker still zero, the next load would stop after three records and lose the new
  // one.
  EXPECT_NE(Marker(four, 2), 0u);
  EXPECT_EQ(Marker(four, 3), 0u);
  EXPECT_EQ(four[3 * kRec + 102], 4);
}

TEST_F(DatabaseTest, TruncatedChainEndsWith100) {
  // The second marker is not zero and so promises a third record, which the file does not have.
  const Bytes file = Join({Image(101, 1, 1), Image(102, 2, 1)});
  Write(file);
  const auto exit = Load();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 100);
  EXPECT_EQ(exit->message, "Disk Error has occurred!!!");
  EXPECT_EQ(Screen(12, 25, 26), "Disk Error has occurred!!!");
  EXPECT_EQ(File(), file);
}

TEST_F(DatabaseTest, ExistingFileThatCannotBeOpenedIsReportedAndKept) {
  // The name is taken but cannot be opened as a file. Treating that as a missing file would lead
  // to creation.
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("CLASS25")));
  auto exit = Load();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, dos::io::kAccessDenied);
  EXPECT_EQ(Screen(12, 25, 26), "Disk Error has occurred!!!");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("CLASS25")));

  // A device error on the first open is not a missing file either.
  ASSERT_TRUE(std::filesystem::remove(dir.File("CLASS25")));
  const Bytes file = Join({Image(101, 1, 0)});
  Write(file);
  ops.FailOn(Call::Open, 1, EIO);
  exit = Load();
  ASSERT_TRUE(exit);
  // The low byte is 83 for the device errors here and the high byte tells them apart: 12 * 256 +
  // 83 = 3155.
  EXPECT_EQ(exit->code, 12 << 8 | 83);
  EXPECT_EQ(exit->message, "General Failure!!");
  EXPECT_EQ(File(), file);
}

TEST_F(DatabaseTest, CreationFailureIsReported) {
  ops.FailOn(Call::Open, 2, EROFS);  // the first open finds nothing; the create fails
  const auto exit = Load();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->message, "Attempt to write to write-protected Disk!!!!");
  EXPECT_EQ(exit->code & 0xFF, 83);
  EXPECT_FALSE(dir.Exists("CLASS25"));
}

TEST_F(DatabaseTest, FailedSaveLeavesThePreviousFileAndNoStray) {
  struct Case {
    const char* name;
    Call call;
    int nth;
    int err;
    const char* message;
    int code;
    int also_nth = 0;  // a later call of that kind that fails the same way
  } cases[] = {
      {"create, disk full", Call::Open, 1, ENOSPC, "Disk Error has occurred!!!", 101},
      {"create, write-protected", Call::Open, 1, EROFS, "Attempt to write to write-protected Disk!!!!", 13 << 8 | 83},
      {"create, no drive", Call::Open, 1, ENXIO, "Drive not ready!!!", 2 << 8 | 83},
      // A folder that refuses the new file gets CLASS25 rewritten in place, unless
      // CLASS25 refuses to be written too.
      {"create and rewrite, access denied", Call::Open, 1, EACCES, "Disk Error has occurred!!!", 5, 2},
      {"status of CLASS25, I/O error", Call::Status, 1, EIO, "General Failure!!", 12 << 8 | 83},
      {"first write, disk full", Call::Write, 1, ENOSPC, "Disk Error has occurred!!!", 101},
      {"second write, I/O error", Call::Write, 2, EIO, "General Failure!!", 12 << 8 | 83},
      {"last write, no drive", Call::Write, 3, ENXIO, "Drive not ready!!!", 2 << 8 | 83},
      {"write, write-protected", Call::Write, 1, EROFS, "Attempt to write to write-protected Disk!!!!", 13 << 8 | 83},
      {"sync, I/O error", Call::Sync, 1, EIO, "General Failure!!", 12 << 8 | 83},
      {"close, quota", Call::Close, 1, EDQUOT, "Disk Error has occurred!!!", 101},
      {"rename, write-protected", Call::Rename, 1, EROFS, "Attempt to write to write-protected Disk!!!!", 13 << 8 | 83},
      {"rename, access denied", Call::Rename, 1, EACCES, "Disk Error has occurred!!!", 5},
  };
  const Bytes before = Join({Image(101, 1, 1), Image(102, 2, 0)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(before);
    list = ClassList{};
    ASSERT_FALSE(Load());
    list.AppendClass(list.Head());  // three records to write
    // The count starts here, so the opens that Load made do not matter: Open 1 is the save's
    // attempt to make its new file.
    ops.FailOn(c.call, c.nth, c.err);
    if (c.also_nth != 0) ops.FailOn(c.call, c.also_nth, c.err);
    const auto exit = Save();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->message, c.message);
    EXPECT_EQ(exit->code, c.code);
    EXPECT_EQ(Screen(12, 25, static_cast<int>(exit->message.size())), c.message);
    // The records go to a file beside CLASS25 that takes its name only at the rename, so a failure
    // up to and including that step leaves the old bytes whole.
    EXPECT_EQ(File(), before);
    EXPECT_EQ(Entries(), std::vector<std::string>{"CLASS25"});
    // The next round uses the same disk state, so an error still flagged here would reach its
    // load.
    EXPECT_FALSE(disk.capture.flag);
  }
}

}  // namespace
