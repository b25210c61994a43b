// Paging a topic text, and the help topic window on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help/help.h"
#include "help_rig.h"

namespace {

using namespace std::string_literals;
using console::KeyCode;
namespace keys = console::keys;
using helptest::Rig;

// Checks how a topic's bytes are cut into pages, which attribute its emphasis flags give, and what
// the topic window draws and puts back. The paging and attribute tests call plain functions on
// bytes and flags. The window tests script keys on a Rig, call ShowHelpTopic, which returns after
// Esc, and then study the recorded frames. One frame is kept for each key read, taken before that
// key acts, so frame 0 is the window as it opens and frame i shows the effect of the first i keys.
// All keys must be scripted before the call, because it reads them itself.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// ---------------------------------------------------------------- ScanHelpPages

TEST(ScanHelpPages, SplitsPagesAsTheWindowShowsThem) {
  // The last entry of starts is where the last page ends: just past the carriage return, 0Ch or
  // 00h that closed it. In "a\rb\rc\0" with two lines to a page, page 1 fills at offset 4 and the
  // 00h at offset 5 ends page 2, giving 0, 4, 6. A text with no 00h is counted as if one followed
  // it, so the two bytes "ab" end at 3.
  struct Case {
    const char* name;
    std::string text;
    int lines_per_page;
    int pages;
    std::vector<std::size_t> starts;  // pages + 1 entries
    // The flags in force as each page starts, before its own bytes are read. In the carried-flags
    // case page 2 begins with 02h, yet its entry has just the first flag set.
    std::vector<help::HelpFlags> emphasis;
  };
  const help::HelpFlags none{};
  // The s suffix keeps the 00h bytes inside the strings; a plain literal would be cut at the first
  // one. Literals are split after an escape such as "\x01" when the next letter is a to f, which
  // would otherwise be read as another hex digit.
  const Case cases[] = {
      {"full page, then 0Ch and 00h add no page", Repeat("a\r", 12) + "\f\0"s, 12, 1, {0, 24}, {none}},
      {"0Ch at a page start is skipped", "\fab\r\0"s, 12, 1, {1, 5}, {none}},
      {"0Ch mid-page closes it", "ab\fcd\r\f\0"s, 12, 2, {0, 3, 7}, {none, none}},
      {"00h right after a page closed by 0Ch", "ab\f\0"s, 12, 1, {0, 3}, {none}},
      {"00h right after a full page", "a\rb\r\0"s, 2, 1, {0, 4}, {none}},
      {"lines run on to a second page", "a\rb\rc\0"s, 2, 2, {0, 4, 6}, {none, none}},
      {"flags carried across pages", "\x01" "a\rb\r\x02" "c\r\x03\0"s, 2, 2, {0, 5, 10},
       {none, {true, false, false}}},
      {"empty text has no page", "\0"s, 12, 0, {0}, {}},
      {"the end of the bytes counts as 00h", "ab"s, 12, 1, {0, 3}, {none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const help::HelpPageTable t = help::ScanHelpPages(Bytes(c.text), c.lines_per_page);
    // This has to stop the test on a mismatch, since the count sets how far the loops below index
    // into both tables.
    ASSERT_EQ(t.Pages, c.pages);
    const auto pages = static_cast<std::size_t>(c.pages);
    // Runs one past the last page to take in the end offset. For the empty text it checks
    // Starts[0] alone.
    for (std::size_t k = 0; k <= pages; ++k) EXPECT_EQ(t.Starts[k], c.starts[k]) << "start " << k;
    for (std::size_t k = 0; k < pages; ++k) EXPECT_EQ(t.Emphasis[k], c.emphasis[k]) << "page " << k + 1;
  }
}

// Each page is two bytes, so page 20 starts at 19 * 2 = 38 and ends at 40. The five pages after it
// are dropped, and the end offset stays at the end of page 20 rather than of the text.
TEST(ScanHelpPages, KeepsAtMostTwentyPages) {
  const std::string text = Repeat("x\f", 25) + "\0"s;
  const help::HelpPageTable t = help::ScanHelpPages(Bytes(text), 12);
  EXPECT_EQ(t.Pages, 20);
  EXPECT_EQ(t.Starts[19], 38u);
  EXPECT_EQ(t.Starts[20], 40u);
}

// Flags can be on together, but a cell has one attribute, so the lowest numbered flag that is set
// decides it. The last three values are the ones the colour case of the window test expects on
// screen.
TEST(HelpTextAttribute, FlagOneWinsOverTwoOverThree) {
  const help::ColourSet c = help::HelpColours;
  EXPECT_EQ(help::HelpTextAttribute(c, {false, false, false}), 0x30);
  EXPECT_EQ(help::HelpTextAttribute(c, {true, true, true}), 0x1F);
  EXPECT_EQ(help::HelpTextAttribute(c, {false, true, true}), 0x3E);
  EXPECT_EQ(help::HelpTextAttribute(c, {false, false, true}), 0x31);
}

// ---------------------------------------------------------------- the window

// The paging line: the frame row 16, columns 54 to 79, as raw bytes.
std::string PromptLine(const console::Screen& s) { return s.Chars(16, 54, 26); }

// Seven moves lead from page 1 to page 8 in frames 1 to 7, with Down and Page Down both going one
// page on. The second Page Down in a row leaves frame 8 on page 8, Up gives page 7, Home page 1,
// Page Up stays there, and End returns to page 8 for frame 12, where Esc is read.
TEST(ShowHelpTopic, PromptShowsWhichWayThereIsMore) {
  Rig rig;
  // Eight pages: down to the last, one more Page Down (nothing), then back up twice.
  rig.Type({keys::kDown, keys::kDown, keys::kPageDown, keys::kDown, keys::kDown, keys::kDown,
            keys::kPageDown, keys::kPageDown, keys::kUp, keys::kHome, keys::kPageUp, keys::kEnd,
            keys::kEsc});
  ASSERT_TRUE(help::ShowHelpTopic(rig.help, help::kTopicUpdate));
  const auto& f = rig.backend.Frames();
  ASSERT_EQ(f.size(), 13u);
  // Bytes 18h and 19h show as the up and down arrows. A direction with no more pages gets a space
  // instead of its arrow, so the prompt is 26 characters wide in all three forms.
  const std::string first = " \x20\x19 for more, Esc to exit ";
  const std::string middle = " \x18\x19 for more, Esc to exit ";
  const std::string last = " \x18\x20 for more, Esc to exit ";
  const std::string expected[] = {first,  middle, middle, middle, middle, middle, middle,
                                  last,   last,   middle, first,  first,  last};
  for (std::size_t i = 0; i < f.size(); ++i) EXPECT_EQ(PromptLine(f[i]), expected[i]) << "frame " << i;
  EXPECT_EQ(f[8], f[7]) << "Page Down on the last page changes nothing";
  EXPECT_EQ(f[11], f[10]) << "Page Up on page 1 changes nothing";
  EXPECT_NE(f[1].Row(4), f[0].Row(4)) << "page 2 is another text";
  EXPECT_EQ(f[10], f[0]) << "Home shows page 1 again";
  EXPECT_NE(f[0].Row(3).find(" Update Function "), std::string::npos);
}

// With a single page no paging key has anywhere to go, and Enter and a letter do not close the
// window either, so all six frames must be equal.
TEST(ShowHelpTopic, OnePageTopicShowsOnlyTheExitPrompt) {
  Rig rig;
  rig.Type({keys::kPageDown, keys::kDown, keys::kEnd, keys::kEnter, console::CharKey('x'), keys::kEsc});
  ASSERT_TRUE(help::ShowHelpTopic(rig.help, help::kTopicSaveAndQuit));
  const auto& f = rig.backend.Frames();
  ASSERT_EQ(f.size(), 6u);
  // The shorter prompt is 13 characters and sits at the right end of the line, after 13 cells of
  // the double frame line. It therefore starts at column 54 + 13 = 67, the cell whose attribute is
  // checked below.
  EXPECT_EQ(PromptLine(f[0]), std::string(13, '\xCD') + " Esc to exit ");
  for (const console::Screen& s : f) EXPECT_EQ(s, f[0]);
  EXPECT_EQ(f[0].Attr(16, 67), 0x71);
}

TEST(ShowHelpTopic, CutsLongLinesAndDrawsEmphasisPerMode) {
  // Each of the bytes 01h to 03h switches its flag on or off and takes no column. So a is plain, b
  // has flag 1, c has flags 1 and 2 and shows as 1, d has flag 2 left, and e has flag 3. The first
  // line is 40 letters long, to be cut.
  const std::vector<std::uint8_t> block = helptest::MakeBlock(
      {{"Long", std::string(40, 'L') + "\r" "a\x01" "b\x02" "c\x01" "d\x02\x03" "e\x03\r\0"s}});
  struct Case {
    console::VideoMode mode;
    std::uint8_t frame, text, prompt, e1, e2, e3;
  };
  const Case cases[] = {{console::VideoMode::Colour, 0x71, 0x30, 0x71, 0x1F, 0x3E, 0x31},
                        {console::VideoMode::Mono, 0x07, 0x07, 0x0F, 0x70, 0x0F, 0x01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode == console::VideoMode::Mono ? "mono" : "colour");
    // The rig's own built-in help is left alone here; the hand-made block is opened as a second
    // record at the same window position.
    Rig rig(c.mode);
    help::HelpRecordPtr record;
    ASSERT_EQ(help::OpenHelpData(rig.con, block, 41, 3, 16, record), help::kHelpOpened);
    rig.Type({keys::kEsc});
    ASSERT_TRUE(help::ShowHelpTopic(rig.con, rig.windows, record.get(), 1));
    const console::Screen& s = rig.backend.Frames().at(0);
    // The block is 40 columns wide. The frame and one blank column on each side leave 36 for text,
    // columns 43 to 78, with the blanks at 42 and 79.
    EXPECT_EQ(s.Chars(4, 42, 38), " " + std::string(36, 'L') + " ") << "cut to 36 columns";
    EXPECT_EQ(s.Chars(5, 43, 5), "abcde");
    const std::uint8_t attrs[] = {c.text, c.e1, c.e1, c.e2, c.e3};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.Attr(5, 43 + i), attrs[i]) << "column " << 43 + i;
    EXPECT_EQ(s.Attr(4, 42), c.text);
    EXPECT_EQ(s.Attr(3, 41), c.frame);
    EXPECT_EQ(s.Attr(16, 67), c.prompt);
  }
}

TEST(ShowHelpTopic, PutsBackEveryCellTheCursorAndTheConsoleState) {
  Rig rig;
  rig.Scribble();
  // The window, attribute, cursor place and cursor shape are all set to unusual values, so that a
  // return to defaults would not pass for a proper restore.
  rig.con.SetActiveWindow(5, 6, 30, 20);
  rig.con.SetTextAttr(0x4E);
  rig.con.MoveCursorAbs(9, 12);
  rig.con.HalfBlockCursor();
  // Everything to compare with is taken after the setup and before the keys run, the memory in use
  // included.
  const console::Screen before = rig.con.GetScreen();
  const console::CursorState cursor = rig.con.Cursor();
  const std::size_t memory = rig.con.Memory().InUse();

  rig.Type({keys::kDown, keys::kEnd, keys::kEsc});
  ASSERT_TRUE(help::ShowHelpTopic(rig.help, help::kTopicChange));
  EXPECT_FALSE(rig.backend.SnapshotCursor().Visible()) << "hidden while help shows";
  EXPECT_EQ(rig.con.GetScreen(), before);
  EXPECT_EQ(rig.con.Cursor(), cursor);
  // The parentheses are needed: the macro would otherwise split its arguments at the commas inside
  // the braces.
  EXPECT_EQ(rig.con.ActiveWindow(), (console::Rect{5, 6, 30, 20}));
  EXPECT_EQ(rig.con.TextAttr(), 0x4E);
  EXPECT_TRUE(rig.windows.WindowStack.empty());
  EXPECT_EQ(rig.con.Memory().InUse(), memory) << "the window is freed";
}

// In each case the call must return false before it reads a key, leaving screen, cursor and memory
// as they were.
TEST(ShowHelpTopic, ShowsNothingWhenThereIsNothingToShow) {
  const std::vector<std::uint8_t> empty_topic = helptest::MakeBlock({{"Empty", "\0"s}});
  struct Case {
    const char* name;
    int topic;
    bool no_record;
    bool empty_block;
    bool no_memory;
  };
  // The built-in help has eleven topics, so 12 is the first number past the end, and 0 is the
  // number that means no topic.
  const Case cases[] = {
      {"topic 0", 0, false, false, false},
      {"no help data", 1, true, false, false},
      {"a topic past the last", 12, false, false, false},
      {"a topic without a page", 1, false, true, false},
      {"no memory for the window", 1, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // Declared after the rig, so the record is released before the console it was opened with.
    help::HelpRecordPtr own;
    if (c.empty_block) {
      // A topic without text does not stop the block from opening; it is found out when the topic
      // is to be shown.
      ASSERT_EQ(help::OpenHelpData(rig.con, empty_topic, 41, 3, 16, own), 0);
    }
    const help::HelpRecord* record = c.no_record ? nullptr : c.empty_block ? own.get() : rig.Record();
    rig.Scribble();
    const console::Screen before = rig.con.GetScreen();
    const console::CursorState cursor = rig.con.Cursor();
    const std::size_t memory = rig.con.Memory().InUse();
    // Set after the help data is open and the memory counted, so the failure falls on the call
    // under test and not on the setup.
    if (c.no_memory) rig.con.Memory().FailFrom(1);
    // No key is scripted: a read would end the test with ScriptExhausted.
    EXPECT_FALSE(help::ShowHelpTopic(rig.con, rig.windows, record, static_cast<std::uint16_t>(c.topic)));
    EXPECT_EQ(rig.con.GetScreen(), before);
    EXPECT_EQ(rig.con.Cursor(), cursor);
    EXPECT_EQ(rig.con.Memory().InUse(), memory);
  }
}

TEST(ShowHelpTopic, ShowsTheFirstTwentyPagesOfALongerTopic) {
  std::string text;
  for (int p = 1; p <= 25; ++p) text += "page " + std::to_string(p) + "\r\f";
  const std::vector<std::uint8_t> block = helptest::MakeBlock({{"Long", text + "\0"s}});
  Rig rig;
  help::HelpRecordPtr record;
  ASSERT_EQ(help::OpenHelpData(rig.con, block, 41, 3, 16, record), 0);
  // End must stop at page 20, the last one kept, and Down must then change nothing even though the
  // text holds five more pages.
  rig.Type({keys::kEnd, keys::kDown, keys::kEsc});
  ASSERT_TRUE(help::ShowHelpTopic(rig.con, rig.windows, record.get(), 1));
  const auto& f = rig.backend.Frames();
  EXPECT_EQ(f.at(1).Chars(4, 43, 7), "page 20");
  EXPECT_EQ(f.at(2), f.at(1));
  EXPECT_EQ(PromptLine(f.at(1)), " \x18\x20 for more, Esc to exit ");
}

}  // namespace
