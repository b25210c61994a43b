// The HTML transcript in a real browser: Chromium prints it to PDF on A4 and Letter;
// the pages become images (their count) and text (every class, each term whole on
// one page where it fits, the table headings on every page of a long term).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "classdb/classdb.h"
#include "cli/cli.h"
#include "support/support.h"

namespace {

using testsupport::ScenarioDir;

using testsupport::ShellOutput;

bool Installed(const char* program) {
  int status = -1;
  ShellOutput(std::string("command -v ") + program + " >/dev/null 2>&1", status);
  return status == 0;
}

std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// "Term 3" and the class "Subject3x7": one word each, easy to find in the PDF's text.
std::vector<classdb::ClassRecord> Terms(int terms, int classes_each) {
  std::vector<classdb::ClassRecord> records;
  for (int t = 1; t <= terms; ++t) {
    for (int k = 1; k <= classes_each; ++k) {
      classdb::ClassRecord r;
      r.Semester = "Term " + std::to_string(t);
      r.SectionName = "SEC";
      r.CourseNumber = classdb::Real48::Of(t * 100 + k);
      r.TeacherName = "Teacher";
      r.Credits = 3;
      r.Grade = k % 3 == 0 ? "B" : "A";
      r.CourseName = "Subject" + std::to_string(t) + "x" + std::to_string(k);
      records.push_back(r);
    }
  }
  return records;
}

class TranscriptPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"chromium", "pdftoppm", "pdftotext"}) {
      if (!Installed(program)) {
        GTEST_SKIP() << program << " is not installed (scripts/deps test installs chromium and poppler-utils)";
      }
    }
  }

  // The transcript of the records, printed on a paper size: the text of each page.
  std::vector<std::string> Print(const std::vector<classdb::ClassRecord>& records, const std::string& paper) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const classdb::RecordImage image = records[i].Encode(i + 1 < records.size());
      bytes.insert(bytes.end(), image.begin(), image.end());
    }
    dir_.WriteFile("CLASS25", bytes);
    std::ostringstream out, err;
    const std::vector<std::string_view> args{"report", "--format", "html"};
    EXPECT_EQ(cli::RunCommand(args, dir_.path().string(), out, err), 0) << err.str();
    // The paper as a printer's settings would choose it.
    std::string html = out.str();
    html.insert(html.find("</head>"), "<style>@page { size: " + paper + "; }</style>\n");
    const std::string name = "t-" + paper;
    dir_.WriteFile(name + ".html", html);
    const std::filesystem::path profile = dir_.File(name + "-profile");
    std::filesystem::create_directory(profile);
    int status = -1;
    const std::string log = ShellOutput(
        "timeout 120 chromium --headless --disable-gpu --no-first-run --disable-background-networking "
        "--disable-component-update --disable-sync --no-pdf-header-footer --user-data-dir=" +
            Quoted(profile) + (::geteuid() == 0 ? " --no-sandbox" : "") + " --print-to-pdf=" +
            Quoted(dir_.File(name + ".pdf")) + " " + Quoted("file://" + dir_.File(name + ".html").string()) +
            " 2>&1",
        status);
    EXPECT_EQ(status, 0) << log;
    // One image a page.
    ShellOutput("pdftoppm -r 12 -png " + Quoted(dir_.File(name + ".pdf")) + " " + Quoted(dir_.File(name + "-page")), status);
    EXPECT_EQ(status, 0);
    std::size_t pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().filename().string().starts_with(name + "-page")) ++pages;
    }
    std::vector<std::string> text;
    for (std::size_t page = 1; page <= pages; ++page) {
      const std::string n = std::to_string(page);
      text.push_back(ShellOutput("pdftotext -f " + n + " -l " + n + " " + Quoted(dir_.File(name + ".pdf")) + " -", status));
    }
    return text;
  }

  ScenarioDir dir_;
};

TEST_F(TranscriptPrint, ShortTranscriptFitsOnePageForItsTerms) {
  for (const std::string paper : {"A4", "letter"}) {
    SCOPED_TRACE(paper);
    const std::vector<std::string> pages = Print(Terms(2, 5), paper);
    // The terms and the summary on the first page; the chart and nothing else may follow.
    ASSERT_GE(pages.size(), 1u);
    EXPECT_LE(pages.size(), 2u);
    for (int k = 1; k <= 5; ++k) {
      for (int t = 1; t <= 2; ++t) {
        const std::string subject = "Subject" + std::to_string(t) + "x" + std::to_string(k);
        EXPECT_NE(pages[0].find(subject), std::string::npos) << subject;
      }
    }
    EXPECT_NE(pages[0].find("Summary"), std::string::npos);
  }
}

TEST_F(TranscriptPrint, TermsStayWholeAndLongTermsRepeatTheirHeadings) {
  // Thirty terms of eight classes, then one term of ninety: many pages.
  std::vector<classdb::ClassRecord> records = Terms(30, 8);
  for (classdb::ClassRecord& r : Terms(31, 90)) {
    if (r.Semester.str() == "Term 31") records.push_back(r);
  }
  for (const std::string paper : {"A4", "letter"}) {
    SCOPED_TRACE(paper);
    const std::vector<std::string> pages = Print(records, paper);
    ASSERT_GT(pages.size(), 4u);
    std::string all;
    for (const std::string& page : pages) all += page;
    for (const classdb::ClassRecord& r : records) {
      EXPECT_NE(all.find(r.CourseName.str()), std::string::npos) << r.CourseName.str();
    }
    // Each short term on one page: the page of its heading holds all its classes.
    for (int t = 1; t <= 30; ++t) {
      const std::string heading = "Term " + std::to_string(t) + "\n";
      std::size_t page = 0;
      while (page < pages.size() && pages[page].find(heading) == std::string::npos) ++page;
      ASSERT_LT(page, pages.size()) << heading;
      for (int k = 1; k <= 8; ++k) {
        const std::string subject = "Subject" + std::to_string(t) + "x" + std::to_string(k) + "\n";
        EXPECT_NE(pages[page].find(subject), std::string::npos) << subject << " not beside " << heading;
      }
    }
    // The long term runs over pages, each with the table's headings.
    std::size_t long_pages = 0;
    for (const std::string& page : pages) {
      if (page.find("Subject31x") == std::string::npos) continue;
      ++long_pages;
      EXPECT_NE(page.find("Course name"), std::string::npos);
    }
    EXPECT_GE(long_pages, 2u);
  }
}

}  // namespace
