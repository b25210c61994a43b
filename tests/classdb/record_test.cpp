// The record codec, the class list and the disk status word.
#include <string>

#include <gtest/gtest.h>

#include "classdb/classdb.h"

namespace {

using classdb::ClassList;
using classdb::ClassRecord;
using numbers::Real48;
using classdb::RecordImage;

// ---------------------------------------------------------------- record codec

// A hand-made image: every field at its offset, with markers behind the lengths.
RecordImage HandImage() {
  RecordImage img{};
  // The fill is 0xA0 plus the offset modulo 16, so a byte that is not set below stays
  // recognizable: img[3] remains 0xA3. A codec that cleared the unused tail of a string would
  // change such bytes and fail the round trip.
  for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<std::uint8_t>(0xA0 + i % 16);
  img[0] = 2;                           // Reserved "ab", rest kept
  img[1] = 'a';
  img[2] = 'b';
  img[8] = 4;                           // SectionName at capacity
  img[9] = 'M', img[10] = 'A', img[11] = 'T', img[12] = 'H';
  const std::uint8_t num[] = {0x87, 0x51, 0xB8, 0x1E, 0x05, 0x4A};  // 101.01
  for (std::size_t i = 0; i < 6; ++i) img[13 + i] = num[i];
  // The field has room for 25 characters, offsets 20 to 44, filled here with A to Y. A decoder
  // that took the 200 as it stands would run on into Credits and beyond.
  img[19] = 200;                        // TeacherName: over-long length, cut to 25
  for (std::size_t i = 0; i < 25; ++i) img[20 + i] = static_cast<std::uint8_t>('A' + i);
  img[45] = 3;                          // Credits: the number 3
  img[46] = 2, img[47] = 'B', img[48] = '+';
  img[49] = 5;                          // CourseName "Logic", bytes behind kept
  for (std::size_t i = 0; i < 5; ++i) img[50 + i] = static_cast<std::uint8_t>("Logic"[i]);
  img[90] = 9;                          // Semester "Fall 1989"
  for (std::size_t i = 0; i < 9; ++i) img[91 + i] = static_cast<std::uint8_t>("Fall 1989"[i]);
  img[102] = 7;                         // ListIndex
  // The marker is stored low byte first, so these four bytes read as 0x12345678.
  img[103] = 0x78, img[104] = 0x56, img[105] = 0x34, img[106] = 0x12;  // Next
  return img;
}

TEST(ClassRecord, DecodesEveryFieldAtItsOffset) {
  const RecordImage img = HandImage();
  const ClassRecord r = ClassRecord::Decode(img);
  EXPECT_EQ(r.Reserved.str(), "ab");
  EXPECT_EQ(r.SectionName.str(), "MATH");
  EXPECT_EQ(r.CourseNumber, Real48::Decimal("101.01"));
  EXPECT_EQ(r.TeacherName.str(), "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(r.Credits, 3);
  EXPECT_EQ(r.Grade.str(), "B+");
  EXPECT_EQ(r.CourseName.str(), "Logic");
  EXPECT_EQ(r.Semester.str(), "Fall 1989");
  EXPECT_EQ(r.ListIndex, 7u);
  EXPECT_EQ(r.NextMarker, 0x12345678u);
}

TEST(ClassRecord, EncodeGivesTheImageBack) {
  RecordImage img = HandImage();
  const ClassRecord r = ClassRecord::Decode(img);
  // The filler behind the short strings has to come back too, so the whole image is compared and
  // not just the decoded values.
  RecordImage expected = img;
  expected[19] = 25;  // the over-long length is written as the capacity
  EXPECT_EQ(r.Encode(true), expected);

  // The last record's marker is zero; a successor without a marker read gets 1.
  RecordImage last = r.Encode(false);
  // An OR of four bytes is zero just when all four are, although r still holds 0x12345678 in
  // NextMarker.
  EXPECT_EQ(last[103] | last[104] | last[105] | last[106], 0);
  ClassRecord fresh = r;
  fresh.NextMarker = 0;
  const RecordImage linked = fresh.Encode(true);
  EXPECT_EQ(linked[103], 1);
  EXPECT_EQ(linked[104] | linked[105] | linked[106], 0);

  // The index is wider in memory than its single byte in the file, so 300 is stored as 300 - 256 =
  // 44.
  fresh.ListIndex = 300;
  EXPECT_EQ(fresh.Encode(false)[102], 300 % 256);
}

TEST(ClassRecord, AssignedStringsAreCutToCapacity) {
  ClassRecord r;
  r.SectionName = "ENGLISH";
  r.Credits = 4;
  const RecordImage img = r.Encode(false);
  EXPECT_EQ(img[8], 4);
  EXPECT_EQ(std::string(img.begin() + 9, img.begin() + 13), "ENGL");
  EXPECT_EQ(img[45], 4);  // the number, not '4'
}

// ---------------------------------------------------------------- class list

std::vector<std::uint32_t> Indexes(const ClassList& list) {
  std::vector<std::uint32_t> v;
  for (const ClassRecord& r : list) v.push_back(r.ListIndex);
  return v;
}

ClassRecord Class(const char* section, double number) {
  ClassRecord r;
  r.SectionName = section;
  // IsEmptyDatabase goes by the head's course number, so a caller passes 0 here to build a head
  // that counts as no class.
  r.CourseNumber = Real48::Of(number);
  r.Grade = "A";
  return r;
}

TEST(ClassList, PlaceholderAppendRenumberErase) {
  ClassList list;
  // A new list already holds its placeholder, so Size starts at 1 and Head can be read before a
  // class is added.
  EXPECT_EQ(list.Size(), 1u);
  EXPECT_TRUE(list.IsEmptyDatabase());
  EXPECT_EQ(list.Head().Grade.str(), "K");
  EXPECT_EQ(list.Head().Credits, 0);

  // The first class has to take the placeholder's place. Appended behind it, the list would still
  // count as empty.
  list.ReplaceHead(Class("MAT", 101));
  EXPECT_FALSE(list.IsEmptyDatabase());
  list.AppendClass(Class("ENG", 102));
  list.AppendClass(Class("PHY", 103));
  EXPECT_EQ(Indexes(list), (std::vector<std::uint32_t>{1, 2, 3}));

  // Numbering goes on from the last index, full width in memory.
  list.All().back().ListIndex = 300;
  // An index kept in one byte would come out here as 301 - 256 = 45.
  list.AppendClass(Class("CHE", 104));
  EXPECT_EQ(list.All().back().ListIndex, 301u);

  list.Erase(list.begin());
  // The three classes left were numbered 2, 300 and 301; renumbering counts them from 1 again in
  // list order.
  list.RenumberClasses();
  EXPECT_EQ(Indexes(list), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(list.Head().SectionName.str(), "ENG");

  // Erasing the last class leaves the placeholder.
  while (list.Size() > 1) list.Erase(std::next(list.begin()));
  list.Erase(list.begin());
  EXPECT_EQ(list.Size(), 1u);
  EXPECT_TRUE(list.IsEmptyDatabase());
  EXPECT_EQ(list.Head().Grade.str(), "K");

  // A zero course number at the head makes the whole list count as empty.
  list.ReplaceHead(Class("MAT", 0));
  list.AppendClass(Class("ENG", 102));
  EXPECT_TRUE(list.IsEmptyDatabase());
  list.MakePlaceholderHead();
  EXPECT_EQ(list.Size(), 1u);
}

TEST(ClassList, LongListIsReleasedWithoutRecursion) {
  ClassList list;
  // If each node's destructor released the next one, this many nodes would nest as many calls and
  // could exhaust the stack. The placeholder stays in front, hence 200001 entries.
  for (int i = 0; i < 200000; ++i) list.AppendClass(Class("X", 1));
  EXPECT_EQ(list.Size(), 200001u);
}

// ---------------------------------------------------------------- disk status

TEST(DiskStatus, TakeCombinesAndClears) {
  // The status has the I/O result in its low byte and the captured code in its high byte: 83 is
  // 0x53 and 12 is 0x0C, giving 0x0C53. A set flag with code 0 counts as 13.
  struct Case {
    const char* name;
    std::uint8_t io;
    std::uint8_t flag, code;
    std::uint16_t status;
  } cases[] = {
      {"nothing", 0, 0, 0, 0},
      {"plain I/O error", 101, 0, 0, 101},
      {"write-protected reads as 13", 83, 1, 0, 0x0D53},
      {"general failure", 83, 1, 12, 0x0C53},
      {"capture only (ignored error)", 0, 1, 2, 0x0200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos::DiskState disk;
    disk.io_result = c.io;
    disk.capture.flag = c.flag;
    disk.capture.code = c.code;
    EXPECT_EQ(classdb::TakeDiskStatus(disk), c.status);
    EXPECT_EQ(disk.io_result, 0);
    EXPECT_EQ(disk.capture.flag, 0);
    EXPECT_EQ(disk.capture.code, 0);
    // A second take finds nothing, so one failure is not reported twice.
    EXPECT_EQ(classdb::TakeDiskStatus(disk), 0);
  }
}

TEST(DiskStatus, MessageByHighByte) {
  struct Case {
    int high;
    const char* message;
  } cases[] = {
      {0, "Disk Error has occurred!!!"},
      {1, "Disk Error has occurred!!!"},
      {2, "Drive not ready!!!"},
      {3, "Disk Error has occurred!!!"},
      {4, "CRC Error!!"},
      {6, "Seek Error!!!"},
      {7, "Unkown Disk Format!!!"},
      {8, "General Failure!!"},
      {10, "Disk Error has occurred!!!"},
      {12, "General Failure!!"},
      {13, "Attempt to write to write-protected Disk!!!!"},
      {255, "Disk Error has occurred!!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.high);
    // The low byte stays at 83 throughout, so the message can depend on the high byte alone.
    EXPECT_EQ(classdb::DiskErrorMessage(static_cast<std::uint16_t>(c.high << 8 | 83)), c.message);
  }
}

TEST(DiskStatus, HandlerCapturesUntilItsExitStepRuns) {
  dos::DiskState disk;
  // A flag left from before must not pass for a new failure, so installing the handler has to
  // clear it.
  disk.capture.flag = 1;
  {
    dos::ExitSteps steps;
    classdb::InstallCriticalErrorHandler(disk, steps);
    EXPECT_TRUE(disk.capture.installed);
    EXPECT_EQ(disk.capture.flag, 0);
    dos::NoteFailure(disk, EROFS, dos::IoOp::Write);
    EXPECT_EQ(disk.capture.flag, 1);
  }
  // The exit step runs when steps goes out of scope at the brace above. The disk state is declared
  // outside the block because that step still writes to it.
  EXPECT_FALSE(disk.capture.installed);
  EXPECT_EQ(disk.capture.flag, 0);
}

}  // namespace
