// The converter from CLASS2 to CLASS25, run on real files in a temporary directory.
#include "datalift/datalift.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "classdb/classdb.h"
#include "console/console.h"
#include "console/headless.h"
#include "dos/dos.h"
#include "support/support.h"

namespace {

using classdb::kRecordSize;
using classdb::RecordImage;
using Call = dos::FaultyFileOps::Call;

// Builds old-format class records byte by byte, runs the converter on them and compares the
// resulting database, messages and directory contents. OldImage() and NewImage() lay out the same
// class in the two formats independently of the converter, so the expected bytes do not come from
// the code being tested. Success tests mostly go through the DataliftTest fixture; the failure
// table injects faults into single file calls and checks that nothing changed. The last tests
// cover loading the result, the command line and the built program.
const std::string kDone = "Done...\n";
// The spelling is compared exactly. Standard output carries this line whole, while standard error
// repeats it without its newline and adds the cause in brackets.
const std::string kError = "A File Error occured!!!...Program aborted.....\n";

// One class as the previous version stored it.
struct OldClass {
  std::string reserved = "rsv";
  std::string section = "MAT";
  std::string number = "101.01";
  std::string teacher = "Smith";
  // The old format holds the credits as a character, so '3' is the byte 51 and not the number 3.
  std::uint8_t credits = '3';
  std::string grade = "B+";
  std::string name = "Calculus I";
  std::string semester = "Fall 1989";
  // Any value other than zero says that another record follows; zero ends the chain.
  std::uint32_t marker = 0;
};

// Strings are stored as a length byte followed by the text. Nothing is cut here, so the text must
// fit its field, or it would run into the next one; the bytes after it stay zero because the
// images start zeroed.
void PutString(RecordImage& image, std::size_t at, const std::string& text) {
  image[at] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), image.begin() + static_cast<long>(at) + 1);
}

// The number takes six bytes, which is why a field at 13 is followed by one at 19.
void PutNumber(RecordImage& image, std::size_t at, const std::string& number) {
  const auto bytes = numbers::Real48::Decimal(number).GetBytes();
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(at));
}

// The offsets are written out as plain numbers so that they check the converter's own idea of the
// layout. A string field takes its capacity plus one: the teacher at 19 holds 25 characters and
// ends at 44.
RecordImage OldImage(const OldClass& c) {
  RecordImage image{};
  PutString(image, 0, c.reserved);
  PutString(image, 8, c.section);
  PutNumber(image, 13, c.number);
  PutString(image, 19, c.teacher);
  image[45] = 0x5A;  // unused in the old layout; must not leak into the new one
  image[46] = c.credits;
  PutString(image, 47, c.grade);
  PutString(image, 50, c.name);
  PutString(image, 91, c.semester);
  // The lowest byte comes first: a marker of 0x01000000 sets just the byte at 106.
  for (std::size_t i = 0; i < 4; ++i) image[103 + i] = static_cast<std::uint8_t>(c.marker >> (8 * i));
  return image;
}

// The current record the old one must become, laid out by hand; the chain marker is
// left zero (callers compare it separately).
RecordImage NewImage(const OldClass& c, std::uint8_t credits, std::uint8_t index) {
  RecordImage image{};
  PutString(image, 0, c.reserved);
  PutString(image, 8, c.section);
  PutNumber(image, 13, c.number);
  PutString(image, 19, c.teacher);
  // The unused byte is gone, so the credits move from 46 to 45 and the strings after them start
  // one byte earlier.
  image[45] = credits;
  PutString(image, 46, c.grade);
  PutString(image, 49, c.name);
  PutString(image, 90, c.semester);
  // The semester at 90 takes 12 bytes and now ends at 101. That frees 102 for the index and leaves
  // the marker at 103, where it was.
  image[102] = index;
  return image;
}

// Records follow one another with no header and no padding, so record n starts at n times the
// record size.
std::vector<std::uint8_t> Concat(const std::vector<RecordImage>& records) {
  std::vector<std::uint8_t> bytes;
  for (const RecordImage& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

// Gives records that differ in name and marker alone, enough to tell them apart and to shape a
// chain.
OldClass Named(const std::string& name, std::uint32_t marker) {
  OldClass c;
  c.name = name;
  c.marker = marker;
  return c;
}

// The bytes must hold the wanted record in full, as nothing is checked here; callers assert the
// file's size first.
RecordImage Slice(const std::vector<std::uint8_t>& bytes, std::size_t record) {
  RecordImage image{};
  std::copy_n(bytes.begin() + static_cast<long>(record * kRecordSize), kRecordSize, image.begin());
  return image;
}

// Asks just whether the marker is zero, since its exact value in the new file is not part of what
// the tests expect.
bool MarkerSet(const RecordImage& image) {
  return (image[103] | image[104] | image[105] | image[106]) != 0;
}

// Takes a copy, so the caller can still look at the marker of its own image afterwards. The result
// can be compared whole with NewImage(), which leaves these bytes zero.
RecordImage WithoutMarker(RecordImage image) {
  std::fill(image.begin() + 103, image.end(), 0);
  return image;
}

// The name can be changed to try the lower-case spelling; the contents are the same either way.
void WriteOldIn(const testsupport::ScenarioDir& dir, const std::vector<OldClass>& classes,
                const std::string& name = "CLASS2") {
  std::vector<RecordImage> images;
  for (const OldClass& c : classes) images.push_back(OldImage(c));
  dir.WriteFile(name, Concat(images));
}

// Comparing whole sets of names also catches temporary or lock files that a run leaves behind, not
// just missing ones.
std::set<std::string> NamesIn(const testsupport::ScenarioDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A new directory and empty streams come with each test, because the framework builds a new
// fixture object for it. Run() uses the real file calls; tests that need faults call RunDatalift
// themselves.
class DataliftTest : public ::testing::Test {
 protected:
  void WriteOld(const std::vector<OldClass>& classes) { WriteOldIn(dir, classes); }
  int Run() { return datalift::RunDatalift(dos::SystemFileOps(), dir.path().string(), out, err); }

  testsupport::ScenarioDir dir;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(DataliftTest, OneRecordMovesEveryFieldToTheNewLayout) {
  const OldClass c;  // credits '3', marker 0
  WriteOld({c});

  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(out.str(), kDone);
  const auto bytes = dir.ReadFile("CLASS25");
  ASSERT_TRUE(bytes.has_value());
  // Slice() copies a full record without checking, so a short file has to stop the test here.
  ASSERT_EQ(bytes->size(), kRecordSize);
  // The whole image, byte for byte, including ListIndex 1 and a zero marker.
  EXPECT_EQ(Slice(*bytes, 0), NewImage(c, 3, 1));
}

// The subtraction wraps around in one byte and nothing is refused: a blank is 32 - 48 = -16,
// stored as 240, '/' gives -1, stored as 255, and a zero byte gives -48, stored as 208.
TEST(ConvertRecordTest, CreditsAreTheDigitMinus48In8Bits) {
  const struct {
    const char* name;
    std::uint8_t stored;
    std::uint8_t credits;
  } cases[] = {
      {"digit 3", '3', 3}, {"digit 0", '0', 0},   {"digit 9", '9', 9},
      {"blank", ' ', 240}, {"below '0'", '/', 255}, {"zero byte", 0, 208},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    OldClass c;
    c.credits = tc.stored;
    EXPECT_EQ(datalift::ConvertRecord(OldImage(c), 1).Credits, tc.credits);
  }
}

// A damaged length byte may claim 255 characters in a field of 2. The converter must limit it to
// the field's capacity, or the text would take in the fields behind it.
TEST(ConvertRecordTest, OverlongLengthBytesAreCutToTheCapacity) {
  RecordImage old = OldImage(OldClass{});
  // These are the length bytes of the six string fields in the old layout.
  for (std::size_t at : {0u, 8u, 19u, 47u, 50u, 91u}) old[at] = 255;
  std::fill(old.begin() + 51, old.begin() + 91, 'n');  // the course name's 40 bytes

  const classdb::ClassRecord r = datalift::ConvertRecord(old, 7);
  EXPECT_EQ(r.Reserved.size(), 7u);
  EXPECT_EQ(r.SectionName.size(), 4u);
  EXPECT_EQ(r.TeacherName.size(), 25u);
  EXPECT_EQ(r.Grade.size(), 2u);
  // Beyond the length, this shows which bytes are kept: the field's own 40 and none from the
  // semester behind it.
  EXPECT_EQ(r.CourseName.str(), std::string(40, 'n'));
  EXPECT_EQ(r.Semester.size(), 11u);
  EXPECT_EQ(r.ListIndex, 7u);
  // The cut lengths reach the file, so pelvar never reads past a field.
  const RecordImage image = r.Encode(false);
  // The pairs are offset and capacity in the new layout, so grade, name and semester sit one byte
  // lower than in the list above: 46, 49 and 90 against 47, 50 and 91.
  for (auto [at, cap] : {std::pair{0, 7}, {8, 4}, {19, 25}, {46, 2}, {49, 40}, {90, 11}}) {
    EXPECT_EQ(image[static_cast<std::size_t>(at)], cap) << "field at " << at;
  }
}

// The marker ends the list, not the file's size. The third record has zero, so the two behind it
// are left out, although the fourth has a marker of its own.
TEST_F(DataliftTest, ChainStopsAtTheFirstZeroMarker) {
  // Only the top byte of the second marker is set: every byte of it counts.
  WriteOld({Named("one", 1), Named("two", 0x01000000), Named("three", 0), Named("four", 5),
            Named("five", 0)});

  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(out.str(), kDone);
  const auto bytes = dir.ReadFile("CLASS25");
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ(bytes->size(), 3 * kRecordSize);
  const char* names[] = {"one", "two", "three"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const RecordImage got = Slice(*bytes, i);
    // The index counts from 1 in file order, and the credits are 3 because Named() keeps the
    // default '3'.
    EXPECT_EQ(WithoutMarker(got), NewImage(Named(names[i], 0), 3, static_cast<std::uint8_t>(i + 1)));
    // The first two records still have a successor and keep a marker; the third is last and must
    // have none.
    EXPECT_EQ(MarkerSet(got), i < 2);
  }
}

// Each row sets up one way to fail, as a broken input file or as a fault in one file call. The run
// must then return 1, print the error on both streams, and leave the file names and any existing
// CLASS25 as they were.
TEST(DataliftFailureTest, LeavesTheDirectoryAsItWas) {
  enum class Old { None, Empty, Fifo, ChainPastEnd, CutInRecord, ThreeRecords };
  // Names the kind of call, which one of that kind fails, counted from 1, and the error it
  // reports. For Open and Close the second call is the one that concerns the new file, as the
  // expected causes show.
  struct Fault {
    Call call;
    int nth;
    int err;
  };
  const struct {
    const char* name;
    Old old;
    bool existing;  // a CLASS25 is there before the run
    std::optional<Fault> fault;
    const char* cause;  // on standard error
  } cases[] = {
      {"no CLASS2", Old::None, true, {}, "CLASS2: No such file or directory"},
      {"no CLASS2 and no CLASS25", Old::None, false, {}, "CLASS2: No such file or directory"},
      {"empty CLASS2", Old::Empty, true, {}, "CLASS2: Read past the end of the file"},
      {"CLASS2 is a FIFO that nothing writes to", Old::Fifo, true, {}, "CLASS2: Not a regular file"},
      {"chain runs past the end", Old::ChainPastEnd, true, {}, "CLASS2: Read past the end of the file"},
      {"truncated without CLASS25", Old::ChainPastEnd, false, {}, "CLASS2: Read past the end of the file"},
      {"file ends inside a record", Old::CutInRecord, true, {}, "CLASS2: Read past the end of the file"},
      {"read error", Old::ThreeRecords, true, Fault{Call::Read, 2, EIO}, "CLASS2: Input/output error"},
      {"new file cannot be created", Old::ThreeRecords, true, Fault{Call::Open, 2, EACCES}, "CLASS25: Permission denied"},
      {"write fails half-way", Old::ThreeRecords, true, Fault{Call::Write, 2, ENOSPC}, "CLASS25: No space left on device"},
      {"CLASS25 cannot be examined", Old::ThreeRecords, true, Fault{Call::Status, 1, EACCES}, "CLASS25: Permission denied"},
      {"sync fails", Old::ThreeRecords, true, Fault{Call::Sync, 1, EIO}, "CLASS25: Input/output error"},
      {"close of the new file fails", Old::ThreeRecords, true, Fault{Call::Close, 2, EIO}, "CLASS25: Input/output error"},
      {"permissions cannot be kept", Old::ThreeRecords, true, Fault{Call::Chmod, 1, EPERM}, "CLASS25: Operation not permitted"},
      {"rename fails", Old::ThreeRecords, true, Fault{Call::Rename, 1, EXDEV}, "CLASS25: Invalid cross-device link"},
  };
  const std::string previous(300, '\x42');  // not even whole records: kept as it is
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    testsupport::ScenarioDir dir;
    switch (tc.old) {
      case Old::None: break;
      case Old::Empty: dir.WriteFile("CLASS2", ""); break;
      case Old::Fifo:
        // The continue belongs to the loop over the rows, so it drops this row alone and the rest
        // still run.
        if (!testsupport::MakeFifo(dir.File("CLASS2"))) continue;  // none on this system
        break;
      // The second record's marker promises a third, which the file does not have.
      case Old::ChainPastEnd: WriteOldIn(dir, {Named("a", 1), Named("b", 1)}); break;
      case Old::CutInRecord: {
        std::vector<std::uint8_t> bytes = Concat({OldImage(Named("a", 1)), OldImage(Named("b", 0))});
        // Keeps the first record and 50 bytes of the second, so reading stops in the middle of a
        // record the chain asks for.
        bytes.resize(kRecordSize + 50);
        dir.WriteFile("CLASS2", bytes);
        break;
      }
      case Old::ThreeRecords: WriteOldIn(dir, {Named("a", 1), Named("b", 1), Named("c", 0)}); break;
    }
    if (tc.existing) dir.WriteFile("CLASS25", previous);
    // Taken before the run, with the input and any old database in place, so that anything added
    // or removed shows up.
    const std::set<std::string> before = NamesIn(dir);

    // The hold's own calls come first, and differ by system (a folder and a file here,
    // a file of its own on Windows): a fault counts from the conversion's first call.
    int held_calls = 0;
    // Counts the calls the hold makes by taking one in a scratch directory that has the same
    // CLASS25 situation. If it made 2 Open calls, a fault on the conversion's second Open would be
    // set on call number 4.
    if (tc.fault) {
      testsupport::ScenarioDir probe;
      if (tc.existing) probe.WriteFile("CLASS25", previous);
      dos::FaultyFileOps counter(dos::SystemFileOps());
      std::ostringstream quiet;
      const auto hold = classdb::HoldDatabase(probe.path().string(), "datalift", quiet, counter);
      held_calls = counter.Calls(tc.fault->call);  // while it is held, as the conversion runs
    }
    dos::FaultyFileOps ops(dos::SystemFileOps());
    if (tc.fault) ops.FailOn(tc.fault->call, held_calls + tc.fault->nth, tc.fault->err);
    std::ostringstream out, err;
    EXPECT_EQ(datalift::RunDatalift(ops, dir.path().string(), out, err), 1);
    EXPECT_EQ(out.str(), kError);
    // The last character of the message is its newline; it is cut so that the cause can follow on
    // the same line.
    EXPECT_EQ(err.str(), "datalift: " + kError.substr(0, kError.size() - 1) + " (" + tc.cause + ")\n");
    // Holds after late failures too, such as a failed rename, when the new file has already been
    // written under another name.
    EXPECT_EQ(NamesIn(dir), before);
    if (tc.existing) {
      const auto kept = dir.ReadFile("CLASS25");
      ASSERT_TRUE(kept.has_value());
      EXPECT_EQ(std::string(kept->begin(), kept->end()), previous);
    }
    // Shows that the counted call really took place. More calls of the same kind may follow while
    // the run cleans up, hence at least and not exactly.
    if (tc.fault) {
      EXPECT_GE(ops.Calls(tc.fault->call), held_calls + tc.fault->nth) << "the fault was never reached";
    }
  }
}

// A CLASS25 that is no regular file is never replaced.
TEST_F(DataliftTest, NonRegularDatabaseIsLeftAsItWas) {
  // The input is valid, so the refusal can come from nothing but the FIFO in the database's place.
  WriteOld({Named("a", 0)});
  if (!testsupport::MakeFifo(dir.File("CLASS25"))) GTEST_SKIP() << "no FIFOs on this system";
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(out.str(), kError);
  EXPECT_EQ(err.str(), "datalift: A File Error occured!!!...Program aborted..... (CLASS25: Not a regular file)\n");
  EXPECT_TRUE(std::filesystem::is_fifo(dir.File("CLASS25")));
  EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"CLASS2", "CLASS25"}));
}

TEST_F(DataliftTest, SuccessReplacesTheDatabaseKeepingItsPermissions) {
  WriteOld({Named("a", 1), Named("b", 0)});
  const auto old_bytes = dir.ReadFile("CLASS2");
  // The old contents are not a whole number of records, so a file of exactly two records
  // afterwards cannot be a leftover.
  dir.WriteFile("CLASS25", std::string(500, 'x'));
  if (!testsupport::HasPermissionBits()) GTEST_SKIP() << "no permission bits on this system";
  // A mode that new files do not usually get: with a common umask they would be 0644, so finding
  // 0640 shows that it was carried over.
  std::filesystem::permissions(dir.File("CLASS25"), static_cast<std::filesystem::perms>(0640));

  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(out.str(), kDone);
  EXPECT_EQ(dir.ReadFile("CLASS25")->size(), 2 * kRecordSize);
  EXPECT_EQ(std::filesystem::status(dir.File("CLASS25")).permissions(), static_cast<std::filesystem::perms>(0640));
  EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"CLASS2", "CLASS25"}));
  EXPECT_EQ(dir.ReadFile("CLASS2"), old_bytes);  // the old file is only read
}

// Writing a new file over the link's own name would leave the real database old and cut the link.
// The replacement has to happen at the file the link leads to.
TEST_F(DataliftTest, LinkedDatabaseStaysLinked) {
  WriteOld({Named("a", 0)});
  std::filesystem::create_directory(dir.File("data"));
  dir.WriteFile("data/target", std::string(500, 'x'));
  // A relative target is resolved from the folder that holds the link, here the test's directory.
  if (!testsupport::MakeSymlink("data/target", dir.File("CLASS25"))) GTEST_SKIP() << "links are not followed here";
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("CLASS25")));
  EXPECT_EQ(dir.ReadFile("data/target")->size(), kRecordSize);
  // One entry means that no temporary file was left beside the target either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("data")), {}), 1);
}

// A link into a folder that is not there (an unmounted drive) is refused, as pelvar
// refuses it, never replaced by a file of its own.
TEST_F(DataliftTest, LinkIntoAMissingFolderIsRefused) {
  WriteOld({Named("a", 0)});
  if (!testsupport::MakeSymlink(dir.File("drive/CLASS25"), dir.File("CLASS25"))) {
    GTEST_SKIP() << "links are not followed here";
  }
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(out.str(), kError);
  EXPECT_EQ(err.str(), "datalift: A File Error occured!!!...Program aborted..... (CLASS25: No such file or directory)\n");
  // The link itself must survive; is_symlink looks at the link and does not need its target to
  // exist.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("CLASS25")));
  EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"CLASS2", "CLASS25"}));
}

// An existing file is used under the spelling it has. Where no database exists, the new one gets
// the upper-case name; where class25 exists, it is replaced and no second CLASS25 may appear
// beside it.
TEST(DataliftNamesTest, LowerCaseFilesFromDosMediaAreUsed) {
  const struct {
    const char* name;
    bool lower_target;  // a class25 is there already
    std::set<std::string> after;
  } cases[] = {
      {"class2 into a new CLASS25", false, {"class2", "CLASS25"}},
      {"class2 into the existing class25", true, {"class2", "class25"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    testsupport::ScenarioDir here;
    WriteOldIn(here, {Named("lower", 0)}, "class2");
    if (tc.lower_target) here.WriteFile("class25", "old");
    std::ostringstream text, err;
    EXPECT_EQ(datalift::RunDatalift(dos::SystemFileOps(), here.path().string(), text, err), 0);
    EXPECT_EQ(text.str(), kDone);
    EXPECT_EQ(NamesIn(here), tc.after);
    const auto bytes = here.ReadFile(tc.lower_target ? "class25" : "CLASS25");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, Concat({NewImage(Named("lower", 0), 3, 1)}));
  }
}

// Runs the converted file through the database code that reads it in normal use, so the two sides
// must agree on the layout. The values are chosen to be awkward: an empty string, lower-case
// letters, a negative number, a fraction and zero credits.
TEST_F(DataliftTest, ConvertedFileLoadsInPelvar) {
  OldClass first;
  first.reserved = "";
  first.section = "eng";
  first.number = "-5";
  first.teacher = "Jones";
  first.credits = '4';
  first.grade = "A-";
  first.name = "English Composition";
  first.semester = "Spring 1990";
  // A large arbitrary marker stands for any value but zero: it must just lead on to the second
  // record.
  first.marker = 0xDEADBEEF;
  OldClass second = Named("Physics", 0);
  second.number = "202.5";
  second.credits = '0';
  WriteOld({first, second});
  ASSERT_EQ(Run(), 0);

  classdb::NoDiskMessages messages;
  dos::DiskState disk;
  classdb::Database db(messages, dos::SystemFileOps(), disk, dir.path().string());
  // The database is bound before it is loaded; the records arrive in the list and not in the
  // database object.
  classdb::BindDatabase(db);
  classdb::ClassList list;
  classdb::LoadDatabase(db, list);

  // Without two records, front() and back() could name the same one, or none at all.
  ASSERT_EQ(list.Size(), 2u);
  const classdb::ClassRecord& a = list.All().front();
  const classdb::ClassRecord& b = list.All().back();
  EXPECT_EQ(a.SectionName.str(), "eng");
  EXPECT_EQ(a.CourseNumber, numbers::Real48::Decimal("-5"));
  EXPECT_EQ(a.TeacherName.str(), "Jones");
  EXPECT_EQ(a.Credits, 4);
  EXPECT_EQ(a.Grade.str(), "A-");
  EXPECT_EQ(a.CourseName.str(), "English Composition");
  EXPECT_EQ(a.Semester.str(), "Spring 1990");
  EXPECT_EQ(a.ListIndex, 1u);
  EXPECT_EQ(b.CourseName.str(), "Physics");
  EXPECT_EQ(b.CourseNumber, numbers::Real48::Decimal("202.5"));
  EXPECT_EQ(b.Credits, 0);
  EXPECT_EQ(b.ListIndex, 2u);
  EXPECT_FALSE(list.IsEmptyDatabase());
}

// No value means go on and convert; a number is the exit status to end with. Arguments are taken
// from left to right and the first one that decides wins, so --force before --help is an error. An
// operand does not decide at once: a later --help still counts, unless "--" has ended the options.
TEST(HandleArgumentsTest, GnuStyleCommandLine) {
  const std::string usage_start = "Usage: datalift [OPTION]\n";
  const std::string try_help = "Try 'datalift --help' for more information.\n";
  const struct {
    const char* name;
    std::vector<std::string_view> args;
    std::optional<int> code;
    std::string out;  // a prefix of standard output
    std::string err;
  } cases[] = {
      {"no arguments: convert", {}, std::nullopt, "", ""},
      {"help", {"--help"}, 0, usage_start, ""},
      {"abbreviated help", {"--he"}, 0, usage_start, ""},
      {"version", {"--version"}, 0, "datalift (Pelvar) 2.51\n", ""},
      {"help after an operand", {"CLASS2", "--help"}, 0, usage_start, ""},
      {"unknown long option", {"--force"}, 1, "", "datalift: unrecognized option '--force'\n" + try_help},
      {"short help", {"-h"}, 0, usage_start, ""},
      {"unknown short option", {"-x"}, 1, "", "datalift: invalid option -- 'x'\n" + try_help},
      {"operand", {"CLASS2"}, 1, "", "datalift: extra operand 'CLASS2'\n" + try_help},
      {"help after --", {"--", "--help"}, 1, "", "datalift: extra operand '--help'\n" + try_help},
      {"error before help", {"--force", "--help"}, 1, "", "datalift: unrecognized option '--force'\n" + try_help},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::ostringstream out, err;
    EXPECT_EQ(datalift::HandleArguments(tc.args, out, err), tc.code);
    EXPECT_EQ(out.str().substr(0, tc.out.size()), tc.out);
    // An empty prefix matches any text, so the rows that expect no output need this check of their
    // own.
    if (tc.out.empty()) {
      EXPECT_EQ(out.str(), "");
    }
    EXPECT_EQ(err.str(), tc.err);
  }
}

// The installed program itself: its exit status and its lines.
TEST(DataliftBinaryTest, ExitStatusAndOutput) {
  const char* bin_dir = std::getenv("PELVAR_BIN_DIR");
  if (bin_dir == nullptr) GTEST_SKIP() << "PELVAR_BIN_DIR is not set";
  if (!testsupport::HasPosixShell()) GTEST_SKIP() << "runs the program through a POSIX shell";
  const std::filesystem::path bin = std::filesystem::path(bin_dir) / "datalift" / "datalift";
  // Once the directory is named, a missing program is a failure and not a reason to skip.
  ASSERT_TRUE(std::filesystem::exists(bin)) << bin << " is not built";

  const struct {
    const char* name;
    bool with_old_file;
    const char* args;
    int status;
    std::string out;  // a prefix of standard output
    std::string err;
  } cases[] = {
      {"no CLASS2", false, "", 1, kError,
       "datalift: A File Error occured!!!...Program aborted..... (CLASS2: No such file or directory)\n"},
      {"conversion", true, "", 0, kDone, ""},
      {"help", false, "--help", 0, "Usage: datalift [OPTION]\n", ""},
      {"version", false, "--version", 0, "datalift (Pelvar) 2.51\n", ""},
      {"bad argument", false, "x", 1, "",
       "datalift: extra operand 'x'\nTry 'datalift --help' for more information.\n"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The captured output goes to a second directory, so that the shell's files do not lie among
    // those the program works on.
    testsupport::ScenarioDir work, capture;
    if (tc.with_old_file) WriteOldIn(work, {OldClass{}});
    // The program is given no folder, so it is started from inside the one it should convert. The
    // quotes keep paths with spaces in one piece.
    const std::string command = "cd '" + work.path().string() + "' && '" + bin.string() + "' " +
                                tc.args + " >'" + capture.File("out").string() + "' 2>'" +
                                capture.File("err").string() + "'";
    const int rc = std::system(command.c_str());
    // What std::system returns is not the exit status itself on POSIX systems, so it has to be
    // unpacked first.
    EXPECT_EQ(testsupport::ExitStatus(rc), tc.status);
    const auto out = capture.ReadFile("out");
    const auto err = capture.ReadFile("err");
    ASSERT_TRUE(out && err);
    const std::string out_text(out->begin(), out->end());
    EXPECT_EQ(out_text.substr(0, tc.out.size()), tc.out);
    EXPECT_EQ(std::string(err->begin(), err->end()), tc.err);
    if (tc.with_old_file) {
      // ReadFile() may return nothing; comparing that with the expected bytes is simply unequal,
      // so a missing file fails the check without being read.
      EXPECT_EQ(work.ReadFile("CLASS25"), Concat({NewImage(OldClass{}, 3, 1)}));
    }
  }
}

}  // namespace
