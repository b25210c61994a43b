// Whole-program scenarios of the class operations: pelvar on the headless back end in
// a temporary directory, driven by a key script from the main menu on.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "classdb/classdb.h"
#include "console/headless.h"
#include "support/support.h"

namespace {

using console::KeyScript;
namespace keys = console::keys;
constexpr const char* kEsc = "\x1b";

struct Outcome {
  std::optional<int> code;  // none: the program still waited for a key
  console::Screen screen;   // as last presented
  int bells = 0;
};

// Runs pelvar until it ends or the script runs out.
Outcome RunPelvar(const testsupport::ScenarioDir& dir, KeyScript script) {
  console::HeadlessBackend backend(std::move(script));
  Outcome out;
  try {
    out.code = app::RunPelvar(backend, dir.path().string());
  } catch (const console::ScriptExhausted&) {
  }
  out.screen = backend.Snapshot();
  out.bells = backend.Bells();
  return out;
}

KeyScript Keys(std::initializer_list<console::ScriptStep> head, const std::vector<console::ScriptStep>& tail = {}) {
  KeyScript script(head);
  for (const auto& step : tail) script.Add(step);
  return script;
}

std::vector<classdb::ClassRecord> ReadClasses(const testsupport::ScenarioDir& dir) {
  std::vector<classdb::ClassRecord> out;
  const auto bytes = dir.ReadFile("CLASS25");
  if (!bytes) return out;
  for (std::size_t at = 0; at + classdb::kRecordSize <= bytes->size(); at += classdb::kRecordSize) {
    out.push_back(classdb::ClassRecord::Decode(
        std::span<const std::uint8_t, classdb::kRecordSize>(bytes->data() + at, classdb::kRecordSize)));
  }
  return out;
}

// A CLASS25 of n classes: class i has section SEC, course number i, grade B, 3 credits.
void WriteNumberedFile(const testsupport::ScenarioDir& dir, int n) {
  std::vector<std::uint8_t> bytes;
  for (int i = 1; i <= n; ++i) {
    classdb::ClassRecord r;
    r.SectionName = "SEC";
    r.CourseNumber = numbers::Real48::Of(i);
    r.Grade = "B";
    r.Credits = 3;
    r.CourseName = "Course " + std::to_string(i);
    r.Semester = "Fall 1989";
    r.TeacherName = "Smith";
    r.ListIndex = static_cast<std::uint32_t>(i);
    const classdb::RecordImage image = r.Encode(i < n);
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  dir.WriteFile("CLASS25", bytes);
}

// From the main menu: add two classes to the database.
const std::vector<console::ScriptStep> kAddTwo{
    "U", "2\r", "Fall 1989\r",
    "mat\r", "101.5\r", "Smith\r", "3", "b+\r", "Calculus I\r",
    "ENG\r", "202\r", "Jones\r", "4", "a\r", "English Lit\r"};

TEST(OpsScenarios, AddListGpaSaveAndLoadAgain) {
  testsupport::ScenarioDir dir;

  // The empty database: the G.P.A. fails with the beep, the listing shows nothing.
  const Outcome empty = RunPelvar(dir, KeyScript{"G"});
  EXPECT_FALSE(empty.code);
  EXPECT_EQ(empty.screen.Text(12, 20, 48), "An attempt at Calculating the G.P.A has Failed!!");
  EXPECT_EQ(empty.bells, 1);

  // Added classes show in the listing (the first replaced the placeholder)...
  const Outcome listed = RunPelvar(dir, Keys({}, kAddTwo).Add(std::string("V")));
  EXPECT_FALSE(listed.code);
  EXPECT_EQ(listed.screen.Text(3, 1, 80),
            "Fall 1989   mat    101.50    Calculus I" + std::string(33, ' ') + "B+   3  ");
  EXPECT_EQ(listed.screen.Text(5, 1, 80),
            "Fall 1989   ENG    202.00    English Lit" + std::string(32, ' ') + "A    4  ");
  EXPECT_EQ(listed.screen.Text(7, 1, 80), std::string(80, ' '));

  // ... and count in the G.P.A.: 3 x 3.3 + 4 x 4.0 over 7 credits.
  const Outcome gpa = RunPelvar(dir, Keys({}, kAddTwo).Add(std::string("V ")).Add(std::string("G")));
  EXPECT_FALSE(gpa.code);
  EXPECT_EQ(gpa.screen.Text(3, 15, 1), "7");
  EXPECT_EQ(gpa.screen.Text(3, 57, 4), "3.70");

  // Save and Quit writes both records.
  const Outcome saved = RunPelvar(dir, Keys({}, kAddTwo).Add(std::string("S")));
  ASSERT_EQ(saved.code, 0);
  const auto first_bytes = dir.ReadFile("CLASS25");
  ASSERT_TRUE(first_bytes);
  ASSERT_EQ(first_bytes->size(), 2 * classdb::kRecordSize);
  const auto classes = ReadClasses(dir);
  EXPECT_EQ(classes[0].SectionName.str(), "mat");
  EXPECT_EQ(classes[0].Grade.str(), "B+");
  EXPECT_EQ(classes[0].Credits, 3);
  EXPECT_EQ(classes[0].ListIndex, 1u);
  EXPECT_NE(classes[0].NextMarker, 0u);
  EXPECT_EQ(classes[1].CourseName.str(), "English Lit");
  EXPECT_EQ(classes[1].ListIndex, 2u);
  EXPECT_EQ(classes[1].NextMarker, 0u);

  // Loaded again the classes are listed, and saved again the file is the same.
  const Outcome reloaded = RunPelvar(dir, KeyScript{"V"});
  EXPECT_EQ(reloaded.screen.Text(5, 30, 11), "English Lit");
  ASSERT_EQ(RunPelvar(dir, KeyScript{"S"}).code, 0);
  EXPECT_EQ(dir.ReadFile("CLASS25"), first_bytes);
}

TEST(OpsScenarios, DeleteAndChangeThenSave) {
  testsupport::ScenarioDir dir;
  WriteNumberedFile(dir, 12);
  const Outcome out = RunPelvar(
      dir, Keys({// Delete class 5 from the first page.
                 "D", "d", "5\r", "sec\r", "k",
                 // Change: page 2 now holds the former class 12 alone; Page Down there
                 // beeps. Then its grade.
                 "C", keys::kPageDown, keys::kPageDown, "g", "12\r", "SEC\r", "b+\r", kEsc,
                 // Save and Quit.
                 "S"}));
  ASSERT_EQ(out.code, 0);
  EXPECT_EQ(out.bells, 1);
  const auto classes = ReadClasses(dir);
  ASSERT_EQ(classes.size(), 11u);
  for (std::size_t i = 0; i < classes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(classes[i].ListIndex, i + 1);
    EXPECT_EQ(classes[i].NextMarker != 0, i + 1 < classes.size());
  }
  EXPECT_DOUBLE_EQ(classes[3].CourseNumber.ToDouble(), 4);
  EXPECT_DOUBLE_EQ(classes[4].CourseNumber.ToDouble(), 6);
  EXPECT_EQ(classes[10].Grade.str(), "B+");
  EXPECT_EQ(classes[9].Grade.str(), "B");

  // Without the deletion page 2 holds classes 11 and 12; the grade of class 12 is
  // edited in place on row 5.
  testsupport::ScenarioDir again;
  WriteNumberedFile(again, 12);
  const Outcome editing =
      RunPelvar(again, KeyScript{"C", keys::kPageDown, "g", "12\r", "SEC\r", "b+\r"});
  EXPECT_EQ(editing.screen.Text(3, 30, 9), "Course 11");
  EXPECT_EQ(editing.screen.Text(5, 30, 9), "Course 12");
  EXPECT_EQ(editing.screen.Text(7, 1, 80), std::string(80, ' '));
  EXPECT_EQ(editing.screen.Text(5, 73, 2), "B+");
  EXPECT_EQ(editing.screen.Attr(5, 73), 0x0E);
}

TEST(OpsScenarios, QuitWithoutSavingKeepsTheFile) {
  testsupport::ScenarioDir dir;
  WriteNumberedFile(dir, 3);
  const auto before = dir.ReadFile("CLASS25");

  // Esc asks, with the beep.
  const Outcome asking = RunPelvar(dir, KeyScript{"D", "d", "1\r", "sec\r", "k", kEsc});
  EXPECT_FALSE(asking.code);
  EXPECT_EQ(asking.screen.Text(24, 1, 23), "  Confirm no Save (Y/N)");
  EXPECT_EQ(asking.screen.Attr(24, 1), 0x1A);
  EXPECT_EQ(asking.bells, 1);

  // No goes back to the menu; Esc and Y then leave without writing the deletion.
  const Outcome out = RunPelvar(dir, KeyScript{"D", "d", "1\r", "sec\r", "k", kEsc, "n", kEsc, "Y"});
  ASSERT_EQ(out.code, 0);
  EXPECT_EQ(out.bells, 2);
  EXPECT_EQ(dir.ReadFile("CLASS25"), before);
}

TEST(OpsScenarios, ThreeHundredClassesSurviveASave) {
  // Past 255 the file keeps only the low byte of a position; the program keeps them
  // in full and the classes load back in order.
  testsupport::ScenarioDir dir;
  WriteNumberedFile(dir, 300);
  KeyScript script{"C"};
  for (int i = 0; i < 28; ++i) script.Add(keys::kPageDown);
  script.Add(std::string("u")).Add(std::string("290\r")).Add(std::string("sec\r")).Add(std::string("990\r"));
  script.Add(std::string(kEsc)).Add(std::string("S"));
  const Outcome out = RunPelvar(dir, std::move(script));
  ASSERT_EQ(out.code, 0);
  const auto classes = ReadClasses(dir);
  ASSERT_EQ(classes.size(), 300u);
  EXPECT_DOUBLE_EQ(classes[289].CourseNumber.ToDouble(), 990);
  EXPECT_EQ(classes[289].ListIndex, 290u & 0xFF);
  EXPECT_DOUBLE_EQ(classes[288].CourseNumber.ToDouble(), 289);
}

}  // namespace
