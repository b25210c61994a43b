// The built-in help block byte by byte, the generator that makes it, and opening it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "help/gen/helpgen.h"
#include "help/help.h"
#include "help/help_block.h"
#include "help_rig.h"

namespace {

using namespace std::string_literals;

// Reads a 16-bit word of the built-in block, low byte first. The block tests take the counts and,
// through U32, the text offsets this way, so they check the stored bytes without using the help
// code's own reader.
std::uint32_t U16(std::size_t at) { return static_cast<std::uint32_t>(help::HelpBlock[at] | help::HelpBlock[at + 1] << 8); }
std::uint32_t U32(std::size_t at) {
  return U16(at) | static_cast<std::uint32_t>(U16(at + 2)) << 16;
}

// In topic order, so entry t belongs to topic t + 1; the two arrays below use the same index.
const char* const kTitles[11] = {
    "Moving Around the Main Menu", "Update Function",      "View Regular Function",
    "View Extended Function",      "Delete a Class",       "Change information Function",
    "Grade Point Function",        "Save and Quit",        "Quit Function",
    "Converting",                  "Registering"};
constexpr int kShippedPages[11] = {6, 8, 2, 2, 3, 6, 3, 1, 1, 2, 3};
constexpr bool kEndsWithBreak[11] = {true, true, true, true, false, true,
                                     true, false, false, true, false};

// The length of a text, its end byte included.
std::size_t TextLength(std::size_t offset) {
  // The scan also stops at the end of the block, so a text without its end byte cannot lead it
  // further.
  std::size_t end = offset;
  while (end < help::HelpBlockSize && help::HelpBlock[end] != 0) ++end;
  return end - offset + 1;
}

// The block is a 10-byte header, eleven name records of 28 bytes, eleven 4-byte text offsets and
// then the texts. The names therefore start at 10, the index at 10 + 11 x 28 = 318 and the first
// text at 318 + 11 x 4 = 362.
TEST(HelpBlock, HeaderNamesAndIndexFollowTheFormat) {
  // Header, names and index must all be there before the fixed offsets below are read.
  ASSERT_GE(help::HelpBlockSize, 362u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(help::HelpBlock), 4), "KVH0");
  EXPECT_EQ(U16(6), 11u);
  EXPECT_EQ(help::HelpBlock[8], 28);
  EXPECT_EQ(help::HelpBlock[9], 40);

  std::size_t largest = 0;
  std::size_t expected_offset = 362;  // texts follow the index directly, without gaps
  for (int t = 0; t < 11; ++t) {
    SCOPED_TRACE("topic " + std::to_string(t + 1));
    const std::size_t rec = 10 + 28 * static_cast<std::size_t>(t);
    const std::string title = kTitles[t];
    // A name record is a length byte and up to 27 characters. "Moving Around the Main Menu" has
    // exactly 27 and fills its record, so the zero check below has nothing left to look at for it.
    ASSERT_EQ(help::HelpBlock[rec], title.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(help::HelpBlock + rec + 1), title.size()), title);
    for (std::size_t i = 1 + title.size(); i < 28; ++i) EXPECT_EQ(help::HelpBlock[rec + i], 0) << i;

    const std::uint32_t offset = U32(318 + 4 * static_cast<std::size_t>(t));
    // Each text must start where the one before it ended, which rules out gaps, overlaps and a
    // changed order at once.
    EXPECT_EQ(offset, expected_offset);
    const std::size_t length = TextLength(offset);
    largest = std::max(largest, length);
    expected_offset = offset + length;
  }
  // After the last topic the running offset is the end of the block, so no bytes may follow the
  // last text.
  EXPECT_EQ(expected_offset, help::HelpBlockSize);
  // The header's word at 4 is the length of the longest text, its end byte included.
  EXPECT_EQ(U16(4), largest);
}

TEST(HelpBlock, TextsEndAsShippedFitTheWindowAndFillTheirPages) {
  for (int t = 0; t < 11; ++t) {
    SCOPED_TRACE("topic " + std::to_string(t + 1));
    const std::size_t offset = U32(318 + 4 * static_cast<std::size_t>(t));
    const std::size_t length = TextLength(offset);
    const std::span<const std::uint8_t> text(help::HelpBlock + offset, length);
    EXPECT_EQ(text[length - 1], 0);
    // The byte before the end byte tells whether the text closes with a page break.
    EXPECT_EQ(text[length - 2] == 0x0C, kEndsWithBreak[t]);

    // Counts the cells used on the current line. The bytes 1 to 3 switch an emphasis on or off and
    // take no cell, so they leave the count alone.
    int column = 0;
    bool flags[3] = {};
    for (std::uint8_t b : text) {
      if (b == 0x0D || b == 0x0C || b == 0) {
        column = 0;
      } else if (b >= 1 && b <= 3) {
        flags[b - 1] = !flags[b - 1];
      } else {
        EXPECT_TRUE(b >= 0x20 && b <= 0x7E) << "byte " << int{b};
        // The count goes up before the comparison, so the 36th character passes and the 37th
        // fails.
        EXPECT_LE(++column, 36);
      }
    }
    // Each emphasis byte is a toggle, so an odd number of one kind would leave that emphasis on at
    // the end of the text.
    EXPECT_FALSE(flags[0] || flags[1] || flags[2]) << "emphasis left on";
    // Pages are counted for 12 text lines each, the same limit that the generator enforces.
    EXPECT_EQ(help::ScanHelpPages(text, 12).Pages, kShippedPages[t]);
  }
}

// The screens' own texts that a topic quotes (in emphasis 2) must be quoted exactly;
// blanks are left out of the comparison, since a quote may be split over lines.
TEST(HelpBlock, TopicsQuoteTheScreensTextsExactly) {
  // Gathers what a topic shows in emphasis 2, with blanks and line ends dropped. The topic number
  // counts from 1, hence the - 1 in the index. Separate passages run together without a divider,
  // so the cases look for their text inside the result instead of comparing the whole.
  auto quoted = [](int topic) {
    const std::size_t offset = U32(318 + 4 * static_cast<std::size_t>(topic - 1));
    std::string out;
    bool on = false;
    for (std::size_t i = offset; i < help::HelpBlockSize && help::HelpBlock[i] != 0; ++i) {
      const std::uint8_t b = help::HelpBlock[i];
      if (b == 2) on = !on;
      if (on && b >= 0x21 && b <= 0x7E) out += static_cast<char>(b);
    }
    return out;
  };
  // Gives the expected text the same form as the gathered one: "No Match Found" becomes
  // "NoMatchFound".
  auto squeeze = [](std::string s) {
    std::erase(s, ' ');
    return s;
  };
  const std::pair<int, const char*> cases[] = {
      {1, "Confirm no Save (Y/N)"},
      {2, "How many classes for this Semester:"},
      {2, "What Semester (Also include the Year)?"},
      {2, "Please answer the following questions:"},
      {2, "Class Section Name?"},
      {2, "Course Number?"},
      {2, "Teacher?"},
      {2, "Number of Credits?"},
      {2, "Now enter your Grade (In letter form)"},
      {2, "Now Please enter the full Course Name"},
      {3, "Press Any Key to Continue....<Esc> to Quit"},
      {4, "Press Any Key to Continue....<Esc> to Quit"},
      {5, "Press Any Key to Continue Viewing or <D> to Delete or <Esc>"},
      {5, "Enter the Course Number that you Wish to Delete:"},
      {5, "Enter the Section Name of the Course:"},
      {5, "Deleted..........Press Any Key"},
      {5, "No Match Found"},
      {6, "Please enter the Course Number (or <Esc>):"},
      {6, "Please enter the Section Name (<Esc> aborts):"},
      {6, "Not currently viewing that class!!"},
      {6, "No Match Found"},
      {7, "Total Number of Credits So Far"},
      {7, "An attempt at Calculating the G.P.A has Failed!!"},
      {9, "Confirm no Save (Y/N)"},
      {10, "Done..."},
  };
  for (const auto& [topic, text] : cases) {
    SCOPED_TRACE("topic " + std::to_string(topic) + ": " + text);
    EXPECT_NE(quoted(topic).find(squeeze(text)), std::string::npos);
  }
}

// ---------------------------------------------------------------- generator

// A source with eleven topics; the first one's body is given.
std::string Source(const std::string& first_body, int topics = 11) {
  std::string s = ";; comment\n== 1 First\n" + first_body;
  // The newline before each header leaves a blank line after the body, which the generator drops
  // as a trailing one.
  for (int t = 2; t <= topics; ++t) s += "\n== " + std::to_string(t) + " T" + std::to_string(t) + "\nx\n";
  return s;
}

std::string FirstText(const helpgen::Outcome& out) {
  // Two of the offset's four bytes are enough here, since the first text follows directly on the
  // index.
  const auto offset = static_cast<std::size_t>(out.block[318] | out.block[319] << 8);
  std::size_t end = offset;
  while (out.block[end] != 0) ++end;
  // The end byte is kept in the result, so the cases can check that as well.
  return std::string(out.block.begin() + static_cast<std::ptrdiff_t>(offset),
                     out.block.begin() + static_cast<std::ptrdiff_t>(end + 1));
}

TEST(HelpGenerator, TranslatesTheMarkup) {
  struct Case {
    const char* name;
    std::string body;
    std::string text;
  };
  // The s suffix keeps the zero byte at the end of each expected text; a plain literal would be
  // cut off there. "\x01" stands apart from "Esc" because E is a hex digit and would be read as
  // part of the escape.
  const Case cases[] = {
      {"plain lines end with 0Dh", "ab\ncd\n", "ab\rcd\r\0"s},
      {"emphasis toggles", "{1}Esc{1} {2}x{2}{3}y{3}\n", "\x01" "Esc\x01 \x02x\x02\x03y\x03\r\0"s},
      {"a literal brace", "a {{b}\n", "a {b}\r\0"s},
      {"page break; a last --- gives 0Ch 00h", "a\n---\nb\n---\n", "a\r\fb\r\f\0"s},
      {"inner blank lines stay, trailing ones go", "a\n\nb\n\n\n", "a\r\rb\r\0"s},
      {"trailing blanks and CR dropped", "a  \r\n", "a\r\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const helpgen::Outcome out = helpgen::BuildBlock(Source(c.body));
    // A failed build has an empty block, which FirstText would index past its end, so the test has
    // to stop here.
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(FirstText(out), c.text);
  }
}

TEST(HelpGenerator, RejectsWhatTheWindowCannotShow) {
  // Exactly as wide as a line may be; the cases add one character to go over, and the checks at
  // the end use it as it is.
  const std::string line36(36, 'x');
  std::string twelve_lines;
  for (int i = 0; i < 12; ++i) twelve_lines += "a\n";
  const std::string thirteen_lines = twelve_lines + "a\n";
  struct Case {
    const char* name;
    std::string source;
    std::string error;  // a part of the message
  };
  // The errors count what the window shows: 36 characters and a z are 37 even with {1} around
  // them, and an inner blank line after twelve others is the thirteenth. Titles stop at 27 because
  // a 28-byte name record starts with a length byte.
  const Case cases[] = {
      {"37 characters", Source("ok\n" + line36 + "y\n"), "line 4 (topic 1): line has 37 characters"},
      {"37 once markup is out", Source("{1}" + line36 + "{1}z\n"), "37 characters"},
      {"unknown markup", Source("a {4} b\n"), "line 3 (topic 1): unknown markup \"{4}\""},
      {"brace without markup", Source("a { b\n"), "unknown markup"},
      {"ten topics", Source("a\n", 10), "10 topics found, 11 expected"},
      {"twelve topics", Source("a\n", 12), "more than 11 topics"},
      {"topics out of order", "== 2 X\na\n", "topic 2 found where topic 1 was expected"},
      {"title over 27", "== 1 " + std::string(28, 't') + "\n", "28 characters, more than 27"},
      {"emphasis left on", Source("{2}a\n"), "emphasis {2} still on"},
      {"13 lines on a page", Source(thirteen_lines), "line 15 (topic 1): page has more than 12 lines"},
      {"12 lines and a blank one", Source(twelve_lines + "\nb\n"), "page has more than 12 lines"},
      {"a tab", Source("a\tb\n"), "not printable"},
      {"text before a header", "hello\n== 1 X\n", "text before the first topic header"},
      {"an empty topic", Source(""), "has no text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const helpgen::Outcome out = helpgen::BuildBlock(c.source);
    EXPECT_FALSE(out.ok);
    // A refused source must not leave a half-made block behind.
    EXPECT_TRUE(out.block.empty());
    EXPECT_NE(out.error.find(c.error), std::string::npos) << out.error;
  }
  // The limits themselves must pass, so that the refusals above are not merely one too strict.
  EXPECT_TRUE(helpgen::BuildBlock(Source(line36 + "\n")).ok) << "36 characters fit";
  EXPECT_TRUE(helpgen::BuildBlock(Source(twelve_lines + "---\n" + twelve_lines)).ok)
      << "12 lines fit a page";
}

// ---------------------------------------------------------------- OpenHelpData

TEST(OpenHelpData, OpensTheShippedBlock) {
  helptest::Rig rig;
  // The record may only be dereferenced once the opening has succeeded.
  ASSERT_EQ(rig.status, help::kHelpOpened);
  const help::HelpRecord& r = *rig.Record();
  // The addresses are compared, not the bytes: the record refers to the block in place and holds
  // no copy.
  EXPECT_EQ(r.Block.data(), help::HelpBlock);
  EXPECT_EQ(r.Names, 10u);
  EXPECT_EQ(r.Index, 318u);
  EXPECT_EQ(r.TopRow, 3);
  EXPECT_EQ(r.LeftColumn, 41);
  EXPECT_EQ(r.Rows, 14);
  EXPECT_EQ(r.Header.Topics, 11);
  EXPECT_EQ(r.Header.Width, 40);
  EXPECT_EQ(r.Colours, help::HelpColours);
  EXPECT_EQ(r.MonoColours, help::HelpMonoColours);
  EXPECT_EQ(r.Frame, rig.con.GetFrameChars());
  for (int t = 1; t <= 11; ++t) EXPECT_EQ(help::ReadHelpTopicName(r, static_cast<std::uint16_t>(t)), kTitles[t - 1]);
  // Topics count from 1 to 11; the numbers just outside give an empty name or text.
  EXPECT_EQ(help::ReadHelpTopicName(r, 0), "");
  EXPECT_EQ(help::ReadHelpTopicName(r, 12), "");
  EXPECT_TRUE(help::HelpTopicText(r, 12).empty());

  const std::size_t in_use = rig.con.Memory().InUse();
  EXPECT_GT(in_use, 0u);
  // Letting go of the handle frees the record, and the console's memory count must return to zero
  // with it.
  rig.help.HelpHandle.reset();
  EXPECT_EQ(rig.con.Memory().InUse(), 0u) << "the record's bytes go back";
}

TEST(OpenHelpData, RefusesBadBlocksAndNoMemory) {
  const std::vector<std::uint8_t> shipped(help::HelpBlock, help::HelpBlock + help::HelpBlockSize);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> block;
    bool fail_memory;
    std::uint16_t status;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 4; ++i) {
    std::vector<std::uint8_t> b = shipped;
    // Changes one bit in one of the four magic bytes; K becomes k, for instance, so a difference
    // in case is refused too.
    b[static_cast<std::size_t>(i)] ^= 0x20;
    cases.push_back({"magic byte changed", b, false, help::kHelpBadBlock});
  }
  cases.push_back({"shorter than a header", {'K', 'V', 'H', '0', 0}, false, help::kHelpBadBlock});
  // 400 bytes still cover the header, names and index for eleven topics, which end at 362. With
  // 255 topics the names alone would run to 10 + 255 x 28 = 7150.
  std::vector<std::uint8_t> huge_count(shipped.begin(), shipped.begin() + 400);
  huge_count[6] = 0xFF;  // 255 topics would put the index past the end
  cases.push_back({"index past the end", huge_count, false, help::kHelpBadBlock});
  cases.push_back({"no memory for the record", shipped, true, help::kHelpNoMemory});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::HeadlessBackend backend;
    console::Console con(backend);
    // Makes the next memory request fail; the block is good in this case, so the status must name
    // the memory.
    if (c.fail_memory) con.Memory().FailRequest(1);
    help::HelpRecordPtr record;
    EXPECT_EQ(help::OpenHelpData(con, c.block, 41, 3, 16, record), c.status);
    // Whatever the reason for the refusal, the caller gets no record and no memory stays taken.
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(con.Memory().InUse(), 0u);
  }
}

// The help fuzzer is seeded with a copy of the built-in block; a stale copy would
// quietly seed it with yesterday's text.
TEST(HelpBlock, FuzzSeedIsTheBuiltInBlock) {
  const std::filesystem::path seed =
      std::filesystem::path(PELVAR_SOURCE_DIR) / "tests/fuzz/corpus/help/built-in-block";
  std::ifstream in(seed, std::ios::binary);
  ASSERT_TRUE(in) << seed << " is missing";
  // The extra parentheses around the first iterator keep C++ from reading this line as a function
  // declaration.
  const std::vector<std::uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::uint8_t> want(help::HelpBlock, help::HelpBlock + help::HelpBlockSize);
  // Compared as a plain bool, so a failure prints the refresh command and not a dump of the two
  // byte lists.
  EXPECT_TRUE(got == want) << "the fuzz seed differs from the built-in help block; refresh it with\n"
                           << "  build/default/help/helpgen help/help.txt tests/fuzz/corpus/help/built-in-block";
}

}  // namespace
