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
  // Strings are stored as they are given, so characters beyond ASCII must be passed as code page
  // 437 bytes. ListIndex and NextMarker keep their defaults; FileOf gets the marker right through
  // Encode.
  ClassRecord r;
  r.Semester = semester;
  r.SectionName = section;
  // The number is taken as text so that 101.01 becomes the stored value for that decimal, without
  // a detour through a double.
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
  // ENG and CHE carry 3 credits each but their grades P and ? do not count, so Fall 1989 lists 13
  // credits and reports 7. ART stands last in the file, so a report that started a new term at
  // each change of semester would show Fall 1989 twice.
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

std::vector<std::uint8_t> FileOf(const std::vector<ClassRecord>& records) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Encode is told whether a record follows. With all but the last record marked, a reader that
    // goes from marker to marker stops exactly at the end of the file.
    const classdb::RecordImage image = records[i].Encode(i + 1 < records.size());
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  return bytes;
}

std::vector<ClassRecord> RecordsIn(const ScenarioDir& dir) {
  const auto bytes = dir.ReadFile("CLASS25");
  std::vector<ClassRecord> records;
  // A missing file and a file without a whole record both give an empty list; a test that cares
  // about the difference has to look at the file itself.
  if (!bytes) return records;
  // The walk goes by record size and not by NextMarker, so records left behind the end of the
  // chain would be counted too. A partial record at the end is passed over.
  for (std::size_t at = 0; at + classdb::kRecordSize <= bytes->size(); at += classdb::kRecordSize) {
    records.push_back(ClassRecord::Decode(std::span<const std::uint8_t, classdb::kRecordSize>(
        bytes->data() + at, classdb::kRecordSize)));
  }
  return records;
}

std::set<std::string> Listing(const ScenarioDir& dir) {
  // A set makes the comparison independent of the order in which the directory is read. Tests use
  // it to show that no temporary or hold file stays behind.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
  return names;
}

struct Result {
  // The -1 is replaced by the command's own exit code, so it cannot be taken for a success.
  int code = -1;
  std::string out, err;
};

// Runs a command inside the test process, with string streams for its input and output. The
// arguments are views, so their strings must live until the call returns; a temporary written in
// the call itself lives just long enough, while a list with a name of its own needs named strings.
Result Command(const ScenarioDir& dir, std::vector<std::string_view> args, bool terminal = false,
           const std::string& input = "") {
  std::ostringstream out, err;
  std::istringstream in(input);
  cli::CommandOptions options;
  options.in = &in;
  options.out_is_terminal = terminal;
  Result r;
  // The directory is handed over as a path and the process does not change into it, so file
  // arguments in these tests are full paths.
  r.code = cli::RunCommand(args, dir.path().string(), out, err, options);
  r.out = out.str();
  r.err = err.str();
  return r;
}

class CommandsTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each starts with its own directory
  // and an unchanged copy of the seven classes.
  void SetUp() override { dir.WriteFile("CLASS25", FileOf(Fixture())); }
  ScenarioDir dir;
};

// ---------------------------------------------------------------- report

TEST_F(CommandsTest, ReportTextIsAnAlignedTableWithBarsOnATerminal) {
  // The table is compared as a whole because the column widths depend on the longest entry. The
  // line with the two accented letters shows that padding counts characters: each é takes two
  // bytes in UTF-8, so counting bytes would move its grade two places to the left.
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
            "  Term          7 credits   25.00 quality points  G.P.A. 3.57\n"
            "  Cumulative    7 credits   25.00 quality points  G.P.A. 3.57\n"
            "\n"
            "Spring 1990\n"
            "  Section  Course  Course name            Grade  Credits\n"
            "  MAT      201     Calculus II            C-           3\n"
            "  PHY      0.125   Physics                B+           4\n"
            "  HIS      -3.7    Histoire générale      A-           2\n"
            "  Term          9 credits   25.70 quality points  G.P.A. 2.86\n"
            "  Cumulative   16 credits   50.70 quality points  G.P.A. 3.17\n"
            "\n"
            "Total          16 credits   50.70 quality points  G.P.A. 3.17\n");

  // 3.57 of 4.00 over 20 cells: 17 and 7/8; 2.86: 14 and 2/8.
  const Result t = Command(dir, {"report"}, true);
  // A cell is divided into eighths. 3.57 / 4.00 x 20 is 17.85 cells, and 0.85 of a cell is 6.8
  // eighths, rounded to 7; 2.86 gives 14.3 cells, and 0.3 is 2.4 eighths, rounded to 2. The
  // newline in the searched text makes sure that nothing follows the bar.
  std::string bar1, bar2;
  for (int i = 0; i < 17; ++i) bar1 += "█";
  for (int i = 0; i < 14; ++i) bar2 += "█";
  EXPECT_NE(t.out.find("G.P.A. 3.57  " + bar1 + "▉\n"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("G.P.A. 2.86  " + bar2 + "▎\n"), std::string::npos) << t.out;
  EXPECT_EQ(t.out.find("G.P.A. 3.17  █"), std::string::npos);  // cumulative lines have none
}

TEST_F(CommandsTest, ReportCsvJsonAndMarkdownParsedBack) {
  // Reading the output back checks that a CSV or JSON reader gets the values, whatever quoting was
  // used. The format is given once as a separate argument and once behind an equals sign, so both
  // spellings are covered.
  const Result csv = Command(dir, {"report", "--format", "csv"});
  ASSERT_EQ(csv.code, 0) << csv.err;
  const formats::CsvParse rows = formats::ParseCsv(csv.out);
  ASSERT_EQ(rows.error, "");
  const std::vector<std::vector<std::string>> want = {
      {"semester", "credits", "quality_points", "term_gpa", "cumulative_credits", "cumulative_gpa"},
      {"Fall 1989", "7", "25.00", "3.57", "7", "3.57"},
      {"Spring 1990", "9", "25.70", "2.86", "16", "3.17"},
  };
  // The count is asserted first because the loop below indexes the parsed rows by the expected
  // ones.
  ASSERT_EQ(rows.records.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(rows.records[i].fields, want[i]);
  EXPECT_NE(csv.out.find("\r\n"), std::string::npos);  // RFC 4180 line ends

  const Result json = Command(dir, {"report", "--format=json"});
  ASSERT_EQ(json.code, 0) << json.err;
  const formats::JsonParse parsed = formats::ParseJson(json.out);
  ASSERT_TRUE(parsed.value) << parsed.error << " at line " << parsed.error_line;
  // Looks a member up by key and returns a reference. On a miss it records a failure and returns a
  // static empty value, since the reference must stay valid after the lambda ends and ADD_FAILURE
  // does not stop the test.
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
  const formats::JsonValue& spring = terms.items[1];
  EXPECT_EQ(member(spring, "semester").text, "Spring 1990");
  EXPECT_EQ(member(spring, "credits").text, "9");
  // Numbers are compared by the text in the file, so the trailing zero of 25.70 is checked as
  // well; as a double it would equal 25.7.
  EXPECT_EQ(member(spring, "quality_points").text, "25.70");
  EXPECT_EQ(member(spring, "term_gpa").text, "2.86");
  EXPECT_EQ(member(spring, "cumulative_credits").text, "16");
  EXPECT_EQ(member(spring, "cumulative_gpa").text, "3.17");
  const formats::JsonValue& classes = member(spring, "classes");
  ASSERT_EQ(classes.items.size(), 3u);
  // Classes keep their file order within a term, so HIS is the third of Spring 1990 and ENG,
  // further down, the second of Fall 1989.
  EXPECT_EQ(member(classes.items[2], "course_number").text, "-3.7");
  EXPECT_EQ(member(classes.items[2], "course_name").text, "Histoire générale");
  EXPECT_EQ(member(classes.items[2], "grade").text, "A-");
  EXPECT_EQ(member(member(terms.items[0], "classes").items[1], "course_name").text, "English \"Composition\"");
  const formats::JsonValue& total = member(*parsed.value, "total");
  EXPECT_EQ(member(total, "credits").text, "16");
  EXPECT_EQ(member(total, "gpa").text, "3.17");

  const Result md = Command(dir, {"report", "--format", "markdown"});
  ASSERT_EQ(md.code, 0) << md.err;
  EXPECT_NE(md.out.find("## Spring 1990\n"), std::string::npos);
  // The angle brackets get a backslash because Markdown could otherwise take <Design> for an HTML
  // tag. The ampersand stays as it is.
  EXPECT_NE(md.out.find("| ART | 99 | Art & \\<Design\\> | B | 3 |\n"), std::string::npos) << md.out;
  EXPECT_NE(md.out.find("| Spring 1990 | 9 | 25.70 | 2.86 | 16 | 3.17 |\n"), std::string::npos) << md.out;
  // The total row leaves the term G.P.A. column empty, since the figure for all terms is the
  // cumulative one.
  EXPECT_NE(md.out.find("| **Total** | 16 | 50.70 | | 16 | 3.17 |\n"), std::string::npos) << md.out;
}

TEST(Report, ATermWithoutACountedGradeHasNoGpa) {
  ScenarioDir dir;
  // The P adds neither credits nor points, so the first term would divide 0 by 0. The D counts
  // 1.00 over 3 credits, giving 3.00 points, and the cumulative figure starts with it because
  // nothing before it counted.
  dir.WriteFile("CLASS25", FileOf({Class("Fall 1989", "ART", "5", "X", 3, "P", "Drawing"),
                                   Class("Spring 1990", "MAT", "1", "Y", 3, "D", "Sums")}));
  const Result csv = Command(dir, {"report", "--format", "csv"});
  const formats::CsvParse rows = formats::ParseCsv(csv.out);
  ASSERT_EQ(rows.records.size(), 3u);
  // The missing G.P.A. is an empty field here, null in JSON and words in the text report. A 0.00
  // would look like a term of failed classes.
  EXPECT_EQ(rows.records[1].fields, (std::vector<std::string>{"Fall 1989", "0", "0.00", "", "0", ""}));
  EXPECT_EQ(rows.records[2].fields, (std::vector<std::string>{"Spring 1990", "3", "3.00", "1.00", "3", "1.00"}));
  const Result json = Command(dir, {"report", "--format", "json"});
  EXPECT_NE(json.out.find("\"term_gpa\": null"), std::string::npos);
  EXPECT_NE(Command(dir, {"report"}).out.find("  Term          0 credits    0.00 quality points  no G.P.A.\n"),
            std::string::npos);
}

// A small well-formedness check of XML: nested elements, quoted attributes, entities.
// Gives the text inside every element, in document order.
bool WellFormedXml(const std::string& xml, std::vector<std::string>& texts, std::string& why) {
  // The names of the elements still open, innermost last. A closing tag must match the last one,
  // and the stack must be empty at the end. Texts are handed out as they stand in the file, so
  // entities in them are not decoded.
  std::vector<std::string> open;
  std::size_t i = 0;
  // Accepts the five entities that XML predefines, compared at the position of the ampersand. A
  // numeric reference such as &#10; is answered as a bad entity.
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
      // Behind the last tag there is no further '<' and end is npos. The length npos - i is then
      // still more than what is left, so substr takes the rest.
      const std::string text = xml.substr(i, end - i);
      for (std::size_t k = 0; k < text.size(); ++k) {
        // The comma operator stores the reason in why and then returns false. The same form is
        // used for the other refusals below.
        if (text[k] == '&' && !entity_ok(text, k)) return why = "bad entity in text", false;
        if (text[k] == '>') return why = "a bare > in text", false;
      }
      // The line breaks and indentation between elements are no text, so a run of spaces and
      // newlines is not collected.
      if (text.find_first_not_of(" \n") != std::string::npos) texts.push_back(text);
      if (end == std::string::npos) break;
      i = end;
      continue;
    }
    // A tag runs to the first '>'. One inside an attribute value cuts the tag short, and the value
    // is then reported as not closed.
    const std::size_t close = xml.find('>', i);
    if (close == std::string::npos) return why = "tag not closed", false;
    std::string tag = xml.substr(i + 1, close - i - 1);
    i = close + 1;
    if (tag.starts_with("/")) {
      // The empty check has to come first, because back() on an empty vector is undefined.
      if (open.empty() || open.back() != tag.substr(1)) return why = "mismatched </" + tag + ">", false;
      open.pop_back();
      continue;
    }
    // An element such as <line/> has no closing tag to wait for. Its slash is taken off before the
    // name and the attributes are read, and it is not pushed on the stack.
    const bool empty = tag.ends_with("/");
    if (empty) tag.pop_back();
    // Without a space the tag is all name: name_end is npos, substr takes the whole tag, and the
    // attribute loop does not start.
    const std::size_t name_end = tag.find(' ');
    const std::string name = tag.substr(0, name_end);
    // Attributes: name="value" pairs, values without < or a bare &.
    std::size_t a = name_end;
    while (a != std::string::npos && a < tag.size()) {
      a = tag.find_first_not_of(' ', a);
      if (a == std::string::npos) break;
      const std::size_t eq = tag.find("=\"", a);
      if (eq == std::string::npos) return why = "attribute without a quoted value in <" + name + ">", false;
      // The search starts two characters after eq, past the equals sign and the opening quote, so
      // it finds the closing one.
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
  // The chart comes in addition to the report, so one run has to give CSV on standard output and
  // the SVG in the file.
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
  // Each string must be the complete text of some element: the semester names, the scale from 0.00
  // to 4.00, and two descriptions that carry the figures of the fixture.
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
  // The checker appends to the list, so without this the texts of the first chart would still be
  // in it.
  texts.clear();
  EXPECT_TRUE(WellFormedXml(std::string(odd_bytes->begin(), odd_bytes->end()), texts, why)) << why;
  // The checker does not decode entities, so the semester R&D <1> is looked for in its escaped
  // form.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "R&amp;D &lt;1&gt;"), texts.end());

  // The chart goes through a symbolic link, as CLASS25 does; a FIFO or a directory by
  // that name is refused and left as it is.
  odd.WriteFile("kept.svg", "old");
  // Where no symbolic link can be made this part is left out. A rename onto the link's own name
  // would replace the link by a file and leave kept.svg old, so both sides are checked.
  if (testsupport::MakeSymlink(odd.File("kept.svg"), odd.File("link.svg"))) {
    ASSERT_EQ(Command(odd, {"report", "--chart", odd.File("link.svg").string()}).code, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(odd.File("link.svg")));
    EXPECT_NE(odd.ReadFile("kept.svg"), std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'o', 'l', 'd'}));
  }
  // Opening a FIFO for writing can wait for a reader without end, so its kind has to be found out
  // before that. The empty output shows that the refusal comes before the report is printed.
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
  // Missing directories on the way to the chart are not created.
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.out, "");
  // rfind gives the last place where the text occurs. If that is 0, the message starts with it and
  // does not repeat it.
  EXPECT_EQ(bad.err.rfind("pelvar: report: cannot write "), 0u) << bad.err;
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1);
}

// A chart whose writing fails at any step leaves the chart before it and no stray file.
TEST_F(CommandsTest, FailedChartKeepsThePreviousOne) {
  using Call = dos::FaultyFileOps::Call;
  // One row for each step of replacing a file: create the new file, write it, flush it, and rename
  // it over the old one. The errno value is what the failing call reports.
  const struct {
    const char* name;
    Call call;
    int err;
  } cases[] = {{"create", Call::Open, EACCES}, {"write", Call::Write, ENOSPC},
               {"flush", Call::Sync, EIO},     {"rename", Call::Rename, EXDEV}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew in each round, so a chart damaged by one failure cannot become the starting
    // point of the next.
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
    // Shows that the command really got as far as the call that was to fail. Otherwise an error
    // from an earlier step could pass for the one meant here.
    EXPECT_GE(faulty.Calls(c.call), nth);
    EXPECT_EQ(err.str().rfind("pelvar: report: cannot write " + chart + ": "), 0u) << err.str();
    EXPECT_EQ(dir.ReadFile("gpa.svg"), before);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"CLASS25", "gpa.svg"}));
  }
}

// A chart never takes the place of the database: not by its name in any letter case,
// not through a link to it, and not where CLASS25 is still to be made.
TEST_F(CommandsTest, ChartNeverReplacesTheDatabase) {
  // Kept because the expected directory listing at the end depends on whether the link could be
  // made.
  const bool linked = testsupport::MakeSymlink(dir.File("CLASS25"), dir.File("link.svg"));
  ScenarioDir empty;
  const auto before = dir.ReadFile("CLASS25");
  std::vector<std::string> charts{dir.File("CLASS25").string(), dir.File("class25").string(),
                                  empty.File("Class25").string()};
  if (linked) charts.push_back(dir.File("link.svg").string());
  for (const std::string& chart : charts) {
    SCOPED_TRACE(chart);
    // The command has to run on the directory that the chart path points into, so the start of the
    // path decides. For the empty one the refusal must go by the name alone, since there is no
    // file to compare with.
    const ScenarioDir& where = chart.rfind(empty.path().string(), 0) == 0 ? empty : dir;
    const Result r = Command(where, {"report", "--chart", chart});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pelvar: report: --chart " + chart + " would replace the class database\n");
  }
  EXPECT_EQ(dir.ReadFile("CLASS25"), before);
  const std::set<std::string> left = linked ? std::set<std::string>{"CLASS25", "link.svg"} : std::set<std::string>{"CLASS25"};
  EXPECT_EQ(Listing(dir), left);
  // Neither a chart nor a new database may appear where there was none.
  EXPECT_TRUE(Listing(empty).empty());
}

// Nor does it take the place of CLASS2, the previous version's file that datalift
// converts: it is treated as CLASS25 is.
TEST_F(CommandsTest, ChartNeverReplacesThePreviousVersionsFile) {
  // The content is no class data. The refusal must not depend on what the file holds, and the
  // comparison below checks that these bytes stay.
  dir.WriteFile("CLASS2", "old classes");
  ScenarioDir empty;
  for (const std::string& chart :
       {dir.File("CLASS2").string(), dir.File("class2").string(), empty.File("Class2").string()}) {
    SCOPED_TRACE(chart);
    // As in the test before, the path tells which directory is meant; the third name lies where no
    // CLASS2 exists.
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
  // A chart is replaced by a new file, which would get the default mode. 0600 is a mode that would
  // be noticed if lost, because the chart would become readable to others.
  ASSERT_EQ(::chmod(dir.File("private.svg").string().c_str(), 0600), 0);
  ASSERT_EQ(Command(dir, {"report", "--chart", dir.File("private.svg").string()}).code, 0);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("private.svg").string().c_str(), &st), 0);
  // The mask removes the file type bits from st_mode and leaves the permission bits with setuid,
  // setgid and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  std::filesystem::create_directory(dir.File("folder"));
  std::filesystem::create_symlink(dir.File("folder"), dir.File("to-folder.svg"));
  std::filesystem::create_symlink("/dev/null", dir.File("to-null.svg"));
  // The directory unmounted does not exist, so the link leads nowhere and no file can be made at
  // its end. The error has to give that cause and not complain about the link.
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
    // The refusal must leave the link itself in place, not put a file there.
    EXPECT_TRUE(std::filesystem::is_symlink(chart));
  }

  // 251 letters and the 4 characters of .svg make 255, the usual limit for a file name. A
  // temporary name made by adding something to the chart's name would be too long here.
  const std::string longest = std::string(251, 'g') + ".svg";
  ASSERT_EQ(Command(dir, {"report", "--chart", dir.File(longest).string()}).code, 0);
  EXPECT_TRUE(dir.Exists(longest));
}

// ---------------------------------------------------------------- export and import

TEST_F(CommandsTest, ExportIsRfc4180CsvInUtf8) {
  // The comma in Jones, Ann makes quotes necessary, and quotes inside a field are doubled. An
  // ampersand or angle bracket needs none. The code page 437 bytes for ü and é come out as UTF-8.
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
  // The seven classes of the fixture and the two added here make the nine that import reports.
  // This one has an exponent and the highest credits value import takes.
  records.push_back(Class("\xC9\xCD\xBB", "\x01", "1E30", "T", 9, "F", "x\x7F\xFF"));
  ClassRecord rounded = Class("Fall 1991", "X", "1", "", 0, "", "");
  // Made from a double, this value need not be the one that the text 3.7 gives. Export has to
  // write enough digits for import to find the same six bytes again. The record also has 0 credits
  // and empty strings.
  rounded.CourseNumber = Real48::Of(3.7);  // between two decimals
  records.push_back(rounded);
  dir.WriteFile("CLASS25", FileOf(records));

  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    const Result exported = Command(dir, {"export", "--format", format});
    ASSERT_EQ(exported.code, 0) << exported.err;
    ScenarioDir other;
    // The file name has no extension and no format is given to import, so it must recognize CSV
    // and JSON by the content.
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
      // Compared as bytes, so two numbers that merely print alike would not pass.
      EXPECT_EQ(back[i].CourseNumber.GetBytes(), records[i].CourseNumber.GetBytes());
      EXPECT_EQ(back[i].TeacherName, records[i].TeacherName);
      EXPECT_EQ(back[i].Credits, records[i].Credits);
      EXPECT_EQ(back[i].Grade, records[i].Grade);
      EXPECT_EQ(back[i].CourseName, records[i].CourseName);
      // Import numbers the classes from 1 in the order of the file; export does not carry the
      // index.
      EXPECT_EQ(back[i].ListIndex, i + 1);
    }
    // A second export must repeat the first text exactly, so going back and forth does not let
    // values drift.
    EXPECT_EQ(Command(other, {"export", "--format", format}).out, exported.out);
  }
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
  // Without --replace the new class goes behind the existing ones, which stay as they are.
  ASSERT_EQ(now.size(), Fixture().size() + 1);
  EXPECT_EQ(now.back().CourseName.str(), "Biology, with lab");
  EXPECT_EQ(now.back().Grade.str(), "B+");  // kept in upper case, as the screens keep it
  EXPECT_EQ(now.back().Credits, 4);
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"CLASS25", "in.csv"}));

  // A single dash stands for standard input, and the option may come after it. The terminal
  // argument is given here just to reach the input text.
  r = Command(dir, {"import", "-", "--replace"}, false,
          "{\"classes\": [{\"semester\": \"S\", \"section\": \"A\", \"course_number\": 1.5, \"teacher\": \"\","
          " \"credits\": 0, \"grade\": \"A\", \"course_name\": \"\\u00e9\\u2591\"}]}");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "1 class added, replacing the classes before\n");
  now = RecordsIn(dir);
  ASSERT_EQ(now.size(), 1u);
  // In code page 437, U+00E9 is 0x82 and U+2591 is 0xB0, so the JSON escapes end up as one byte
  // each.
  EXPECT_EQ(now[0].CourseName.str(), "\x82\xB0");

  // Standard input that never ends is read only up to the size limit.
  {
    struct Endless : std::streambuf {
      // Each time the buffer runs out it is set back to the full block, so the stream delivers
      // 4096 more characters and does not report an end. Without a size limit the import would not
      // return.
      int_type underflow() override {
        setg(block, block, block + sizeof block);
        return 'x';
      }
      char block[4096] = {};
    } endless;
    // The block has to hold the letters before the first read, because underflow must return the
    // character that the get pointer then points at.
    std::fill(std::begin(endless.block), std::end(endless.block), 'x');
    std::istream in(&endless);
    std::ostringstream out, err;
    cli::CommandOptions options;
    options.in = &in;
    const std::vector<std::string_view> args{"import", "-"};
    EXPECT_EQ(cli::RunCommand(args, dir.path().string(), out, err, options), 1);
    EXPECT_EQ(err.str(), "pelvar: import: - is too large for a class list\n");
  }

  // Replacing with nothing leaves the empty database; a missing CLASS25 is created.
  dir.WriteFile("empty.csv", "semester,section,course_number,teacher,credits,grade,course_name\r\n");
  // A file with a header and no rows is valid, and with --replace it means that all classes go.
  // Export must then write the header alone.
  ASSERT_EQ(Command(dir, {"import", dir.File("empty.csv").string(), "--replace"}).code, 0);
  EXPECT_EQ(Command(dir, {"export"}).out, "semester,section,course_number,teacher,credits,grade,course_name\r\n");
  ScenarioDir fresh;
  // The first line of csv up to and including its newline is the header, so this file has one
  // valid row.
  fresh.WriteFile("in.csv", csv.substr(0, csv.find('\n') + 1) + "F,X,1,T,3,A,N\n");
  ASSERT_EQ(Command(fresh, {"import", fresh.File("in.csv").string()}).code, 0);
  EXPECT_EQ(RecordsIn(fresh).size(), 1u);
}

TEST_F(CommandsTest, ABadRowLeavesCLASS25ByteIdentical) {
  const std::string header = "semester,section,course_number,teacher,credits,grade,course_name\n";
  const std::string good = "Fall 1991,BIO,150,Darwin,4,B,Biology\n";
  // Seven rows are two more than import shows one by one, which the checks at the end rely on.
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
      {"JSON with a trailing comma", "{\"classes\": [\n  {},\n]}\n", "3: not a JSON value"},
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
  // Read once before the loop, so a change made by any one case also shows in those after it.
  const auto before = dir.ReadFile("CLASS25");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteFile("in", c.file);
    const Result r = Command(dir, {"import", dir.File("in").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    const std::string prefix = dir.File("in").string() + ":";
    ASSERT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    // The message starts with the file's path and a colon. What stands between that and the first
    // newline is compared, so further error lines do not matter here.
    EXPECT_EQ(r.err.substr(prefix.size(), r.err.find('\n') - prefix.size()), c.first_error);
    // The newline in front makes sure that the closing statement starts a line of its own behind
    // the errors.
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
  // Five errors, the line that counts the remaining rows, and the closing statement make seven
  // lines.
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
    // The hold lasts as long as this object, and the block limits it to the first attempt. It is
    // taken in the same process, so a lock that did not conflict with its own process would not be
    // noticed by import.
    const auto held = classdb::HoldDatabase(dir.path().string(), "pelvar", quiet);
    ASSERT_TRUE(held && held->Held()) << quiet.str();
    const Result r = Command(dir, {"import", dir.File("in.csv").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    // Just the start is compared, because the rest names the holder.
    EXPECT_EQ(r.err.rfind("pelvar: CLASS25 is in use by "), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_EQ(dir.ReadFile("CLASS25"), before);
    // Reading needs no hold.
    EXPECT_EQ(Command(dir, {"report", "--format", "csv"}).code, 0);
  }
  // The hold ended with the block, and the same import goes through now. That shows the hold was
  // the reason for the refusal and that the refused attempt left nothing in the way.
  const Result r = Command(dir, {"import", dir.File("in.csv").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(RecordsIn(dir).size(), Fixture().size() + 1);
}

// ---------------------------------------------------------------- what-if

TEST_F(CommandsTest, WhatIfFiguresAndRefusals) {
  // The average needed is (target x all credits - points so far) / new credits, from 16 credits
  // and 50.70 points. The grade is the lowest that reaches it: 3.51 lies above the 3.3 of a B+, so
  // it takes an A-. For target 2 and 4 credits, (2 x 20 - 50.7) / 4 is negative and is shown as
  // 0.00, which an F satisfies. Above 4.00 no grade is enough.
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
    // The first line describes the present state, so it is the same whatever target is asked for.
    EXPECT_EQ(r.out, std::string("Now: 16 credits, G.P.A. 3.17\n") + c.line);
  }

  // The limits are tested from just outside: 4.01 is refused while 4 is accepted above, and 0
  // credits would mean a division by zero. The option with an escape character must be shown in
  // escaped form, or the message itself would control the terminal.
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
       "pelvar: report: unknown format 'xml' (text, csv, json or markdown)\n"},
      {"export format", {"export", "--format", "markdown"}, "pelvar: export: unknown format 'markdown' (csv or json)\n"},
      {"import without a file", {"import"}, "pelvar: import: a FILE to import is needed\n"},
      {"import of nothing", {"import", "no-such-file.csv"},
       "pelvar: import: cannot read no-such-file.csv: No such file or directory\n"},
  };
  const auto before = dir.ReadFile("CLASS25");
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    const Result r = Command(dir, c.args);
    // A refusal gives one message on standard error and nothing on standard output, so a script
    // that reads the output does not take it for a result.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(dir.ReadFile("CLASS25"), before);

  const Result help = Command(dir, {"what-if", "--help"});
  EXPECT_EQ(help.code, 0);
  // With 0 as the second argument rfind tries that one position, which makes it a test for how the
  // text starts. Help is asked for, so it goes to standard output with code 0.
  EXPECT_EQ(help.out.rfind("Usage: pelvar [-C DIR] what-if --target GPA --credits N\n", 0), 0u);
}

// ---------------------------------------------------------------- the database file

TEST(CommandsDatabase, ReadingCommandsCreateNothingAndChangeNothing) {
  for (const bool short_file : {false, true}) {
    SCOPED_TRACE(short_file ? "a file of 50 bytes" : "no CLASS25");
    ScenarioDir dir;
    // 50 bytes are less than one record, so the file counts as having no classes. It must still
    // keep its content: these commands may not tidy it up.
    if (short_file) dir.WriteFile("CLASS25", std::string(50, 'x'));
    const auto before = dir.ReadFile("CLASS25");
    const Result report = Command(dir, {"report"});
    EXPECT_EQ(report.code, 0);
    EXPECT_EQ(report.out, "No classes.\n\nTotal           0 credits    0.00 quality points  no G.P.A.\n");
    EXPECT_EQ(Command(dir, {"report", "--format", "json"}).out,
              "{\n  \"terms\": [],\n  \"total\": {\"credits\": 0, \"quality_points\": 0.00, \"gpa\": null}\n}\n");
    EXPECT_EQ(Command(dir, {"export", "--format", "json"}).out, "{\n  \"classes\": []\n}\n");
    // With no credits so far, the average needed is the target itself, 3.7 x 3 / 3 = 3.70. An A-
    // is worth exactly that, so reaching the target counts as enough.
    EXPECT_EQ(Command(dir, {"what-if", "--target", "3.7", "--credits", "3"}).out,
              "Now: 0 credits, no G.P.A.\nTo reach 3.70 over 3 more credits: 3.70 needed on average, lowest "
              "grade A-\n");
    EXPECT_EQ(dir.ReadFile("CLASS25"), before);
    // The file that was there is still the single one, and where there was none none was made.
    EXPECT_EQ(Listing(dir).size(), short_file ? 1u : 0u);
  }
}

// A bad CLASS25 ends every command as it ends the screen program: the same message
// (on stderr, as the screen program leaves it there) and the same exit code.
TEST(CommandsDatabase, ABadFileEndsLikeTheScreenProgram) {
  // One record that promises a successor: a read past the end of the file.
  const classdb::RecordImage image = Class("F", "X", "1", "T", 3, "A", "N").Encode(true);
  // The code is the exit status that the screen program and the commands must share for that kind
  // of damage.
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

    // The screen program runs first, without a real terminal, and its final message becomes the
    // expected text below. The two therefore cannot drift apart when the wording changes.
    console::HeadlessBackend backend;
    std::string message;
    app::RunOptions options;
    options.final_message = &message;
    const int screen_code = app::RunPelvar(backend, dir.path().string(), options);
    // Asserted because the commands are compared with screen_code. If it were wrong here, they
    // could agree with a wrong value.
    ASSERT_EQ(screen_code, kind.code);

    // The string needs a name because commands keeps views of it through the whole loop.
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
      // Import is among the commands, and it may leave neither a hold nor a temporary file when it
      // fails on the existing database.
      EXPECT_EQ(Listing(dir), (std::set<std::string>{"CLASS25", "in.csv"}));
    }
  }
}

// ---------------------------------------------------------------- the program

std::string Shell(const std::string& command, int& status) {
  std::string out;
  // The redirection is put at the very end, so it belongs to the last command of the line. With a
  // chain of commands, the error output of the earlier ones is not collected.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  // The status is not touched on this path. The callers start it at -1, so a pipe that cannot be
  // opened does not look like a successful run.
  if (pipe == nullptr) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  // pclose waits for the shell and returns a wait status, from which the exit code has to be
  // taken. It comes after the read loop has reached the end, so the program is not stopped by a
  // full pipe.
  status = testsupport::ExitStatus(pclose(pipe));
  return out;
}

TEST(CommandsBinary, DirectoryOptionHelpAndNoTerminal) {
  // The program itself is needed here, so the test is skipped unless the environment tells where
  // the build is. If it does and the program is missing, that is a failure and no skip.
  const char* bin_dir = std::getenv("PELVAR_BIN_DIR");
  if (bin_dir == nullptr) GTEST_SKIP() << "PELVAR_BIN_DIR is not set";
  if (!testsupport::HasPosixShell()) GTEST_SKIP() << "runs the program through a POSIX shell";
  const std::string bin = (std::filesystem::path(bin_dir) / "app" / "pelvar").string();
  ASSERT_TRUE(std::filesystem::exists(bin)) << bin << " is not built";
  ScenarioDir dir, elsewhere;
  dir.WriteFile("CLASS25", FileOf(Fixture()));
  // The program starts in a directory other than the database's, so a path resolved against the
  // wrong one leaves a trace there. Quotes protect the paths from the shell, and TERM is set for
  // this one command.
  const std::string cd = "cd '" + elsewhere.path().string() + "' && TERM=xterm '" + bin + "' ";
  const std::string in_dir = "-C '" + dir.path().string() + "' ";

  // The arguments are a piece of a shell line, so they can hold redirections and a second command.
  // Where ls follows the program, it runs just if the report succeeded, and its list is the output
  // that is compared.
  const struct {
    const char* name;
    std::string args;
    int status;
    std::string out;  // a prefix of what the program writes
  } cases[] = {
      {"report in DIR", in_dir + "report --format csv </dev/null",
       0, "semester,credits,quality_points,term_gpa,cumulative_credits,cumulative_gpa\r\nFall 1989,7,"},
      {"-C twice, the second relative to the first",
       "-C / -C '" + dir.path().relative_path().string() + "' what-if --target 3.5 --credits 15", 0,
       "Now: 16 credits, G.P.A. 3.17\n"},
      {"the chart's path is relative to DIR", in_dir + "report --chart c.svg >/dev/null && ls '" +
       dir.path().string() + "'", 0, "CLASS25\nc.svg\n"},
      {"no such directory", "-C /no/such/dir report", 1,
       "pelvar: cannot change to '/no/such/dir': No such file or directory\n"},
      {"-C without DIR", "-C", 1, "pelvar: option requires an argument -- 'C'\n"},
      {"help lists the commands", "--help", 0, "Usage: pelvar [-C DIR] [OPTION]\n  or:  pelvar [-C DIR] COMMAND"},
      {"a command's help", "import --help", 0, "Usage: pelvar [-C DIR] import FILE [--replace]\n"},
      {"the screen program still wants a terminal", in_dir + "</dev/null", 1,
       "pelvar: standard input and output must be a terminal\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int status = -1;
    const std::string out = Shell(cd + c.args, status);
    EXPECT_EQ(status, c.status) << out;
    // The output is cut to the length of the expected text before the comparison, so longer
    // output, such as the rest of the help, is accepted.
    EXPECT_EQ(out.substr(0, c.out.size()), c.out);
  }
  // Neither a database nor the chart with the relative name may have been made in the directory
  // where the program was started.
  EXPECT_EQ(Listing(elsewhere).size(), 0u);
  int status = -1;
  // The table checks the start of the help; this looks for one command's line further down in it.
  EXPECT_NE(Shell(cd + "--help", status).find("  what-if --target GPA --credits N\n"), std::string::npos);
}

}  // namespace
