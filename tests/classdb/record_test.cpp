// Real48 conversions, the record codec, the class list and the disk status word.
#include <cmath>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "classdb/classdb.h"

namespace {

using classdb::ClassList;
using classdb::ClassRecord;
using classdb::Real48;
using classdb::RecordImage;

std::string Hex(const Real48::Bytes& b) {
  std::string s;
  char buf[4];
  for (std::uint8_t v : b) {
    std::snprintf(buf, sizeof buf, s.empty() ? "%02X" : " %02X", v);
    s += buf;
  }
  return s;
}

// Expected bytes worked out with exact rational arithmetic: the value with its
// fraction cut (not rounded) to 39 bits.
TEST(Real48, FromDecimalTruncatesTheExactValue) {
  struct Case {
    const char* text;
    const char* bytes;  // nullptr: rejected
    double value;
  } cases[] = {
      {"4.0", "83 00 00 00 00 00", 4.0},
      {"4", "83 00 00 00 00 00", 4.0},
      {"0", "00 00 00 00 00 00", 0.0},
      {"-0.00", "00 00 00 00 00 00", 0.0},
      {"1", "81 00 00 00 00 00", 1.0},
      {"-1", "81 00 00 00 00 80", -1.0},
      {"+.5", "80 00 00 00 00 00", 0.5},
      {"2.5E-1", "7F 00 00 00 00 00", 0.25},
      {"101.01", "87 51 B8 1E 05 4A", 101.00999999989289790392},
      {"3.7", "82 CC CC CC CC 6C", 3.69999999999708961695},
      {"-3.7", "82 CC CC CC CC EC", -3.69999999999708961695},
      {"0.1", "7D CC CC CC CC 4C", 0.09999999999990905053},
      {" 0.1 ", "7D CC CC CC CC 4C", 0.09999999999990905053},
      {"1E38", "FF B5 50 99 76 16", 9.999999999999182e+37},
      {"1.7e+38", "FF 66 3C 9E C9 7F", 1.6999999999984682e+38},
      {"3E-39", "01 FF 27 1E AB 02", 2.9999999999996433e-39},  // near the smallest
      {"2.9E-39", "00 00 00 00 00 00", 0.0},                     // below it: zero
      {"1E-99999999999", "00 00 00 00 00 00", 0.0},
      {"1.8E38", nullptr, 0},  // above the largest
      {"1E63", nullptr, 0},
      {"1E99999999999", nullptr, 0},
      {"", nullptr, 0},
      {".", nullptr, 0},
      {"-", nullptr, 0},
      {"1E", nullptr, 0},
      {"1E+", nullptr, 0},
      {"1.2.3", nullptr, 0},
      {"12a", nullptr, 0},
      {"1 2", nullptr, 0},
      {"0x10", nullptr, 0},
      {"--1", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    const auto r = Real48::FromDecimal(c.text);
    if (c.bytes == nullptr) {
      EXPECT_FALSE(r.has_value());
      continue;
    }
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(Hex(r->GetBytes()), c.bytes);
    EXPECT_EQ(r->ToDouble(), c.value);
    // Every Real48 is a double: back through FromDouble unchanged.
    EXPECT_EQ(Real48::FromDouble(r->ToDouble()), r);
  }
  EXPECT_FALSE(Real48::FromDecimal(std::string(300, '1')).has_value());
}

TEST(Real48, ShortestDecimalReadsBackToTheSameValue) {
  const struct {
    const char* typed;
    const char* shortest;
  } cases[] = {
      {"101.01", "101.01"}, {"0.125", "0.125"}, {"3.7", "3.7"},     {"-3.7", "-3.7"},
      {"1234.56", "1234.56"}, {"-999.99", "-999.99"}, {"0", "0"}, {"7", "7"},
      {"1E30", "1000000000000000000000000000000"},  {"0.1", "0.1"}, {"99.99", "99.99"},
      {"1.7e38", "170000000000000000000000000000000000000"}, {"3E-39", "0.000000000000000000000000000000000000003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const Real48 v = Real48::Decimal(c.typed);
    EXPECT_EQ(v.ShortestDecimal(), c.shortest);
  }
  // Any value at all, not only typed ones: back to the same bytes. A value between
  // two decimals (rounded from a double) needs more digits, but never more than 13.
  std::uint64_t seed = 12345;
  for (int i = 0; i < 500; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    Real48::Bytes b{};
    for (int k = 0; k < 6; ++k) b[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(seed >> (8 * k + 8));
    if (b[0] == 0) b[0] = 1;
    const Real48 v = Real48::FromBytes(b);
    const std::string text = v.ShortestDecimal();
    SCOPED_TRACE(Hex(b) + " as " + text);
    ASSERT_EQ(Real48::FromDecimal(text), v);
    std::string digits;
    for (char ch : text) {
      if (ch >= '0' && ch <= '9') digits.push_back(ch);
    }
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    EXPECT_LE(digits.size(), 13u);
  }
  EXPECT_EQ(Real48::Of(3.7).ShortestDecimal(), "3.700000000001");
}

TEST(Real48, FromDoubleRoundsToNearestTiesToEven) {
  struct Case {
    const char* name;
    double value;
    const char* bytes;  // nullptr: too large
  } cases[] = {
      // 3.7 rounds up where the decimal conversion cuts down.
      {"3.7", 3.7, "82 CD CC CC CC 6C"},
      {"0.1", 0.1, "7D CD CC CC CC 4C"},
      {"tie to even (down)", 1.0 + std::ldexp(1.0, -40), "81 00 00 00 00 00"},
      {"tie to even (up)", 1.0 + 3 * std::ldexp(1.0, -40), "81 02 00 00 00 00"},
      {"rounds into the next binade", 2.0 - std::ldexp(1.0, -45), "82 00 00 00 00 00"},
      {"negative", -4.0, "83 00 00 00 00 80"},
      {"negative zero", -0.0, "00 00 00 00 00 00"},
      {"underflow", 1e-40, "00 00 00 00 00 00"},
      {"largest", std::ldexp(2.0 - std::ldexp(1.0, -39), 126), "FF FF FF FF FF 7F"},
      {"rounds above the largest", std::ldexp(2.0 - std::ldexp(1.0, -45), 126), nullptr},
      {"too large", 1e39, nullptr},
      {"infinity", INFINITY, nullptr},
      {"NaN", NAN, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Real48::FromDouble(c.value);
    if (c.bytes == nullptr) {
      EXPECT_FALSE(r.has_value());
    } else {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(Hex(r->GetBytes()), c.bytes);
    }
  }
  EXPECT_EQ(Real48::Of(3.7).ToDouble(), 3.70000000000072759576);
  EXPECT_NE(Real48::Of(3.7), Real48::Decimal("3.7"));
}

TEST(Real48, ArithmeticEqualityAndOrder) {
  EXPECT_EQ(Real48::Of(4) * Real48::Of(3) + Real48::Of(3.5), Real48::Of(15.5));
  EXPECT_EQ(Real48::Of(1) - Real48::Of(1), Real48{});
  EXPECT_EQ((Real48::Of(10) / Real48::Of(4)).ToDouble(), 2.5);
  EXPECT_THROW(Real48::Of(1) / Real48{}, std::domain_error);
  EXPECT_THROW(Real48::Decimal("1E38") * Real48::Of(10), std::overflow_error);
  // Any exponent-0 image is zero.
  EXPECT_EQ(Real48::FromBytes({0, 1, 2, 3, 4, 0x85}), Real48{});
  EXPECT_TRUE(Real48::Of(-1) < Real48{});
  EXPECT_TRUE(Real48::Of(-1).IsNegative());
  EXPECT_FALSE(Real48{}.IsNegative());
}

// ---------------------------------------------------------------- record codec

// A hand-made image: every field at its offset, with markers behind the lengths.
RecordImage HandImage() {
  RecordImage img{};
  for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<std::uint8_t>(0xA0 + i % 16);
  img[0] = 2;                           // Reserved "ab", rest kept
  img[1] = 'a';
  img[2] = 'b';
  img[8] = 4;                           // SectionName at capacity
  img[9] = 'M', img[10] = 'A', img[11] = 'T', img[12] = 'H';
  const std::uint8_t num[] = {0x87, 0x51, 0xB8, 0x1E, 0x05, 0x4A};  // 101.01
  for (int i = 0; i < 6; ++i) img[13 + i] = num[i];
  img[19] = 200;                        // TeacherName: over-long length, cut to 25
  for (int i = 0; i < 25; ++i) img[20 + i] = static_cast<std::uint8_t>('A' + i);
  img[45] = 3;                          // Credits: the number 3
  img[46] = 2, img[47] = 'B', img[48] = '+';
  img[49] = 5;                          // CourseName "Logic", bytes behind kept
  for (int i = 0; i < 5; ++i) img[50 + i] = static_cast<std::uint8_t>("Logic"[i]);
  img[90] = 9;                          // Semester "Fall 1989"
  for (int i = 0; i < 9; ++i) img[91 + i] = static_cast<std::uint8_t>("Fall 1989"[i]);
  img[102] = 7;                         // ListIndex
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
  RecordImage expected = img;
  expected[19] = 25;  // the over-long length is written as the capacity
  EXPECT_EQ(r.Encode(true), expected);

  // The last record's marker is zero; a successor without a marker read gets 1.
  RecordImage last = r.Encode(false);
  EXPECT_EQ(last[103] | last[104] | last[105] | last[106], 0);
  ClassRecord fresh = r;
  fresh.NextMarker = 0;
  const RecordImage linked = fresh.Encode(true);
  EXPECT_EQ(linked[103], 1);
  EXPECT_EQ(linked[104] | linked[105] | linked[106], 0);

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
  r.CourseNumber = Real48::Of(number);
  r.Grade = "A";
  return r;
}

TEST(ClassList, PlaceholderAppendRenumberErase) {
  ClassList list;
  EXPECT_EQ(list.Size(), 1u);
  EXPECT_TRUE(list.IsEmptyDatabase());
  EXPECT_EQ(list.Head().Grade.str(), "K");
  EXPECT_EQ(list.Head().Credits, 0);

  list.ReplaceHead(Class("MAT", 101));
  EXPECT_FALSE(list.IsEmptyDatabase());
  list.AppendClass(Class("ENG", 102));
  list.AppendClass(Class("PHY", 103));
  EXPECT_EQ(Indexes(list), (std::vector<std::uint32_t>{1, 2, 3}));

  // Numbering goes on from the last index, full width in memory.
  list.All().back().ListIndex = 300;
  list.AppendClass(Class("CHE", 104));
  EXPECT_EQ(list.All().back().ListIndex, 301u);

  list.Erase(list.begin());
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
  for (int i = 0; i < 200000; ++i) list.AppendClass(Class("X", 1));
  EXPECT_EQ(list.Size(), 200001u);
}

// ---------------------------------------------------------------- disk status

TEST(DiskStatus, TakeCombinesAndClears) {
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
    EXPECT_EQ(classdb::DiskErrorMessage(static_cast<std::uint16_t>(c.high << 8 | 83)), c.message);
  }
}

TEST(DiskStatus, HandlerCapturesUntilItsExitStepRuns) {
  dos::DiskState disk;
  disk.capture.flag = 1;
  {
    dos::ExitSteps steps;
    classdb::InstallCriticalErrorHandler(disk, steps);
    EXPECT_TRUE(disk.capture.installed);
    EXPECT_EQ(disk.capture.flag, 0);
    dos::NoteFailure(disk, EROFS, dos::IoOp::Write);
    EXPECT_EQ(disk.capture.flag, 1);
  }
  EXPECT_FALSE(disk.capture.installed);
  EXPECT_EQ(disk.capture.flag, 0);
}

}  // namespace
