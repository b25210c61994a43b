// pelvar's commands on a small CLASS25: report in every format (parsed back), export
// and import both ways, import's refusals, what-if, and the disk errors of the screen
// program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "classdb/classdb.h"
#include "cli/cli.h"
#include "console/headless.h"
#include "formats/formats.h"
#include "support/support.h"

namespace {

using classdb::ClassRecord;
using numbers::Real48;
using testsupport::ScenarioDir;

ClassRecord Class(std::string_view semester, std::string_view section, std::string_view number,
                  std::string_view teacher, int credits, std::string_view grade, std::string_view name) {
  ClassRecord r;
  r.Semester = semester;
  r.SectionName = section;
  r.CourseNumber = Real48::Decimal(number);
  r.TeacherName = teacher;
  r.Credits = static_cast<std::uint8_t>(credits);
  r.Grade = grade;
  r.CourseName = name;
  return r;
}

// Two terms, the first one's last class after the second term's: counted, P, ? and C-
// grades, and text that needs quoting or is not ASCII.
//   Fall 1989:   A 4 (16.00) and B 3 (9.00): 7 credits, 25.00 points, 3.57
//   Spring 1990: C- 3 (5.10), B+ 4 (13.20), A- 2 (7.40): 9 credits, 25.70 points, 2.86
//   cumulative after Spring 1990: 16 credits, 50.70 points, 3.17
std::vector<ClassRecord> Fixture() {
  return {
      Class("Fall 1989", "MAT", "101.01", "Smith", 4, "A", "Calculus I"),
      Class("Fall 1989", "ENG", "102", "Jones, Ann", 3, "P", "English \"Composition\""),
      Class("Fall 1989", "CHE", "110", "Brown", 3, "?", "Chemistry"),
      Class("Spring 1990", "MAT", "201", "Smith", 3, "C-", "Calculus II"),
      Class("Spring 1990", "PHY", "0.125", "Curie", 4, "B+", "Physics"),
      Class("Spring 1990", "HIS", "-3.7", "M\x81ller", 2, "A-", "Histoire g\x82n\x82rale"),
      Class("Fall 1989", "ART", "99", "Kahlo", 3, "B", "Art & <Design>"),
  };
}

// The fixture and a W, a retake of MAT 101.01 (section in lower case, B+ for 3 credits)
// and a blank grade, all in Spring 1990. Worked out by hand:
//   every attempt:  Fall 1989    10 attempted, 10 earned, 7 in the G.P.A., 25.00, 3.57
//                   Spring 1990  15 attempted (C- 3, B+ 4, A- 2, W 3, B+ 3), 12 earned,
//                                12 in the G.P.A., 25.70 + 9.90 = 35.60, 2.97
//                   cumulative   25, 22, 19, 60.60, 3.19
//   the latest:     Fall 1989 without its A 4: 6, 6, 3, 9.00, 3.00; Spring as above;
//                   cumulative 21, 18, 15, 44.60, 2.97
//   the best:       Spring 1990 without the B+ 3: 12, 9, 9, 25.70, 2.86; Fall as
//                   above; cumulative 22, 19, 16, 50.70, 3.17
std::vector<ClassRecord> TranscriptFixture() {
  std::vector<ClassRecord> records = Fixture();
  records.push_back(Class("Spring 1990", "BIO", "150", "Darwin", 3, "W", "Biology"));
  records.push_back(Class("Spring 1990", "mat", "101.01", "Smith", 3, "B+", "Calculus I"));
  records.push_back(Class("Spring 1990", "PHY", "210", "Curie", 3, "", "Physics II"));
  return records;
}

// A scale with A at 4.33 and fractions of thirds; grades in either case.
//   Fall 1989    A 4 (17.32), B 3 (9.00): 7 in the G.P.A., 26.32, 3.76
//   Spring 1990  C- 3 (5.01), B+ 4 (13.32), A- 2 (7.34), B+ 3 (9.99): 12, 35.66, 2.97
//   cumulative   19, 61.98, 3.26; ? is not in the scale, P earned, W not earned
constexpr const char* kScaleFile =
    "# A at 4.33\n"
    "A    4.33\n"
    "a-   3.67   # either case\n"
    "B+   3.33\n"
    "B    3\n"
    "C-   1.67\n"
    "\n"
    "P    earned, not counted\n"
    "W    Not Earned\n";

std::vector<std::uint8_t> FileOf(const std::vector<ClassRecord>& records) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const classdb::RecordImage image = records[i].Encode(i + 1 < records.size());
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  return bytes;
}

std::vector<ClassRecord> RecordsIn(const ScenarioDir& dir) {
  const auto bytes = dir.ReadFile("CLASS25");
  std::vector<ClassRecord> records;
  if (!bytes) return records;
  for (std::size_t at = 0; at + classdb::kRecordSize <= bytes->size(); at += classdb::kRecordSize) {
    records.push_back(ClassRecord::Decode(std::span<const std::uint8_t, classdb::kRecordSize>(
        bytes->data() + at, classdb::kRecordSize)));
  }
  return records;
}

std::set<std::string> Listing(const ScenarioDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
  return names;
}

struct Result {
  int code = -1;
  std::string out, err;
};

Result Command(const ScenarioDir& dir, std::vector<std::string_view> args, bool terminal = false,
           const std::string& input = "") {
  std::ostringstream out, err;
  std::istringstream in(input);
  cli::CommandOptions options;
  options.in = &in;
  options.out_is_terminal = terminal;
  Result r;
  r.code = cli::RunCommand(args, dir.path().string(), out, err, options);
  r.out = out.str();
  r.err = err.str();
  return r;
}

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.WriteFile("CLASS25", FileOf(Fixture())); }
  ScenarioDir dir;
};

// ---------------------------------------------------------------- report

class TranscriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.WriteFile("CLASS25", FileOf(TranscriptFixture()));
    dir.WriteFile("scale.txt", kScaleFile);
  }
  ScenarioDir dir;
};

TEST_F(TranscriptTest, TextCountsThreeKindsOfCreditsAndNamesWhatIsNotCounted) {
  const Result r = Command(dir, {"report"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Fall 1989\n"
            "  Section  Course  Course name            Grade  Credits\n"
            "  MAT      101.01  Calculus I             A            4\n"
            "  ENG      102     English \"Composition\"  P            3\n"
            "  CHE      110     Chemistry              ?            3\n"
            "  ART      99      Art & <Design>         B            3\n"
            "                Attempted  Earned  G.P.A. credits  Points  G.P.A.\n"
            "  Term                 10      10               7   25.00    3.57\n"
            "  Cumulative           10      10               7   25.00    3.57\n"
            "\n"
            "Spring 1990\n"
            "  Section  Course  Course name            Grade  Credits\n"
            "  MAT      201     Calculus II            C-           3\n"
            "  PHY      0.125   Physics                B+           4\n"
            "  HIS      -3.7    Histoire générale      A-           2\n"
            "  BIO      150     Biology                W            3\n"
            "  mat      101.01  Calculus I             B+           3\n"
            "  PHY      210     Physics II                          3\n"
            "                Attempted  Earned  G.P.A. credits  Points  G.P.A.\n"
            "  Term                 15      12              12   35.60    2.97\n"
            "  Cumulative           25      22              19   60.60    3.19\n"
            "\n"
            "              Attempted  Earned  G.P.A. credits  Points  G.P.A.\n"
            "Total                25      22              19   60.60    3.19\n"
            "\n"
            "Not counted in the G.P.A.:\n"
            "  ENG 102, Fall 1989: P\n"
            "  CHE 110, Fall 1989: ?\n"
            "  BIO 150, Spring 1990: W\n"
            "  PHY 210, Spring 1990: no grade\n");

  // A retake that does not count is marked where it stands.
  const Result latest = Command(dir, {"report", "--repeats", "latest"});
  EXPECT_NE(latest.out.find("  MAT      101.01  Calculus I             A            4  repeated\n"), std::string::npos)
      << latest.out;
  EXPECT_NE(latest.out.find("  MAT 101.01, Fall 1989: A (repeated; Spring 1990 counts)\n"), std::string::npos);
}

// Each rule against the counts worked out by hand (TranscriptFixture, kScaleFile),
// in CSV, with the classes not counted on standard error.
TEST_F(TranscriptTest, RulesAsWorkedOutByHand) {
  const std::string scale = dir.File("scale.txt").string();
  const std::string header =
      "semester,attempted_credits,earned_credits,gpa_credits,quality_points,gpa,cumulative_attempted_credits,"
      "cumulative_earned_credits,cumulative_gpa_credits,cumulative_quality_points,cumulative_gpa\r\n";
  const std::string others =
      "  ENG 102, Fall 1989: P\n  CHE 110, Fall 1989: ?\n  BIO 150, Spring 1990: W\n";
  const struct {
    const char* name;
    std::vector<std::string_view> args;
    const char* fall;
    const char* spring;
    std::string err;
  } cases[] = {
      {"every attempt", {}, "Fall 1989,10,10,7,25.00,3.57,10,10,7,25.00,3.57\r\n",
       "Spring 1990,15,12,12,35.60,2.97,25,22,19,60.60,3.19\r\n", others + "  PHY 210, Spring 1990: no grade\n"},
      {"the latest", {"--repeats", "latest"}, "Fall 1989,6,6,3,9.00,3.00,6,6,3,9.00,3.00\r\n",
       "Spring 1990,15,12,12,35.60,2.97,21,18,15,44.60,2.97\r\n",
       "  MAT 101.01, Fall 1989: A (repeated; Spring 1990 counts)\n" + others + "  PHY 210, Spring 1990: no grade\n"},
      {"the best", {"--repeats=best"}, "Fall 1989,10,10,7,25.00,3.57,10,10,7,25.00,3.57\r\n",
       "Spring 1990,12,9,9,25.70,2.86,22,19,16,50.70,3.17\r\n",
       others + "  mat 101.01, Spring 1990: B+ (repeated; Fall 1989 counts)\n  PHY 210, Spring 1990: no grade\n"},
      {"a scale file", {"--scale", scale}, "Fall 1989,10,10,7,26.32,3.76,10,10,7,26.32,3.76\r\n",
       "Spring 1990,15,12,12,35.66,2.97,25,22,19,61.98,3.26\r\n", others + "  PHY 210, Spring 1990: no grade\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string_view> args{"report", "--format", "csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Command(dir, args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, header + c.fall + c.spring);
    EXPECT_EQ(r.err, std::string("Not counted in the G.P.A.:\n") + c.err);
  }

  // what-if counts the G.P.A. now by the same rules: (3.5 x 30 - 44.6) / 15 = 4.03.
  const Result what_if = Command(dir, {"what-if", "--target", "3.5", "--credits", "15", "--repeats", "latest"});
  EXPECT_EQ(what_if.out,
            "Now: 15 credits, G.P.A. 2.97\n"
            "To reach 3.50 over 15 more credits: 4.03 needed on average, not reachable\n");
  // ...and with the scale's grades: (3.5 x 34 - 61.98) / 15 = 3.80, reached by A (4.33).
  const Result scaled = Command(dir, {"what-if", "--target", "3.5", "--credits", "15", "--scale", scale});
  EXPECT_EQ(scaled.out,
            "Now: 19 credits, G.P.A. 3.26\n"
            "To reach 3.50 over 15 more credits: 3.80 needed on average, lowest grade A\n");
}

TEST_F(TranscriptTest, JsonMarkdownAndHtmlCarryTheSameCounts) {
  const Result json = Command(dir, {"report", "--format=json", "--repeats", "latest"});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_NE(json.err.find("MAT 101.01, Fall 1989: A (repeated; Spring 1990 counts)"), std::string::npos);
  const formats::JsonParse parsed = formats::ParseJson(json.out);
  ASSERT_TRUE(parsed.value) << parsed.error << " at line " << parsed.error_line;
  auto member = [](const formats::JsonValue& v, std::string_view key) -> const formats::JsonValue& {
    for (const formats::JsonMember& m : v.members) {
      if (m.key == key) return m.value;
    }
    static const formats::JsonValue none;
    ADD_FAILURE() << "no member " << key;
    return none;
  };
  const formats::JsonValue& terms = member(*parsed.value, "terms");
  ASSERT_EQ(terms.items.size(), 2u);
  const formats::JsonValue& fall = terms.items[0];
  EXPECT_EQ(member(fall, "semester").text, "Fall 1989");
  const struct {
    const char* part;
    const char* attempted;
    const char* earned;
    const char* credits;
    const char* points;
    const char* gpa;
  } counts[] = {{"term", "6", "6", "3", "9.00", "3.00"}, {"cumulative", "6", "6", "3", "9.00", "3.00"}};
  for (const auto& c : counts) {
    SCOPED_TRACE(c.part);
    const formats::JsonValue& f = member(fall, c.part);
    EXPECT_EQ(member(f, "attempted_credits").text, c.attempted);
    EXPECT_EQ(member(f, "earned_credits").text, c.earned);
    EXPECT_EQ(member(f, "gpa_credits").text, c.credits);
    EXPECT_EQ(member(f, "quality_points").text, c.points);
    EXPECT_EQ(member(f, "gpa").text, c.gpa);
  }
  const formats::JsonValue& fall_classes = member(fall, "classes");
  ASSERT_EQ(fall_classes.items.size(), 4u);
  EXPECT_EQ(member(fall_classes.items[0], "status").text, "repeated");
  EXPECT_EQ(member(fall_classes.items[1], "status").text, "earned, not counted");
  EXPECT_EQ(member(fall_classes.items[2], "status").text, "not in the grade scale");
  EXPECT_EQ(member(fall_classes.items[3], "status").text, "counted");
  EXPECT_EQ(member(fall_classes.items[1], "course_name").text, "English \"Composition\"");
  const formats::JsonValue& spring = member(terms.items[1], "classes");
  ASSERT_EQ(spring.items.size(), 6u);
  EXPECT_EQ(member(spring.items[2], "course_number").text, "-3.7");
  EXPECT_EQ(member(spring.items[2], "course_name").text, "Histoire générale");
  EXPECT_EQ(member(spring.items[3], "status").text, "not earned");
  EXPECT_EQ(member(spring.items[5], "status").text, "no grade");
  const formats::JsonValue& total = member(*parsed.value, "total");
  EXPECT_EQ(member(total, "attempted_credits").text, "21");
  EXPECT_EQ(member(total, "earned_credits").text, "18");
  EXPECT_EQ(member(total, "gpa_credits").text, "15");
  EXPECT_EQ(member(total, "gpa").text, "2.97");

  const Result md = Command(dir, {"report", "--format", "markdown"});
  ASSERT_EQ(md.code, 0) << md.err;
  EXPECT_EQ(md.err, "");
  for (const char* line : {
           "## Spring 1990\n",
           "| ART | 99 | Art & \\<Design\\> | B | 3 | yes |\n",
           "| BIO | 150 | Biology | W | 3 | no: not earned |\n",
           "Term: 15 credits attempted, 12 earned, 12 in the G.P.A. with 35.60 quality points, G.P.A. 2.97.  \n",
           "| Spring 1990 | 15 | 12 | 12 | 35.60 | 2.97 | 25 | 22 | 19 | 60.60 | 3.19 |\n",
           "| **Total** | | | | | | 25 | 22 | 19 | 60.60 | 3.19 |\n",
           "## Not counted in the G.P.A.\n\n- ENG 102, Fall 1989: P\n",
       }) {
    EXPECT_NE(md.out.find(line), std::string::npos) << line << "\n" << md.out;
  }

  const Result html = Command(dir, {"report", "--format", "html"});
  ASSERT_EQ(html.code, 0) << html.err;
  EXPECT_EQ(html.out.rfind("<!DOCTYPE html>\n", 0), 0u);
  for (const char* text : {"<h2>Fall 1989</h2>", "<td>Art &amp; &lt;Design&gt;</td>", "<td>Histoire générale</td>",
                           "<td class=\"n\">15</td><td class=\"n\">12</td><td class=\"n\">12</td>"
                           "<td class=\"n\">35.60</td><td class=\"n\">2.97</td>",
                           "<li>PHY 210, Spring 1990: no grade</li>", "<svg xmlns=\"http://www.w3.org/2000/svg\"",
                           "@media print", "display: table-header-group"}) {
    EXPECT_NE(html.out.find(text), std::string::npos) << text;
  }
  // Self-contained: nothing to fetch.
  for (const char* fetch : {"<link", "<script", "src=", "url(", "@import", "<?xml"}) {
    EXPECT_EQ(html.out.find(fetch), std::string::npos) << fetch;
  }
}

// Terms are the same text in either case, blanks around it ignored; by date they
// come by year and season, with names that give none last, in entry order.
TEST(Report, TermNamesMatchAndComeInEntryOrDateOrder) {
  ScenarioDir dir;
  dir.WriteFile("CLASS25", FileOf({Class("Fall 2026", "ENG", "101", "X", 3, "B", "English"),
                                   Class("spring 2026", "MAT", "152", "Y", 3, "A", "Sums"),
                                   Class("Transfer", "ART", "1", "Z", 3, "P", "Drawing"),
                                   Class("SPRING 2026", "ENG", "101", "X", 3, "D", "English"),
                                   Class("2025-3", "HIS", "1", "Z", 2, "C", "History"),
                                   Class("Fall 2025", "PHY", "1", "Z", 4, "A-", "Physics"),
                                   Class(" fall 2025", "MAT", "2", "Z", 3, "B", "More sums")}));
  auto semesters = [&](std::vector<std::string_view> args) {
    args.insert(args.begin(), {"report", "--format", "csv"});
    const formats::CsvParse rows = formats::ParseCsv(Command(dir, args).out);
    std::vector<std::string> names;
    for (std::size_t i = 1; i < rows.records.size(); ++i) names.push_back(rows.records[i].fields[0]);
    return names;
  };
  EXPECT_EQ(semesters({}), (std::vector<std::string>{"Fall 2026", "spring 2026", "Transfer", "2025-3", "Fall 2025"}));
  EXPECT_EQ(semesters({"--order", "date"}),
            (std::vector<std::string>{"2025-3", "Fall 2025", "spring 2026", "Fall 2026", "Transfer"}));
  // In entry order the D of spring 2026 is the latest ENG 101; by date the B of Fall 2026.
  auto total_gpa = [&](std::vector<std::string_view> args) {
    args.insert(args.begin(), {"report", "--format", "csv", "--repeats", "latest"});
    const formats::CsvParse rows = formats::ParseCsv(Command(dir, args).out);
    return rows.records.back().fields.back();
  };
  // A 3 (12), D 3 (3) or B 3 (9), C 2 (4), A- 4 (14.8), B 3 (9): 42.8 or 48.8 over 15.
  EXPECT_EQ(total_gpa({}), "2.85");
  EXPECT_EQ(total_gpa({"--order", "date"}), "3.25");
  EXPECT_EQ(Command(dir, {"report", "--order", "time"}).err,
            "pelvar: report: unknown --order 'time' (entry or date)\n");
  EXPECT_EQ(Command(dir, {"report", "--repeats", "first"}).err,
            "pelvar: report: unknown --repeats 'first' (all, latest or best)\n");
}

TEST(Report, ATermWithoutACountedGradeHasNoGpa) {
  ScenarioDir dir;
  dir.WriteFile("CLASS25", FileOf({Class("Fall 1989", "ART", "5", "X", 3, "P", "Drawing"),
                                   Class("Spring 1990", "MAT", "1", "Y", 3, "D", "Sums")}));
  const Result csv = Command(dir, {"report", "--format", "csv"});
  const formats::CsvParse rows = formats::ParseCsv(csv.out);
  ASSERT_EQ(rows.records.size(), 3u);
  EXPECT_EQ(rows.records[1].fields,
            (std::vector<std::string>{"Fall 1989", "3", "3", "0", "0.00", "", "3", "3", "0", "0.00", ""}));
  EXPECT_EQ(rows.records[2].fields,
            (std::vector<std::string>{"Spring 1990", "3", "3", "3", "3.00", "1.00", "6", "6", "3", "3.00", "1.00"}));
  const Result json = Command(dir, {"report", "--format", "json"});
  EXPECT_NE(json.out.find("\"quality_points\": 0.00, \"gpa\": null}"), std::string::npos) << json.out;
  EXPECT_NE(Command(dir, {"report"}).out.find("  Term                  3       3               0    0.00    none\n"),
            std::string::npos);
}

// The text report is at most 80 columns, or the terminal's width when it is wider;
// the bars take the room that is left.
TEST(Report, TextFitsTheTerminal) {
  ScenarioDir dir;
  dir.WriteFile("CLASS25", FileOf({Class("Fall 2026", "ENGL", "123456789.25", "X", 9, "A", std::string(40, 'n')),
                                   Class("Fall 2026", "MAT", "1", "Y", 9, "A", "Sums"),
                                   Class("Spring 2027", "MAT", "2", "Y", 3, "B", "More sums")}));
  auto blocks = [](int n) {
    std::string bar;
    for (int i = 0; i < n; ++i) bar += "█";
    return bar;
  };
  // The term's line takes 67 columns before its bar: 13 cells are left of 80.
  const struct {
    std::size_t terminal;
    std::size_t width;
    std::string bar;  // the 4.00 term's
  } cases[] = {{0, 80, blocks(13)}, {40, 80, blocks(13)}, {120, 120, blocks(20)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.terminal);
    std::ostringstream out, err;
    cli::CommandOptions options;
    options.out_is_terminal = true;
    options.terminal_width = c.terminal;
    const std::vector<std::string_view> args{"report"};
    ASSERT_EQ(cli::RunCommand(args, dir.path().string(), out, err, options), 0) << err.str();
    std::istringstream lines(out.str());
    std::size_t widest = 0;
    for (std::string line; std::getline(lines, line);) {
      const auto columns = static_cast<std::size_t>(std::count_if(
          line.begin(), line.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
      widest = std::max(widest, columns);
    }
    EXPECT_LE(widest, c.width) << out.str();
    EXPECT_NE(out.str().find("4.00  " + c.bar + "\n"), std::string::npos) << out.str();
    // 3.00 of 4.00: three quarters of the 4.00 bar.
    EXPECT_NE(out.str().find("3.00  █"), std::string::npos);
  }
  // The long name gives way, cut where it would not fit; off a terminal no bars.
  const Result plain = Command(dir, {"report"});
  EXPECT_NE(plain.out.find(std::string(36, 'n') + "...  A"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("█"), std::string::npos);
}

// The shipped scales: the default one gives the built-in figures, the other its own.
TEST_F(TranscriptTest, TheShippedScales) {
  const std::string scales = std::string(PELVAR_SOURCE_DIR) + "/docs/scales/";
  const Result built_in = Command(dir, {"report", "--format", "csv"});
  const Result from_file = Command(dir, {"report", "--format", "csv", "--scale", scales + "default.scale"});
  ASSERT_EQ(from_file.code, 0) << from_file.err;
  EXPECT_EQ(from_file.out, built_in.out);
  EXPECT_EQ(from_file.err, built_in.err);
  // A 4.0 (A+ is 4.33), A- 3.67, B+ 3.33, C- 1.67: Spring 35.66 / 12, then 60.66 / 19.
  const Result a_plus = Command(dir, {"report", "--format", "csv", "--scale", scales + "a-plus-4.33.scale"});
  ASSERT_EQ(a_plus.code, 0) << a_plus.err;
  EXPECT_NE(a_plus.out.find("Spring 1990,15,12,12,35.66,2.97,25,22,19,60.66,3.19\r\n"), std::string::npos) << a_plus.out;
}

TEST(Report, ABadScaleFileIsNamedWithItsLine) {
  ScenarioDir dir;
  dir.WriteFile("CLASS25", FileOf(Fixture()));
  const struct {
    const char* text;
    std::string err;
  } cases[] = {
      {"A 4\nB three\n", ":2: 'three' is not quality points (from 0 to 100, such as 3.7), \"earned, not counted\" or "
                         "\"not earned\"\n"},
      {"# comment\n\nA+ 4.33\na+ 4\n", ":4: the grade a+ is given twice (first on line 3)\n"},
      {"ABC 4\n", ":1: 'ABC' is no grade: a grade is 1 or 2 letters, digits or signs\n"},
      {"A\n", ":1: the grade A needs a value\n"},
      {"A 101\n", ":1: '101' is not quality points (from 0 to 100, such as 3.7), \"earned, not counted\" or "
                  "\"not earned\"\n"},
      {"# nothing\n", ":1: the scale holds no grade\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dir.WriteFile("bad.txt", c.text);
    const std::string path = dir.File("bad.txt").string();
    const std::vector<std::vector<std::string_view>> commands{{"report", "--scale", path},
                                                              {"what-if", "--scale", path, "--target", "3", "--credits", "3"}};
    for (const auto& args : commands) {
      const Result r = Command(dir, args);
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, path + c.err);
    }
  }
  EXPECT_EQ(Command(dir, {"report", "--scale", "/no/such/scale"}).err,
            "pelvar: report: cannot read /no/such/scale: No such file or directory\n");
}

// A small well-formedness check of XML: nested elements, quoted attributes, entities.
// Gives the text inside every element, in document order.
bool WellFormedXml(const std::string& xml, std::vector<std::string>& texts, std::string& why) {
  std::vector<std::string> open;
  std::size_t i = 0;
  auto entity_ok = [](const std::string& s, std::size_t at) {
    for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
      if (s.compare(at, std::strlen(e), e) == 0) return true;
    }
    return false;
  };
  if (xml.rfind("<?xml", 0) == 0) i = xml.find("?>") + 2;
  while (i < xml.size()) {
    if (xml[i] != '<') {
      const std::size_t end = xml.find('<', i);
      const std::string text = xml.substr(i, end - i);
      for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '&' && !entity_ok(text, k)) return why = "bad entity in text", false;
        if (text[k] == '>') return why = "a bare > in text", false;
      }
      if (text.find_first_not_of(" \n") != std::string::npos) texts.push_back(text);
      if (end == std::string::npos) break;
      i = end;
      continue;
    }
    const std::size_t close = xml.find('>', i);
    if (close == std::string::npos) return why = "tag not closed", false;
    std::string tag = xml.substr(i + 1, close - i - 1);
    i = close + 1;
    if (tag.starts_with("/")) {
      if (open.empty() || open.back() != tag.substr(1)) return why = "mismatched </" + tag + ">", false;
      open.pop_back();
      continue;
    }
    const bool empty = tag.ends_with("/");
    if (empty) tag.pop_back();
    const std::size_t name_end = tag.find(' ');
    const std::string name = tag.substr(0, name_end);
    // Attributes: name="value" pairs, values without < or a bare &.
    std::size_t a = name_end;
    while (a != std::string::npos && a < tag.size()) {
      a = tag.find_first_not_of(' ', a);
      if (a == std::string::npos) break;
      const std::size_t eq = tag.find("=\"", a);
      if (eq == std::string::npos) return why = "attribute without a quoted value in <" + name + ">", false;
      const std::size_t end = tag.find('"', eq + 2);
      if (end == std::string::npos) return why = "attribute value not closed", false;
      for (std::size_t k = eq + 2; k < end; ++k) {
        if (tag[k] == '<') return why = "< in an attribute", false;
        if (tag[k] == '&' && !entity_ok(tag, k)) return why = "bad entity in an attribute", false;
      }
      a = end + 1;
    }
    if (!empty) open.push_back(name);
  }
  if (!open.empty()) return why = "<" + open.back() + "> not closed", false;
  return true;
}

TEST_F(CommandsTest, ChartIsWellFormedSvgWrittenAtomically) {
  const std::string chart = dir.File("gpa.svg").string();
  const Result r = Command(dir, {"report", "--format", "csv", "--chart", chart});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 9), "semester,");
  const auto bytes = dir.ReadFile("gpa.svg");
  ASSERT_TRUE(bytes);
  const std::string svg(bytes->begin(), bytes->end());
  std::vector<std::string> texts;
  std::string why;
  ASSERT_TRUE(WellFormedXml(svg, texts, why)) << why << "\n" << svg;
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  // Its colours keep their capitals, so that a chart made again is the same file.
  for (const char* colour : {"\"#0000AA\"", "\"#AA0000\"", "\"#CCCCCC\"", "\"#FFFFFF\""}) {
    EXPECT_NE(svg.find(colour), std::string::npos) << colour;
  }
  for (const char* want : {"Fall 1989", "Spring 1990", "0.00", "1.00", "2.00", "3.00", "4.00",
                           "Spring 1990 term G.P.A. 2.86", "Spring 1990 cumulative G.P.A. 3.17"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want;
  }
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"CLASS25", "gpa.svg"}));  // no temporary file left

  // Semester names are escaped: an & and a < stay text.
  ScenarioDir odd;
  odd.WriteFile("CLASS25", FileOf({Class("R&D <1>", "ART", "5", "X", 3, "A", "Drawing")}));
  ASSERT_EQ(Command(odd, {"report", "--chart", odd.File("c.svg").string()}).code, 0);
  const auto odd_bytes = odd.ReadFile("c.svg");
  ASSERT_TRUE(odd_bytes);
  texts.clear();
  EXPECT_TRUE(WellFormedXml(std::string(odd_bytes->begin(), odd_bytes->end()), texts, why)) << why;
  EXPECT_NE(std::find(texts.begin(), texts.end(), "R&amp;D &lt;1&gt;"), texts.end());

  // The chart goes through a symbolic link, as CLASS25 does; a FIFO or a directory by
  // that name is refused and left as it is.
  odd.WriteFile("kept.svg", "old");
  if (testsupport::MakeSymlink(odd.File("kept.svg"), odd.File("link.svg"))) {
    ASSERT_EQ(Command(odd, {"report", "--chart", odd.File("link.svg").string()}).code, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(odd.File("link.svg")));
    EXPECT_NE(odd.ReadFile("kept.svg"), std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'o', 'l', 'd'}));
  }
  if (testsupport::MakeFifo(odd.File("pipe.svg"))) {
    const Result fifo = Command(odd, {"report", "--chart", odd.File("pipe.svg").string()});
    EXPECT_EQ(fifo.code, 1);
    EXPECT_EQ(fifo.out, "");
    EXPECT_NE(fifo.err.find("pipe.svg: Not a regular file\n"), std::string::npos) << fifo.err;
    EXPECT_TRUE(std::filesystem::is_fifo(odd.File("pipe.svg")));
  }
  EXPECT_EQ(Command(odd, {"report", "--chart", odd.path().string()}).code, 1);
  EXPECT_TRUE(std::filesystem::is_directory(odd.path()));

  // A chart that cannot be written: nothing on standard output, one error line.
  const Result bad = Command(dir, {"report", "--chart", dir.File("no/such/dir/c.svg").string()});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err.rfind("pelvar: report: cannot write "), 0u) << bad.err;
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1);
}

// A chart whose writing fails at any step leaves the chart before it and no stray file.
TEST_F(CommandsTest, FailedChartKeepsThePreviousOne) {
  using Call = dos::FaultyFileOps::Call;
  const struct {
    const char* name;
    Call call;
    int err;
  } cases[] = {{"create", Call::Open, EACCES}, {"write", Call::Write, ENOSPC},
               {"flush", Call::Sync, EIO},     {"rename", Call::Rename, EXDEV}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteFile("gpa.svg", "old");
    const auto before = dir.ReadFile("gpa.svg");
    dos::FaultyFileOps faulty(dos::SystemFileOps());
    // The first open is the database's own, read-only.
    const int nth = c.call == Call::Open ? 2 : 1;
    faulty.FailOn(c.call, nth, c.err);
    std::ostringstream out, err;
    cli::CommandOptions options;
    options.file_ops = &faulty;
    const std::string chart = dir.File("gpa.svg").string();
    const std::vector<std::string_view> args{"report", "--chart", chart};
    EXPECT_EQ(cli::RunCommand(args, dir.path().string(), out, err, options), 1);
    EXPECT_GE(faulty.Calls(c.call), nth);
    EXPECT_EQ(err.str().rfind("pelvar: report: cannot write " + chart + ": "), 0u) << err.str();
    EXPECT_EQ(dir.ReadFile("gpa.svg"), before);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"CLASS25", "gpa.svg"}));
  }
}

// A chart never takes the place of the database: not by its name in any letter case,
// not through a link to it, and not where CLASS25 is still to be made.
TEST_F(CommandsTest, ChartNeverReplacesTheDatabase) {
  const bool linked = testsupport::MakeSymlink(dir.File("CLASS25"), dir.File("link.svg"));
  ScenarioDir empty;
  const auto before = dir.ReadFile("CLASS25");
  std::vector<std::string> charts{dir.File("CLASS25").string(), dir.File("class25").string(),
                                  empty.File("Class25").string()};
  if (linked) charts.push_back(dir.File("link.svg").string());
  for (const std::string& chart : charts) {
    SCOPED_TRACE(chart);
    const ScenarioDir& where = chart.rfind(empty.path().string(), 0) == 0 ? empty : dir;
    const Result r = Command(where, {"report", "--chart", chart});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pelvar: report: --chart " + chart + " would replace the class database\n");
  }
  EXPECT_EQ(dir.ReadFile("CLASS25"), before);
  const std::set<std::string> left = linked ? std::set<std::string>{"CLASS25", "link.svg"} : std::set<std::string>{"CLASS25"};
  EXPECT_EQ(Listing(dir), left);
  EXPECT_TRUE(Listing(empty).empty());
}

// Nor does it take the place of CLASS2, the previous version's file that datalift
// converts: it is treated as CLASS25 is.
TEST_F(CommandsTest, ChartNeverReplacesThePreviousVersionsFile) {
  dir.WriteFile("CLASS2", "old classes");
  ScenarioDir empty;
  for (const std::string& chart :
       {dir.File("CLASS2").string(), dir.File("class2").string(), empty.File("Class2").string()}) {
    SCOPED_TRACE(chart);
    const ScenarioDir& where = chart.rfind(empty.path().string(), 0) == 0 ? empty : dir;
    const Result r = Command(where, {"report", "--chart", chart});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "pelvar: report: --chart " + chart + " would replace CLASS2, the previous version's class file\n");
  }
  EXPECT_EQ(dir.ReadFile("CLASS2"), std::optional<std::vector<std::uint8_t>>(
                                        std::vector<std::uint8_t>{'o', 'l', 'd', ' ', 'c', 'l', 'a', 's', 's', 'e', 's'}));
  EXPECT_TRUE(Listing(empty).empty());
}

// An existing chart keeps its mode; a name that cannot take it says what it really
// is; a name of the greatest length is written like any other.
TEST_F(CommandsTest, ChartKeepsItsModeAndNamesTheCause) {
  if (!testsupport::HasPermissionBits()) GTEST_SKIP() << "about permission bits and symbolic links";
  dir.WriteFile("private.svg", "old");
  ASSERT_EQ(::chmod(dir.File("private.svg").string().c_str(), 0600), 0);
  ASSERT_EQ(Command(dir, {"report", "--chart", dir.File("private.svg").string()}).code, 0);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("private.svg").string().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  std::filesystem::create_directory(dir.File("folder"));
  std::filesystem::create_symlink(dir.File("folder"), dir.File("to-folder.svg"));
  std::filesystem::create_symlink("/dev/null", dir.File("to-null.svg"));
  std::filesystem::create_symlink(dir.File("unmounted/c.svg"), dir.File("to-nothing.svg"));
  const struct {
    const char* name;
    const char* cause;
  } cases[] = {
      {"to-folder.svg", "Is a directory"},
      {"to-null.svg", "Not a regular file"},
      {"to-nothing.svg", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string chart = dir.File(c.name).string();
    const Result r = Command(dir, {"report", "--chart", chart});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "pelvar: report: cannot write " + chart + ": " + c.cause + "\n");
    EXPECT_TRUE(std::filesystem::is_symlink(chart));
  }

  const std::string longest = std::string(251, 'g') + ".svg";
  ASSERT_EQ(Command(dir, {"report", "--chart", dir.File(longest).string()}).code, 0);
  EXPECT_TRUE(dir.Exists(longest));
}

// ---------------------------------------------------------------- export and import

TEST_F(CommandsTest, ExportIsRfc4180CsvInUtf8) {
  const Result r = Command(dir, {"export"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "semester,section,course_number,teacher,credits,grade,course_name\r\n"
            "Fall 1989,MAT,101.01,Smith,4,A,Calculus I\r\n"
            "Fall 1989,ENG,102,\"Jones, Ann\",3,P,\"English \"\"Composition\"\"\"\r\n"
            "Fall 1989,CHE,110,Brown,3,?,Chemistry\r\n"
            "Spring 1990,MAT,201,Smith,3,C-,Calculus II\r\n"
            "Spring 1990,PHY,0.125,Curie,4,B+,Physics\r\n"
            "Spring 1990,HIS,-3.7,Müller,2,A-,Histoire générale\r\n"
            "Fall 1989,ART,99,Kahlo,3,B,Art & <Design>\r\n");
}

TEST_F(CommandsTest, ExportThenImportGivesTheSameStoredValues) {
  // Beyond the fixture: values no one typed, and text with box characters and control
  // glyphs, which export writes as the glyphs the screen shows.
  std::vector<ClassRecord> records = Fixture();
  records.push_back(Class("\xC9\xCD\xBB", "\x01", "1E30", "T", 9, "F", "x\x7F\xFF"));
  ClassRecord rounded = Class("Fall 1991", "X", "1", "", 0, "", "");
  rounded.CourseNumber = Real48::Of(3.7);  // between two decimals
  records.push_back(rounded);
  dir.WriteFile("CLASS25", FileOf(records));

  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    const Result exported = Command(dir, {"export", "--format", format});
    ASSERT_EQ(exported.code, 0) << exported.err;
    ScenarioDir other;
    other.WriteFile("in", exported.out);
    const Result imported = Command(other, {"import", other.File("in").string()});
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(imported.out, "9 classes added\n");
    const std::vector<ClassRecord> back = RecordsIn(other);
    ASSERT_EQ(back.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(back[i].Semester, records[i].Semester);
      EXPECT_EQ(back[i].SectionName, records[i].SectionName);
      EXPECT_EQ(back[i].CourseNumber.GetBytes(), records[i].CourseNumber.GetBytes());
      EXPECT_EQ(back[i].TeacherName, records[i].TeacherName);
      EXPECT_EQ(back[i].Credits, records[i].Credits);
      EXPECT_EQ(back[i].Grade, records[i].Grade);
      EXPECT_EQ(back[i].CourseName, records[i].CourseName);
      EXPECT_EQ(back[i].ListIndex, i + 1);
    }
    EXPECT_EQ(Command(other, {"export", "--format", format}).out, exported.out);
  }
}

// A database larger than any limit there was (its export passes 16 MB) comes back byte
// for byte through export and import, in both formats, through standard input. Under
// the sanitizers, which make it some thirty times slower, a smaller one.
TEST(CommandsLarge, ABigDatabaseComesBackByteForByte) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kRows = 20000;
  constexpr std::size_t kExportAtLeast = 1 << 20;
#else
  constexpr int kRows = 185000;
  constexpr std::size_t kExportAtLeast = std::size_t{16} << 20;
#endif
  std::string csv = "semester,section,course_number,teacher,credits,grade,course_name\r\n";
  for (int i = 0; i < kRows; ++i) {
    csv += "Spring " + std::to_string(1990 + i % 40) + ",MAT," + std::to_string(100 + i % 900) + "." +
           std::to_string(10 + i % 90) + ",Professor of courses " + std::to_string(i % 100) + "," +
           std::to_string(i % 10) + ",B+,A course with a long enough name " + std::to_string(i) + "\r\n";
  }
  ScenarioDir first;
  const Result made = Command(first, {"import", "-"}, false, csv);
  ASSERT_EQ(made.code, 0) << made.err;
  const auto stored = first.ReadFile("CLASS25");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), std::size_t{kRows} * classdb::kRecordSize);
  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    const Result exported = Command(first, {"export", "--format", format});
    ASSERT_EQ(exported.code, 0) << exported.err;
    EXPECT_GT(exported.out.size(), kExportAtLeast);
    ScenarioDir again;
    const Result imported = Command(again, {"import", "-"}, false, exported.out);
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(again.ReadFile("CLASS25"), stored);
  }
}

// The first class imported into an empty database takes its placeholder's place, and
// classes behind a zero head are kept after it, as the screen program links them.
TEST(CommandsImport, TheFirstClassTakesTheZeroHeadsPlace) {
  ScenarioDir dir;
  ClassRecord zero = Class("T", "Z", "0", "", 0, "K", "");
  zero.CourseNumber = Real48{};
  dir.WriteFile("CLASS25", FileOf({zero, Class("T", "Y", "2", "", 3, "A", "Kept")}));
  const std::string header = "semester,section,course_number,teacher,credits,grade,course_name\n";
  dir.WriteFile("in.csv", header + "T,A,1,,3,A,First\nT,B,3,,3,A,Second\n");
  ASSERT_EQ(Command(dir, {"import", dir.File("in.csv").string()}).code, 0);
  std::vector<std::string> names;
  for (const ClassRecord& r : RecordsIn(dir)) names.push_back(r.CourseName.str());
  EXPECT_EQ(names, (std::vector<std::string>{"First", "Kept", "Second"}));
}

TEST_F(CommandsTest, ImportAddsReplacesAndReadsStandardInput) {
  const std::string csv =
      "semester,section,course_number,teacher,credits,grade,course_name\n"
      "Fall 1991,BIO,150,\"Darwin\",4,b+,\"Biology, with\r\nlab\"\n";
  dir.WriteFile("in.csv", csv);
  // A line break inside a quoted field is no code page 437 character.
  Result r = Command(dir, {"import", dir.File("in.csv").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("in.csv:2: course_name: U+000D is not a code page 437 character\n"), std::string::npos)
      << r.err;

  dir.WriteFile("in.csv", "semester,section,course_number,teacher,credits,grade,course_name\n"
                          "Fall 1991,BIO,150,\"Darwin\",4,b+,\"Biology, with lab\"\n");
  r = Command(dir, {"import", dir.File("in.csv").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "1 class added\n");
  std::vector<ClassRecord> now = RecordsIn(dir);
  ASSERT_EQ(now.size(), Fixture().size() + 1);
  EXPECT_EQ(now.back().CourseName.str(), "Biology, with lab");
  EXPECT_EQ(now.back().Grade.str(), "B+");  // kept in upper case, as the screens keep it
  EXPECT_EQ(now.back().Credits, 4);
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"CLASS25", "in.csv"}));

  r = Command(dir, {"import", "-", "--replace"}, false,
          "{\"classes\": [{\"semester\": \"S\", \"section\": \"A\", \"course_number\": 1.5, \"teacher\": \"\","
          " \"credits\": 0, \"grade\": \"A\", \"course_name\": \"\\u00e9\\u2591\"}]}");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "1 class added, replacing the classes before\n");
  now = RecordsIn(dir);
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].CourseName.str(), "\x82\xB0");

  // Standard input that never ends stops at its first row too long to be a class.
  {
    struct Endless : std::streambuf {
      int_type underflow() override {
        setg(block, block, block + sizeof block);
        return 'x';
      }
      char block[4096] = {};
    } endless;
    std::fill(std::begin(endless.block), std::end(endless.block), 'x');
    std::istream in(&endless);
    std::ostringstream out, err;
    cli::CommandOptions options;
    options.in = &in;
    const std::vector<std::string_view> args{"import", "-"};
    EXPECT_EQ(cli::RunCommand(args, dir.path().string(), out, err, options), 1);
    EXPECT_EQ(err.str(), "-:1: a row of more than 65536 bytes\npelvar: import: nothing imported; CLASS25 is unchanged\n");
  }

  // Replacing with nothing leaves the empty database; a missing CLASS25 is created.
  dir.WriteFile("empty.csv", "semester,section,course_number,teacher,credits,grade,course_name\r\n");
  ASSERT_EQ(Command(dir, {"import", dir.File("empty.csv").string(), "--replace"}).code, 0);
  EXPECT_EQ(Command(dir, {"export"}).out, "semester,section,course_number,teacher,credits,grade,course_name\r\n");
  ScenarioDir fresh;
  fresh.WriteFile("in.csv", csv.substr(0, csv.find('\n') + 1) + "F,X,1,T,3,A,N\n");
  ASSERT_EQ(Command(fresh, {"import", fresh.File("in.csv").string()}).code, 0);
  EXPECT_EQ(RecordsIn(fresh).size(), 1u);
}

TEST_F(CommandsTest, ABadRowLeavesCLASS25ByteIdentical) {
  const std::string header = "semester,section,course_number,teacher,credits,grade,course_name\n";
  const std::string good = "Fall 1991,BIO,150,Darwin,4,B,Biology\n";
  std::string seven_bad = header;
  for (int i = 0; i < 7; ++i) seven_bad += "F,X,1,T,x,A,N\n";
  const struct {
    const char* name;
    std::string file;
    std::string first_error;  // the first line on stderr, after "in:"
  } cases[] = {
      {"wrong header", "semester,section\n" + good, "1: the header must be " + header.substr(0, header.size() - 1)},
      {"empty file", "", "1: the header must be " + header.substr(0, header.size() - 1)},
      {"section too long", header + good + "F,MATHS,1,T,3,A,N\n", "3: section: 5 characters, at most 4"},
      {"semester too long", header + "Fall 1989 xx,X,1,T,3,A,N\n", "2: semester: 12 characters, at most 11"},
      {"teacher too long", header + "F,X,1," + std::string(26, 't') + ",3,A,N\n", "2: teacher: 26 characters, at most 25"},
      {"grade too long", header + "F,X,1,T,3,ABC,N\n", "2: grade: 3 characters, at most 2"},
      {"course name too long", header + "F,X,1,T,3,A," + std::string(41, 'n') + "\n",
       "2: course_name: 41 characters, at most 40"},
      {"credits above 9", header + "F,X,1,T,12,A,N\n", "2: credits: \"12\" is not a whole number from 0 to 9"},
      {"credits not a number", header + "F,X,1,T,three,A,N\n",
       "2: credits: \"three\" is not a whole number from 0 to 9"},
      {"course number not a number", header + "F,X,abc,T,3,A,N\n",
       "2: course_number: \"abc\" is not a number that fits"},
      {"course number 0", header + "F,X,0.00,T,3,A,N\n",
       "2: course_number: 0 is not a course number (it marks an empty database)"},
      {"not code page 437", header + "F,X,1,\xE4\xB8\xAD,3,A,N\n",
       "2: teacher: U+4E2D is not a code page 437 character"},
      {"not UTF-8", header + "F,X,1,M\xFCller,3,A,N\n", "2: teacher: not UTF-8 text"},
      {"too few fields", header + good + "F,X,1,T,3,A\n", "3: 7 fields expected, 6 found"},
      {"a line break in a field is shown escaped", header + "F,X,\"1\nx\",T,3,A,N\n",
       "2: course_number: \"1\\nx\" is not a number that fits"},
      {"a long field is shown cut", header + "F,X," + std::string(60, '9') + ",T,3,A,N\n",
       "2: course_number: \"" + std::string(24, '9') + "\"... is not a number that fits"},
      {"course number stored as 0", header + "F,X,1e-40,T,3,A,N\n",
       "2: course_number: \"1e-40\" is too small: it would be stored as 0"},
      {"two problems in a row", header + "F,X,0,T,x,A,N\n",
       "2: course_number: 0 is not a course number (it marks an empty database); credits: \"x\" is not a whole "
       "number from 0 to 9"},
      {"quote not closed", header + good + "F,X,1,\"T,3,A,N\n", "3: a quoted field is not closed"},
      {"text after a closing quote", header + "F,X,1,\"T\"x,3,A,N\n", "2: text after the closing quote of a field"},
      {"a line break in a quoted field counts", header + "F,X,1,T,3,A,\"N\nM\"\nF,X,1,T,x,A,N\n",
       "2: course_name: U+000A is not a code page 437 character"},
      {"only a few are shown", seven_bad, "2: credits: \"x\" is not a whole number from 0 to 9"},
      {"JSON with a trailing comma",
       "{\"classes\": [\n  {\"semester\": \"S\", \"section\": \"X\", \"course_number\": 1, \"teacher\": \"T\", "
       "\"credits\": 3, \"grade\": \"A\", \"course_name\": \"N\"},\n]}\n",
       "3: not a JSON value"},
      {"JSON not of export's shape", "[1, 2]\n", "1: the JSON must be an object with one member, \"classes\", a list"},
      {"JSON field missing", "{\"classes\": [\n{\"semester\": \"S\"}]}", "2: the field \"section\" is missing"},
      {"JSON credits as a string",
       "{\"classes\": [{\"semester\": \"S\", \"section\": \"A\", \"course_number\": 1, \"teacher\": \"\","
       " \"credits\": \"3\", \"grade\": \"A\", \"course_name\": \"\"}]}",
       "1: credits must be a number"},
      {"JSON unknown field", "{\"classes\": [{\"year\": 1989}]}", "1: unknown field \"year\""},
      // Nothing from the file reaches the terminal as a control character.
      {"DEL", header + "F,X,1\x7F,T,3,A,N\n", "2: course_number: \"1\\u007F\" is not a number that fits"},
      {"a C1 byte", header + "F,X,1,T,\x9B,A,N\n", "2: credits: \"\\x9B\" is not a whole number from 0 to 9"},
      {"a C1 character", header + "F,X,1,T,\xC2\x9B,A,N\n",
       "2: credits: \"\\u009B\" is not a whole number from 0 to 9"},
      {"JSON's unknown escape", "{\"classes\": [{\"semester\": \"\\\x1B[2J\"}]}",
       "1: an unknown escape \\\\u001B in a string"},
      {"JSON credits 3.0",
       "{\"classes\": [{\"semester\": \"S\", \"section\": \"A\", \"course_number\": 1, \"teacher\": \"\","
       " \"credits\": 3.0, \"grade\": \"A\", \"course_name\": \"\"}]}",
       "1: credits: \"3.0\" is not a whole number from 0 to 9"},
  };
  const auto before = dir.ReadFile("CLASS25");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteFile("in", c.file);
    const Result r = Command(dir, {"import", dir.File("in").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    const std::string prefix = dir.File("in").string() + ":";
    ASSERT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    EXPECT_EQ(r.err.substr(prefix.size(), r.err.find('\n') - prefix.size()), c.first_error);
    EXPECT_NE(r.err.find("\npelvar: import: nothing imported; CLASS25 is unchanged\n"), std::string::npos);
    EXPECT_EQ(dir.ReadFile("CLASS25"), before);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"CLASS25", "in"}));
  }
  // Rows after a quoted line break keep their own line numbers.
  dir.WriteFile("in", header + "F,X,1,T,3,A,\"N\nM\"\nF,X,1,T,x,A,N\n");
  EXPECT_NE(Command(dir, {"import", dir.File("in").string()}).err.find(":4: credits"), std::string::npos);
  // Seven bad rows: five lines, then how many more.
  dir.WriteFile("in", seven_bad);
  const Result r = Command(dir, {"import", dir.File("in").string()});
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 7);
  EXPECT_NE(r.err.find(":6: credits"), std::string::npos);
  EXPECT_NE(r.err.find(dir.File("in").string() + ": 2 more rows are wrong\n"), std::string::npos) << r.err;
}

// While another program holds the database, import refuses and changes nothing.
TEST_F(CommandsTest, ImportHoldsTheDatabaseAsTheScreenProgramDoes) {
  dir.WriteFile("in.csv", "semester,section,course_number,teacher,credits,grade,course_name\nF,X,1,T,3,A,N\n");
  const auto before = dir.ReadFile("CLASS25");
  {
    std::ostringstream quiet;
    const auto held = classdb::HoldDatabase(dir.path().string(), "pelvar", quiet);
    ASSERT_TRUE(held && held->Held()) << quiet.str();
    const Result r = Command(dir, {"import", dir.File("in.csv").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("pelvar: CLASS25 is in use by "), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_EQ(dir.ReadFile("CLASS25"), before);
    // Reading needs no hold.
    EXPECT_EQ(Command(dir, {"report", "--format", "csv"}).code, 0);
  }
  const Result r = Command(dir, {"import", dir.File("in.csv").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(RecordsIn(dir).size(), Fixture().size() + 1);
}

// ---------------------------------------------------------------- what-if

TEST_F(CommandsTest, WhatIfFiguresAndRefusals) {
  const struct {
    const char* target;
    const char* credits;
    const char* line;
  } cases[] = {
      // (3.5 x 31 - 50.7) / 15 = 3.853...: only an A reaches it.
      {"3.5", "15", "To reach 3.50 over 15 more credits: 3.85 needed on average, lowest grade A\n"},
      // (3.3 x 26 - 50.7) / 10 = 3.51
      {"3.3", "10", "To reach 3.30 over 10 more credits: 3.51 needed on average, lowest grade A-\n"},
      // (3 x 22 - 50.7) / 6 = 2.55
      {"3.00", "6", "To reach 3.00 over 6 more credits: 2.55 needed on average, lowest grade B-\n"},
      {"2", "4", "To reach 2.00 over 4 more credits: 0.00 needed on average, lowest grade F\n"},
      {"4", "3", "To reach 4.00 over 3 more credits: 8.43 needed on average, not reachable\n"},
      // The target as given: (3.999 x 26 - 50.7) / 10 = 5.33, not 4.00's 5.34.
      {"3.999", "10", "To reach 3.999 over 10 more credits: 5.33 needed on average, not reachable\n"},
      {"4", "1", "To reach 4.00 over 1 more credit: 17.30 needed on average, not reachable\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Result r = Command(dir, {"what-if", "--target", c.target, "--credits", c.credits});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, std::string("Now: 16 credits, G.P.A. 3.17\n") + c.line);
  }

  const struct {
    const char* name;
    std::vector<std::string_view> args;
    const char* err;
  } refusals[] = {
      {"no credits", {"what-if", "--target", "3"}, "pelvar: what-if: --target and --credits are both needed\n"},
      {"above 4", {"what-if", "--target", "4.01", "--credits", "3"},
       "pelvar: what-if: --target must be a G.P.A. from 0.00 to 4.00, not '4.01'\n"},
      {"not a number", {"what-if", "--target=abc", "--credits=3"},
       "pelvar: what-if: --target must be a G.P.A. from 0.00 to 4.00, not 'abc'\n"},
      {"negative", {"what-if", "--target", "-1", "--credits", "3"},
       "pelvar: what-if: --target must be a G.P.A. from 0.00 to 4.00, not '-1'\n"},
      {"zero credits", {"what-if", "--target", "3", "--credits", "0"},
       "pelvar: what-if: --credits must be a whole number from 1 to 999999, not '0'\n"},
      {"credits with a point", {"what-if", "--target", "3", "--credits", "1.5"},
       "pelvar: what-if: --credits must be a whole number from 1 to 999999, not '1.5'\n"},
      {"value missing", {"what-if", "--target"}, "pelvar: what-if: option '--target' requires an argument\n"},
      {"unknown option", {"what-if", "--goal", "3"}, "pelvar: what-if: unrecognized option '--goal'\n"},
      {"an option that would clear the screen", {"what-if", "--\x1B[2J"},
       "pelvar: what-if: unrecognized option '--\\u001B[2J'\n"},
      {"operand", {"what-if", "3"}, "pelvar: what-if: unexpected argument '3'\n"},
      {"report format", {"report", "--format", "xml"},
       "pelvar: report: unknown format 'xml' (text, csv, json, markdown or html)\n"},
      {"export format", {"export", "--format", "markdown"}, "pelvar: export: unknown format 'markdown' (csv or json)\n"},
      {"import without a file", {"import"}, "pelvar: import: a FILE to import is needed\n"},
      {"import of nothing", {"import", "no-such-file.csv"},
       "pelvar: import: cannot read no-such-file.csv: No such file or directory\n"},
  };
  const auto before = dir.ReadFile("CLASS25");
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    const Result r = Command(dir, c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(dir.ReadFile("CLASS25"), before);

  const Result help = Command(dir, {"what-if", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: pelvar [-C DIR] what-if --target GPA --credits N\n", 0), 0u);
}

// pelvar help and pelvar help COMMAND show what --help shows.
TEST(Commands, HelpShowsWhatTheHelpOptionShows) {
  ScenarioDir dir;
  const Result all = Command(dir, {"help"});
  EXPECT_EQ(all.code, 0);
  EXPECT_EQ(all.out, cli::ProgramUsage());
  EXPECT_NE(all.out.find("  help [COMMAND]"), std::string::npos);
  for (std::string_view name : cli::CommandNames()) {
    SCOPED_TRACE(name);
    const Result help = Command(dir, {"help", name});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, Command(dir, {name, "--help"}).out);
    EXPECT_EQ(help.out, Command(dir, {name, "-h"}).out);
    EXPECT_EQ(help.out.rfind("Usage: pelvar ", 0), 0u);
  }
  EXPECT_EQ(Command(dir, {"help", "grades"}).err,
            "pelvar: help: no command 'grades' (report, export, import, what-if, recover or help)\n");
  EXPECT_TRUE(Listing(dir).empty());
}

// ---------------------------------------------------------------- the database file

TEST(CommandsDatabase, ReadingCommandsCreateNothingAndChangeNothing) {
  for (const bool short_file : {false, true}) {
    SCOPED_TRACE(short_file ? "a file of 50 bytes" : "no CLASS25");
    ScenarioDir dir;
    if (short_file) dir.WriteFile("CLASS25", std::string(50, 'x'));
    const auto before = dir.ReadFile("CLASS25");
    const Result report = Command(dir, {"report"});
    EXPECT_EQ(report.code, 0);
    EXPECT_EQ(report.out,
              "No classes.\n\n"
              "              Attempted  Earned  G.P.A. credits  Points  G.P.A.\n"
              "Total                 0       0               0    0.00    none\n");
    EXPECT_EQ(Command(dir, {"report", "--format", "json"}).out,
              "{\n  \"terms\": [],\n  \"total\": {\"attempted_credits\": 0, \"earned_credits\": 0, \"gpa_credits\": 0, "
              "\"quality_points\": 0.00, \"gpa\": null}\n}\n");
    EXPECT_EQ(Command(dir, {"export", "--format", "json"}).out, "{\n  \"classes\": []\n}\n");
    EXPECT_EQ(Command(dir, {"what-if", "--target", "3.7", "--credits", "3"}).out,
              "Now: 0 credits, no G.P.A.\nTo reach 3.70 over 3 more credits: 3.70 needed on average, lowest "
              "grade A-\n");
    EXPECT_EQ(dir.ReadFile("CLASS25"), before);
    EXPECT_EQ(Listing(dir).size(), short_file ? 1u : 0u);
  }
}

// A bad CLASS25 ends every command as it ends the screen program: the same message
// (on stderr, as the screen program leaves it there) and the same exit code.
TEST(CommandsDatabase, ABadFileEndsLikeTheScreenProgram) {
  // One record that promises a successor: a read past the end of the file.
  const classdb::RecordImage image = Class("F", "X", "1", "T", 3, "A", "N").Encode(true);
  const struct {
    const char* name;
    bool directory;
    int code;
  } kinds[] = {{"a chain cut short", false, 100}, {"a directory named CLASS25", true, 5}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ScenarioDir dir;
    if (kind.directory) {
      std::filesystem::create_directory(dir.File("CLASS25"));
    } else {
      dir.WriteFile("CLASS25", std::span<const std::uint8_t>(image.data(), image.size()));
    }
    dir.WriteFile("in.csv", "semester,section,course_number,teacher,credits,grade,course_name\nF,X,1,T,3,A,N\n");
    const auto before = dir.ReadFile("CLASS25");

    console::HeadlessBackend backend;
    std::string message;
    app::RunOptions options;
    options.final_message = &message;
    const int screen_code = app::RunPelvar(backend, dir.path().string(), options);
    ASSERT_EQ(screen_code, kind.code);

    const std::string in = dir.File("in.csv").string();
    const std::vector<std::vector<std::string_view>> commands = {
        {"report"}, {"export"}, {"what-if", "--target", "3", "--credits", "3"}, {"import", in}};
    for (const auto& args : commands) {
      SCOPED_TRACE(args[0]);
      const Result r = Command(dir, args);
      EXPECT_EQ(r.code, screen_code);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "pelvar: " + message + "\n");
      EXPECT_EQ(dir.ReadFile("CLASS25"), before);
      EXPECT_EQ(Listing(dir), (std::set<std::string>{"CLASS25", "in.csv"}));
    }
  }
}

// ---------------------------------------------------------------- the program

std::string Shell(const std::string& command, int& status) {
  return testsupport::ShellOutput(command + " 2>&1", status);
}

TEST(CommandsBinary, DirectoryOptionHelpAndNoTerminal) {
  const char* bin_dir = std::getenv("PELVAR_BIN_DIR");
  if (bin_dir == nullptr) GTEST_SKIP() << "PELVAR_BIN_DIR is not set";
  if (!testsupport::HasPosixShell()) GTEST_SKIP() << "runs the program through a POSIX shell";
  const std::string bin = (std::filesystem::path(bin_dir) / "app" / "pelvar").string();
  ASSERT_TRUE(std::filesystem::exists(bin)) << bin << " is not built";
  ScenarioDir dir, elsewhere;
  dir.WriteFile("CLASS25", FileOf(Fixture()));
  const std::string cd = "cd '" + elsewhere.path().string() + "' && TERM=xterm '" + bin + "' ";
  const std::string in_dir = "-C '" + dir.path().string() + "' ";

  const struct {
    const char* name;
    std::string args;
    int status;
    std::string out;  // a prefix of what the program writes
  } cases[] = {
      {"report in DIR", in_dir + "report --format csv </dev/null",
       0, "Not counted in the G.P.A.:\n  ENG 102, Fall 1989: P\n  CHE 110, Fall 1989: ?\nsemester,attempted_credits,"},
      {"-C twice, the second relative to the first",
       "-C / -C '" + dir.path().relative_path().string() + "' what-if --target 3.5 --credits 15", 0,
       "Now: 16 credits, G.P.A. 3.17\n"},
      {"the chart's path is relative to DIR", in_dir + "report --chart c.svg >/dev/null && ls '" +
       dir.path().string() + "'", 0, "CLASS25\nc.svg\n"},
      {"no such directory", "-C /no/such/dir report", 1,
       "pelvar: cannot change to '/no/such/dir': No such file or directory\n"},
      {"a typed escape sequence is shown, not obeyed", "-C \"$(printf '/no/\\033[2J')\" report", 1,
       "pelvar: cannot change to '/no/\\u001B[2J': No such file or directory\n"},
      {"... also in a usage error", "\"$(printf 'x\\033[2J')\"", 1, "pelvar: unknown command 'x\\u001B[2J' ("},
      {"-C without DIR", "-C", 1, "pelvar: option requires an argument -- 'C'\n"},
      {"help lists the commands", "--help", 0, "Usage: pelvar [-C DIR] [OPTION]\n  or:  pelvar [-C DIR] COMMAND"},
      {"and so does the help command", "help", 0, "Usage: pelvar [-C DIR] [OPTION]\n  or:  pelvar [-C DIR] COMMAND"},
      {"a command's help from the help command", "help import", 0, "Usage: pelvar [-C DIR] import FILE [--replace]\n"},
      {"a command's help", "import --help", 0, "Usage: pelvar [-C DIR] import FILE [--replace]\n"},
      {"the screen program still wants a terminal", in_dir + "</dev/null", 1,
       "pelvar: standard input and output must be a terminal\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int status = -1;
    const std::string out = Shell(cd + c.args, status);
    EXPECT_EQ(status, c.status) << out;
    EXPECT_EQ(out.substr(0, c.out.size()), c.out);
  }
  EXPECT_EQ(Listing(elsewhere).size(), 0u);
  int status = -1;
  EXPECT_NE(Shell(cd + "--help", status).find("  what-if --target GPA --credits N [--scale FILE]"), std::string::npos);
}

}  // namespace
