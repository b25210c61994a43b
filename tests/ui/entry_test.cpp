// The entry fields: editing keys, number and choice readers, Y/N answers.
#include "ui/entry.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/headless.h"
#include "ui/format.h"

namespace {

using numbers::Real48;
using console::CursorState;
using console::KeyCode;
using console::ScriptStep;
using ui::EditCommand;
namespace keys = console::keys;

// One program's console and entry state on the headless back end.
struct Rig {
  // The keys are queued before InitEntry sets up the entry state, so a test that wants other
  // options or another hook has to set them after the Rig is built.
  explicit Rig(const std::vector<ScriptStep>& steps = {}) : con(backend), entry(con) {
    for (const ScriptStep& s : steps) backend.Script().Add(s);
    ui::InitEntry(entry);
  }
  // Appends behind the keys that are still queued, so a test can build its script in steps, such
  // as an extra Esc for the rows that need one.
  void Type(const std::vector<ScriptStep>& steps) {
    for (const ScriptStep& s : steps) backend.Script().Add(s);
  }
  const console::Screen& Screen() const { return backend.Snapshot(); }

  // The order of these three members matters: con is constructed from backend and entry from con,
  // and members are initialised in the order they are declared, whatever the initialiser list
  // says.
  console::HeadlessBackend backend;
  console::Console con;
  ui::Entry entry;
};

// Three different attributes, so an attribute check can tell which part drew a cell. kCtrl must
// also differ from kField, because EditLine turns Ctrl-P off when the two are equal.
constexpr std::uint8_t kPrompt = 0x1A;
constexpr std::uint8_t kField = 0x0E;
constexpr std::uint8_t kCtrl = 0x4F;
constexpr int kRow = 5;
constexpr int kCol = 10;
constexpr std::string_view kLabel = "Name: ";
// The 6 is the length of kLabel, which puts the first field column at 16. Change the label and
// this offset has to follow, since the expected cursor columns count from here.
constexpr int kFieldCol = kCol + 6;

// Takes capital letters: 'S' is 53h and '@' is 40h, so Ctrl('S') is character 13h. A small 's'
// would give 33h, the digit 3.
KeyCode Ctrl(char letter) { return console::CharKey(static_cast<std::uint8_t>(letter - '@')); }

// ---------------------------------------------------------------- key table

TEST(ClassifyEditKey, Table) {
  struct Row {
    const char* name;
    KeyCode key;
    // Empty for a key that is complete in itself. Such a key must be classified without reading
    // on, as there is nothing in the script for it to read.
    std::vector<ScriptStep> second;  // read by the Ctrl-Q prefix
    EditCommand expected;
  };
  using enum EditCommand;
  const Row rows[] = {
      {"key word 0 (Ctrl-Break)", keys::kNone, {}, EdAbort},
      {"Home", keys::kHome, {}, EdHome},
      {"End", keys::kEnd, {}, EdEnd},
      {"Left", keys::kLeft, {}, EdLeft},
      {"Right", keys::kRight, {}, EdRight},
      {"Ins", keys::kInsert, {}, EdToggleInsert},
      {"Del", keys::kDelete, {}, EdDelete},
      {"Ctrl-Left", keys::kCtrlLeft, {}, EdWordLeft},
      {"Ctrl-Right", keys::kCtrlRight, {}, EdWordRight},
      {"Ctrl-End", keys::kCtrlEnd, {}, EdDeleteToEnd},
      {"Ctrl-Home", keys::kCtrlHome, {}, EdDeleteToStart},
      {"other extended", keys::kF1, {}, EdNone},
      {"Up is not an edit key", keys::kUp, {}, EdNone},
      {"Enter", keys::kEnter, {}, EdAccept},
      {"Esc", keys::kEsc, {}, EdAbort},
      {"Backspace", keys::kBackspace, {}, EdBackspace},
      {"127", console::CharKey(127), {}, EdBackspace},
      {"Ctrl-R", Ctrl('R'), {}, EdRestore},
      {"Ctrl-S", Ctrl('S'), {}, EdLeft},
      {"Ctrl-D", Ctrl('D'), {}, EdRight},
      {"Ctrl-A", Ctrl('A'), {}, EdWordLeft},
      {"Ctrl-F", Ctrl('F'), {}, EdWordRight},
      {"Ctrl-G", Ctrl('G'), {}, EdDelete},
      {"Ctrl-T", Ctrl('T'), {}, EdDeleteWord},
      {"Ctrl-Y", Ctrl('Y'), {}, EdClear},
      {"Ctrl-X", Ctrl('X'), {}, EdClear},
      {"Ctrl-P", Ctrl('P'), {}, EdLiteral},
      {"blank", console::CharKey(' '), {}, EdChar},
      {"letter", console::CharKey('q'), {}, EdChar},
      {"byte 255", KeyCode{0x00FF}, {}, EdChar},
      {"other control char", Ctrl('B'), {}, EdNone},
      {"Tab", keys::kTab, {}, EdNone},
      {"char 31, the last control char", console::CharKey(31), {}, EdNone},
      {"Ctrl-Q s", Ctrl('Q'), {"s"}, EdHome},
      {"Ctrl-Q Ctrl-S", Ctrl('Q'), {Ctrl('S')}, EdHome},
      {"Ctrl-Q D", Ctrl('Q'), {"D"}, EdEnd},
      {"Ctrl-Q Ctrl-D", Ctrl('Q'), {Ctrl('D')}, EdEnd},
      {"Ctrl-Q y", Ctrl('Q'), {"y"}, EdDeleteToEnd},
      {"Ctrl-Q Ctrl-Y", Ctrl('Q'), {Ctrl('Y')}, EdDeleteToEnd},
      {"Ctrl-Q l", Ctrl('Q'), {"l"}, EdRestore},
      {"Ctrl-Q Ctrl-L", Ctrl('Q'), {Ctrl('L')}, EdRestore},
      {"Ctrl-Q other", Ctrl('Q'), {"x"}, EdNone},
      {"Ctrl-Q extended", Ctrl('Q'), {keys::kHome}, EdNone},
  };
  // Each row gets a Rig of its own. The key under test is passed straight to ClassifyEditKey, so
  // the script holds just what the Ctrl-Q prefix is to fetch.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Rig rig(r.second);
    EXPECT_EQ(ui::ClassifyEditKey(rig.entry, r.key), r.expected);
    // This catches a prefix that decides without taking its second key. "Ctrl-Q other" and "Ctrl-Q
    // extended" give EdNone, yet their second key must be gone too, or it would act as an edit of
    // its own.
    EXPECT_TRUE(rig.backend.Script().Empty()) << "the prefix reads exactly one more key";
  }
}

// ---------------------------------------------------------------- EditLine

struct EditCase {
  const char* name;
  std::string start;
  // An empty function leaves the options as InitEntry set them: insert mode on, the cursor at the
  // end, the first typed character replacing the text, and the result trimmed.
  std::function<void(ui::EntryOptions&)> tweak;
  std::vector<ScriptStep> keys;
  std::string expected;
  int cursor_col;  // screen column of the cursor at the last key read
  // The last three fields have defaults and are filled by position, so a row that needs another
  // max_len must also spell out aborted, and one that needs another ctrl_attr must spell out both.
  std::uint8_t aborted = 0;
  int max_len = 10;
  std::uint8_t ctrl_attr = kCtrl;
};

void RunEdit(const EditCase& c) {
  SCOPED_TRACE(c.name);
  Rig rig(c.keys);
  // An empty std::function throws when it is called, hence the test. The tweak has to come after
  // the Rig's constructor, where InitEntry sets the defaults.
  if (c.tweak) c.tweak(rig.entry.options);
  std::string text = c.start;
  // 7 is neither of the two results, 0 for accepted and 1 for aborted, so a call that leaves the
  // flag unwritten fails the check below.
  std::uint8_t aborted = 7;
  ui::EditLine(rig.entry, kLabel, kRow, kCol, c.max_len, kPrompt, kField, c.ctrl_attr, aborted, text);
  EXPECT_EQ(text, c.expected);
  EXPECT_EQ(aborted, c.aborted);
  // The column shows where the edit position stood, which the text alone can't: "abc" with a
  // refused x leaves the same text whether the cursor is at the start or at the end.
  EXPECT_EQ(rig.backend.SnapshotCursor().col, c.cursor_col);
  EXPECT_EQ(rig.backend.SnapshotCursor().row, kRow);
  // Leftover keys mean that the editor returned too early, which the text may not reveal when the
  // unread keys would have changed nothing.
  EXPECT_TRUE(rig.backend.Script().Empty()) << "keys left over";
}

TEST(EditLine, Table) {
  // Gives each generic lambda the one function type that EditCase stores, with auto& becoming
  // EntryOptions&.
  auto opt = [](auto f) { return std::function<void(ui::EntryOptions&)>(f); };
  const KeyCode ins = keys::kInsert;
  // Columns count from the field's start. "olxd": Left moves from behind "old" to before the d and
  // keeps the value, x goes in at offset 2, and the cursor ends at 3. "one two  three": from
  // offset 14, two word-lefts stop at 9 and 4, word-right returns to 9, and X leaves the cursor at
  // 10. That row sets max_len 20 because its 14 characters would not fit the default of 10.
  const EditCase cases[] = {
      {"typing replaces the shown value", "old", {}, {"new\r"}, "new", kFieldCol + 3},
      {"a cursor key first keeps the value", "old", {}, {keys::kLeft, "x\r"}, "olxd", kFieldCol + 3},
      {"ClearOnFirstChar off appends", "old", opt([](auto& o) { o.ClearOnFirstChar = false; }),
       {"x\r"}, "oldx", kFieldCol + 4},
      {"CursorAtEnd off starts on the first character", "abc",
       opt([](auto& o) { o.CursorAtEnd = false; o.ClearOnFirstChar = false; }), {"x\r"}, "xabc",
       kFieldCol + 1},
      {"Ins toggles to overwrite", "abcd", {}, {keys::kHome, ins, "XY\r"}, "XYcd", kFieldCol + 2},
      {"overwrite start, Ins back to insert", "abcd", opt([](auto& o) { o.StartInInsert = false; }),
       {keys::kHome, "X", ins, "Y\r"}, "XYbcd", kFieldCol + 2},
      {"overwrite at the end grows the text", "ab", opt([](auto& o) { o.StartInInsert = false; }),
       {keys::kEnd, "cd\r"}, "abcd", kFieldCol + 4},
      {"insert into a full field drops the char", "abc", {}, {keys::kHome, "x\r"}, "abc", kFieldCol, 0, 3},
      {"overwrite past the maximum drops the char", "abc",
       opt([](auto& o) { o.StartInInsert = false; }), {keys::kEnd, "x\r"}, "abc", kFieldCol + 3, 0, 3},
      {"Esc gives the starting text cut to maxLen", "abcdef", {}, {"zz", keys::kEsc}, "abcd",
       kFieldCol + 2, 1, 4},
      {"Esc result is trimmed too", "  ab  ", {}, {keys::kEsc}, "ab", kFieldCol + 6, 1},
      {"key word 0 aborts", "ab", {}, {"x", keys::kNone}, "ab", kFieldCol + 1, 1},
      {"TrimResult off keeps blanks", "", opt([](auto& o) { o.TrimResult = false; }), {" a \r"}, " a ",
       kFieldCol + 3},
      {"blanks only come back empty", "", {}, {"   \r"}, "", kFieldCol + 3},
      {"UpcaseKeys", "", opt([](auto& o) { o.UpcaseKeys = true; }), {"ab1\r"}, "AB1", kFieldCol + 3},
      {"Ctrl-R restores and goes on", "abc", {}, {"xy", Ctrl('R'), "\r"}, "abc", kFieldCol + 3},
      {"Ctrl-Q L restores", "abc", {}, {Ctrl('Y'), Ctrl('Q'), "l\r"}, "abc", kFieldCol + 3},
      {"Ctrl-Q y deletes to the end", "abcdef", {},
       {keys::kHome, keys::kRight, keys::kRight, Ctrl('Q'), "y\r"}, "ab", kFieldCol + 2},
      {"Ctrl-Q S and D move home and end", "abc", {}, {Ctrl('Q'), "sx", Ctrl('Q'), "Dy\r"}, "xabcy",
       kFieldCol + 5},
      {"Ctrl-Q then another key eats it", "abc", {}, {Ctrl('Q'), "xz\r"}, "abcz", kFieldCol + 4},
      {"word left twice, word right", "one two  three", {},
       {keys::kCtrlLeft, keys::kCtrlLeft, keys::kCtrlRight, "X\r"}, "one two  Xthree", kFieldCol + 10,
       0, 20},
      {"Ctrl-A at a word start and Ctrl-F to the end", "ab cd", {},
       {Ctrl('A'), Ctrl('A'), Ctrl('A'), "<", Ctrl('F'), Ctrl('F'), ">\r"}, "<ab cd>", kFieldCol + 7},
      {"Ctrl-S and Ctrl-D move, stopping at the ends", "ab", {},
       {Ctrl('D'), Ctrl('S'), Ctrl('S'), Ctrl('S'), Ctrl('S'), Ctrl('D'), "-\r"}, "a-b", kFieldCol + 2},
      {"Backspace then Del", "abcd", {}, {keys::kLeft, keys::kLeft, keys::kBackspace, keys::kDelete, "\r"},
       "ad", kFieldCol + 1},
      {"Backspace at the start and Del at the end do nothing", "ab", {},
       {keys::kDelete, keys::kHome, keys::kBackspace, Ctrl('G'), "\r"}, "b", kFieldCol},
      {"Ctrl-Home deletes to the start", "abcd", {}, {keys::kLeft, keys::kCtrlHome, "\r"}, "d", kFieldCol},
      {"Ctrl-End deletes to the end", "abcd", {}, {keys::kHome, keys::kRight, keys::kCtrlEnd, "\r"}, "a",
       kFieldCol + 1},
      {"Ctrl-T deletes the word and its blanks", "one two three", {}, {keys::kHome, Ctrl('T'), "\r"},
       "two three", kFieldCol, 0, 20},
      {"Ctrl-T on blanks deletes only the blanks", "ab   cd", {},
       {keys::kHome, keys::kRight, keys::kRight, Ctrl('T'), "\r"}, "abcd", kFieldCol + 2},
      {"Ctrl-X clears", "abc", {}, {Ctrl('X'), "\r"}, "", kFieldCol},
      {"unknown keys are ignored", "ab", {}, {keys::kF2, Ctrl('B'), keys::kUp, "\r"}, "ab", kFieldCol + 2},
      {"Ctrl-P enters a control character", "old", {}, {Ctrl('P'), Ctrl('A'), "\r"}, "\x01", kFieldCol + 1},
      {"Ctrl-P enters Enter itself", "", {}, {"a", Ctrl('P'), keys::kEnter, "\r"}, "a\r", kFieldCol + 2},
      {"Ctrl-P is dead when ctrl and field attributes match", "x", {}, {Ctrl('P'), "a\r"}, "xa",
       kFieldCol + 2, 0, 10, kField},
      {"scrolling keeps the cursor one right of the window", "",
       opt([](auto& o) { o.VisibleWidth = 5; }), {"abcdefghij\r"}, "abcdefghij", kFieldCol + 5},
      {"VisibleWidth not below maxLen means maxLen", "",
       opt([](auto& o) { o.VisibleWidth = 10; }), {"abcdefghij\r"}, "abcdefghij", kFieldCol + 10},
      {"scrolling back with Home", "abcdefghij", opt([](auto& o) { o.VisibleWidth = 5; }),
       {keys::kHome, keys::kRight, "\r"}, "abcdefghij", kFieldCol + 1},
  };
  // Every case starts from a new console and new options, so a tweak in one row can't leak into
  // the next.
  for (const EditCase& c : cases) RunEdit(c);
}

TEST(EditLine, DrawsPromptFieldAndControlCharacters) {
  // Ctrl-P makes the next key literal, so Ctrl-C is stored as byte 3. On screen it becomes the
  // letter 64 places higher, C, and the attribute alone sets it apart from a typed C.
  Rig rig({"ab", Ctrl('P'), Ctrl('C'), "\r"});
  std::string text;
  std::uint8_t aborted = 0;
  ui::EditLine(rig.entry, kLabel, kRow, kCol, 6, kPrompt, kField, kCtrl, aborted, text);
  EXPECT_EQ(text, "ab\x03");
  const console::Screen& s = rig.Screen();
  // Twelve columns take in the label's six and the field's six. The text fills three field columns
  // and the other three must be drawn as blanks, so that nothing older shows through.
  EXPECT_EQ(s.Text(kRow, kCol, 12), "Name: abC   ");
  EXPECT_EQ(s.Attr(kRow, kCol), kPrompt);
  EXPECT_EQ(s.Attr(kRow, kFieldCol - 1), kPrompt);
  EXPECT_EQ(s.Attr(kRow, kFieldCol), kField);
  EXPECT_EQ(s.Attr(kRow, kFieldCol + 2), kCtrl);  // Ctrl-C shown as C
  EXPECT_EQ(s.Attr(kRow, kFieldCol + 3), kField);  // blank fill to maxLen
  EXPECT_EQ(s.Attr(kRow, kFieldCol + 5), kField);
  EXPECT_EQ(s.Attr(kRow, kFieldCol + 6), 0x07);  // nothing beyond the field
}

TEST(EditLine, ScrollsWithVisibleWidth) {
  Rig rig({"abcdefghij", keys::kBackspace, keys::kBackspace, keys::kBackspace, "\r"});
  // Five columns show a text of up to ten characters. The window therefore has to scroll, and the
  // cursor may stand one column to its right when it is behind the last character.
  rig.entry.options.VisibleWidth = 5;
  // Must be switched on before the edit starts, as the frame numbers below count from the first
  // key.
  rig.backend.RecordFrames(true);
  std::string text;
  std::uint8_t aborted = 0;
  ui::EditLine(rig.entry, kLabel, kRow, kCol, 10, kPrompt, kField, kCtrl, aborted, text);
  EXPECT_EQ(text, "abcdefg");
  // A frame is the screen as a key is about to be read, so frames[k] shows the line after k keys.
  // The ten letters are keys 0 to 9, which makes frames[10] the full text and frames[11] the text
  // after the first Backspace.
  const auto& frames = rig.backend.Frames();
  ASSERT_GE(frames.size(), 11u);
  // Before each key: the window shows the characters around the cursor, and column
  // fieldStart + 5 (one right of the window) is never written.
  EXPECT_EQ(frames[5].Text(kRow, kFieldCol, 6), "abcde ");   // cursor at 6
  // The sixth letter moves the cursor to position 7, and the window slides by one: a leaves on the
  // left, f enters on the right.
  EXPECT_EQ(frames[6].Text(kRow, kFieldCol, 6), "bcdef ");   // cursor at 7
  EXPECT_EQ(frames[10].Text(kRow, kFieldCol, 6), "fghij ");  // cursor at 11
  EXPECT_EQ(frames[10].Attr(kRow, kFieldCol + 5), 0x07);
  // Backspace scrolls back while the text still fills the window.
  EXPECT_EQ(frames[11].Text(kRow, kFieldCol, 5), "efghi");
  // Three Backspaces leave the seven characters "abcdefg". The window shows the last five, and the
  // cursor still stands just behind them.
  EXPECT_EQ(rig.Screen().Text(kRow, kFieldCol, 5), "cdefg");
  EXPECT_EQ(rig.backend.SnapshotCursor().col, kFieldCol + 5);
}

TEST(EditLine, CursorShapesAndRestoredState) {
  Rig rig({"a", keys::kInsert, "b", Ctrl('P'), Ctrl('A'), keys::kInsert, "\r"});
  std::vector<CursorState::Shape> shapes;
  std::vector<bool> break_stop;
  // Wraps the keyboard so that the cursor shape and break state are sampled at the moment of each
  // wait, when the user would see them. BaseReadKey then takes the real key from the script;
  // without it the edit could not go on.
  rig.con.ReplaceKeyboardService([&] {
    shapes.push_back(rig.con.Cursor().GetShape());
    break_stop.push_back(rig.con.BreakStop());
    return rig.con.BaseReadKey();
  });
  // Hidden and at row 20, column 40 is a state that the edit itself does not produce, since it
  // works on row 5 with a visible cursor. Finding it again afterwards shows that it was saved and
  // put back.
  rig.con.HideCursor();
  rig.con.MoveCursorAbs(20, 40);
  const CursorState before = rig.con.Cursor();
  // The break stop has to be on at the start, or neither its being off during the edit nor its
  // return afterwards would show anything.
  ASSERT_TRUE(rig.con.BreakStop());

  std::string text;
  std::uint8_t aborted = 0;
  ui::EditLine(rig.entry, kLabel, kRow, kCol, 10, kPrompt, kField, kCtrl, aborted, text);
  EXPECT_EQ(text, "ab\x01");

  using S = CursorState::Shape;
  // One shape for each of the seven reads. Insert mode waits with a half block; after the first
  // Ins it is an underline for overwrite. The full block marks the single read after Ctrl-P, when
  // the next key is taken literally, and the second Ins brings the half block back before Enter.
  const std::vector<S> expected = {S::HalfBlock, S::HalfBlock, S::Underline, S::Underline,
                                   S::FullBlock, S::Underline, S::HalfBlock};
  EXPECT_EQ(shapes, expected);
  // The break stop is off at each wait, not just at the first, so Ctrl-Break can reach the editor
  // as a key.
  EXPECT_EQ(break_stop, std::vector<bool>(expected.size(), false));
  EXPECT_EQ(rig.con.Cursor(), before);
  EXPECT_TRUE(rig.con.BreakStop());
}

TEST(EditLine, CustomHookDecides) {
  Rig rig({"abc"});
  // A hook that accepts on any c: a program may replace the table.
  rig.entry.EditKeyHook = [](ui::Entry& e, KeyCode k) {
    // The key that a hook turns into EdAccept is not added to the text, so "abc" comes back as
    // "ab". Other keys go on to the standard table, which needs the entry because Ctrl-Q reads
    // another key through it.
    return k.Char() == 'c' ? EditCommand::EdAccept : ui::ClassifyEditKey(e, k);
  };
  std::string text;
  std::uint8_t aborted = 0;
  ui::EditLine(rig.entry, "", 1, 1, 10, kPrompt, kField, kCtrl, aborted, text);
  EXPECT_EQ(text, "ab");
}

// ---------------------------------------------------------------- number syntax

TEST(NumberSyntax, Integers) {
  struct Row {
    const char* text;
    // An empty value means that the text is no number. This keeps a refused text apart from a
    // valid 0.
    std::optional<std::int32_t> expected;
  };
  // The sign stands before the $: -$10 is -16, while $-1 is refused. Hexadecimal may use all 32
  // bits, so $FFFFFFFF is the pattern of -1, but $100000000 needs a 33rd. A decimal number may go
  // up to 2147483647 before its sign is applied, which is why -2147483648 is refused although the
  // type could hold it.
  const Row rows[] = {
      {"12", 12},           {"  12  ", 12},      {"+7", 7},
      {"-7", -7},           {"0", 0},            {"$1F", 31},
      {"$ff", 255},         {"-$10", -16},       {"$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", -1},    {"2147483647", 2147483647},
      {"$100000000", {}},   {"$", {}},           {"$g", {}},
      {"2147483648", {}},   {"-2147483648", {}}, {"99999999999999999999", {}},
      {"", {}},             {"   ", {}},         {"-", {}},
      {"1 2", {}},          {"12a", {}},         {"1.0", {}},
      {"+-1", {}},          {"- 1", {}},         {"$-1", {}},
      {"1E2", {}},
  };
  for (const Row& r : rows) {
    // The quotes make blanks visible in a failure message, where "" and "   " would otherwise look
    // alike.
    SCOPED_TRACE(std::string("\"") + r.text + '"');
    EXPECT_EQ(ui::ParseLongInt(r.text), r.expected);
  }
}

TEST(NumberSyntax, Reals) {
  struct Row {
    const char* text;
    const char* expected;  // nullptr: invalid
  };
  // A decimal point needs digits on both sides, so "5." and ".5" are refused. 1E38 still fits and
  // 1E39 is too large. Small values behave differently: 1E-63 is accepted and becomes 0, while
  // 1E-64 is refused.
  const Row rows[] = {
      {"5", "5"},          {" 12 ", "12"},     {"-2.5", "-2.5"},   {"+2.5", "2.5"},
      {"3.7", "3.7"},      {"0.003", "0.003"}, {"1E3", "1000"},    {"1.5e-2", "0.015"},
      {"2E+2", "200"},     {"1E38", "1E38"},   {"1E-63", "0"},     {"007.50", "7.5"},
      {"5.", nullptr},     {".5", nullptr},    {"1E39", nullptr},  {"1E63", nullptr},
      {"1E64", nullptr},   {"1E-64", nullptr}, {"1E", nullptr},    {"E5", nullptr},
      {"1E2.5", nullptr},  {"", nullptr},      {"-", nullptr},     {"1.2.3", nullptr},
      {"1,5", nullptr},    {"$10", nullptr},   {"1 E2", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string("\"") + r.text + '"');
    const std::optional<Real48> got = ui::ParseReal(r.text);
    if (r.expected == nullptr) {
      EXPECT_FALSE(got.has_value());
    } else {
      // An ASSERT, because the next check dereferences the result, which must not happen when it
      // is empty.
      ASSERT_TRUE(got.has_value());
      // Truncated exactly from the text, as the decimal conversion does.
      EXPECT_TRUE(*got == Real48::Decimal(r.expected)) << got->ToDouble();
    }
  }
}

// ---------------------------------------------------------------- number readers

TEST(ReadReal, PrefillAndFirstKey) {
  struct Row {
    const char* name;
    std::vector<ScriptStep> keys;
    const char* expected;
  };
  // The first key decides what becomes of the prefill "0.00". A 3 replaces it and gives 3. End
  // counts as an edit key and keeps it, so the 3 that follows lands behind it and gives 0.003.
  const Row rows[] = {
      {"typing replaces 0.00", {"3\r"}, "3"},
      {"End then 3 appends", {keys::kEnd, "3\r"}, "0.003"},
      {"Enter keeps the value", {"\r"}, "0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Rig rig(r.keys);
    rig.backend.RecordFrames(true);
    Real48 value;
    std::uint8_t aborted = 9;
    // A minimum and maximum that are both zero mean no range check; otherwise 3 would be refused
    // here. The 2 before them is the number of decimals in the prefill.
    ui::ReadReal(rig.entry, "Course Number?  ", 5, 1, 6, kPrompt, kField, 2, Real48{}, Real48{},
                 aborted, value);
    EXPECT_EQ(aborted, 0);
    EXPECT_TRUE(value == Real48::Decimal(r.expected)) << value.ToDouble();
    // The prompt takes columns 1 to 16, so the field starts at 17. Frame 0 is the screen before
    // the first key, when the prefill is still untouched.
    EXPECT_EQ(rig.backend.Frames().at(0).Text(5, 17, 6), "0.00  ");
  }
}

TEST(ReadReal, NegativeValueKeepsItsSign) {
  // One script serves two calls: Enter ends the first, then 1 and Esc belong to the second, which
  // must put "-2.50" back over the typed 1.
  Rig rig({"\r", "1", keys::kEsc});
  Real48 value = Real48::Of(-2.5);
  std::uint8_t aborted = 0;
  ui::ReadReal(rig.entry, "", 1, 1, 6, kPrompt, kField, 2, Real48{}, Real48{}, aborted, value);
  EXPECT_EQ(aborted, 0);
  EXPECT_TRUE(value == Real48::Of(-2.5)) << value.ToDouble();
  EXPECT_EQ(rig.con.GetScreen().Text(1, 1, 6), "-2.50 ");
  ui::ReadReal(rig.entry, "", 2, 1, 6, kPrompt, kField, 2, Real48{}, Real48{}, aborted, value);
  EXPECT_EQ(aborted, 1);
  EXPECT_EQ(rig.con.GetScreen().Text(2, 1, 6), "-2.50 ");
}

// The field shows the value rounded and cut to its width; Enter on that text must not
// turn the stored number into what the field could show.
TEST(ReadReal, AcceptingTheShownTextKeepsAValueItCannotShow) {
  struct Row {
    const char* name;
    double value;
    const char* shown;
  };
  // With two decimals 1234.5625 becomes "1234.56", seven characters, and the six-column field cuts
  // it to "1234.5". Reading either shown text back would store 1234.5 or 0 in place of the real
  // value.
  const Row rows[] = {
      {"wider than the field", 1234.5625, "1234.5"},
      {"finer than the decimals", 0.001, "0.00  "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Rig rig({"\r"});
    Real48 value = Real48::Of(r.value);
    std::uint8_t aborted = 0;
    ui::ReadReal(rig.entry, "", 1, 1, 6, kPrompt, kField, 2, Real48{}, Real48{}, aborted, value);
    EXPECT_EQ(rig.con.GetScreen().Text(1, 1, 6), r.shown);
    EXPECT_TRUE(value == Real48::Of(r.value)) << value.ToDouble();
  }
  // An edit that changes the text takes the new number as usual.
  Rig rig({keys::kBackspace, keys::kBackspace, "\r"});
  // The field starts as "1234.5". Two Backspaces are needed: after one it would read "1234.",
  // which is no valid number because a point must have digits behind it.
  Real48 value = Real48::Of(1234.5625);
  std::uint8_t aborted = 0;
  ui::ReadReal(rig.entry, "", 1, 1, 6, kPrompt, kField, 2, Real48{}, Real48{}, aborted, value);
  EXPECT_TRUE(value == Real48::Of(1234)) << value.ToDouble();
}

// Only a field accepted without an edit keeps the stored value; typed text is the
// number, even when it reads like the prefill (0.125 shows as 0.13).
TEST(ReadReal, TypedTextIsTheNumberEvenWhenItReadsLikeThePrefill) {
  struct Row {
    const char* name;
    std::vector<ScriptStep> keys;
    const char* expected;
  };
  // What counts is whether an edit is in force at Enter, not how the text reads. Ctrl-R takes the
  // 9 back and with it the edit, so 0.125 stays. Backspace and 3 produce the same "0.13" as the
  // prefill, yet they are typed text and give 0.13. In the last row the refused x stays in the
  // field, so Backspace has to remove it first.
  const Row rows[] = {
      {"Enter", {"\r"}, "0.125"},
      {"cursor keys only", {keys::kHome, keys::kEnd, "\r"}, "0.125"},
      {"an edit undone with Ctrl-R", {"9", Ctrl('R'), "\r"}, "0.125"},
      {"typed over", {"0.13\r"}, "0.13"},
      {"cleared and typed", {Ctrl('Y'), "0.13\r"}, "0.13"},
      {"last digit typed again", {keys::kBackspace, "3\r"}, "0.13"},
      {"after an invalid number", {"x\r", keys::kBackspace, "0.13\r"}, "0.13"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Rig rig(r.keys);
    Real48 value = Real48::Decimal("0.125");
    std::uint8_t aborted = 0;
    ui::ReadReal(rig.entry, "", 1, 1, 7, kPrompt, kField, 2, Real48{}, Real48{}, aborted, value);
    // The screen reads the same for both outcomes, as 0.125 is shown as 0.13 too. Only the value
    // check below can tell them apart.
    EXPECT_EQ(rig.con.GetScreen().Text(1, 1, 4), "0.13");
    EXPECT_TRUE(value == Real48::Decimal(r.expected)) << value.ToDouble();
  }
}

TEST(NumberReaders, EscRedisplaysOldValueAndRestoresTrim) {
  Rig rig({"7", keys::kEsc, "9", keys::kEsc});
  // Trimming is on by default, so it is turned off here to show that the readers give back the
  // caller's setting and not merely the default, even when they end with Esc.
  rig.entry.options.TrimResult = false;
  Real48 real = Real48::Of(101);
  std::uint8_t aborted = 0;
  ui::ReadReal(rig.entry, "No: ", 3, 1, 8, kPrompt, kField, 2, Real48{}, Real48{}, aborted, real);
  EXPECT_EQ(aborted, 1);
  EXPECT_TRUE(real == Real48::Of(101));
  // The prompt takes four columns, so the eight-column field runs from 5 to 12. The ninth
  // character read here lies just outside it and must be blank.
  EXPECT_EQ(rig.con.GetScreen().Text(3, 5, 9), "101.00   ");
  EXPECT_EQ(rig.con.GetScreen().Attr(3, 12), kField);
  EXPECT_FALSE(rig.entry.options.TrimResult);

  std::int32_t n = -42;
  ui::ReadLongInt(rig.entry, "", 4, 1, 5, kPrompt, kField, 0, 0, aborted, n);
  EXPECT_EQ(aborted, 1);
  EXPECT_EQ(n, -42);
  EXPECT_EQ(rig.con.GetScreen().Text(4, 1, 6), "-42   ");
  EXPECT_FALSE(rig.entry.options.TrimResult);
}

TEST(NumberReaders, InvalidMessageOrBellByPromptLength) {
  const std::string change_prompt = "Please enter the Course Number (or <Esc>):    ";
  // The row's name and its 53 columns depend on this length, so a change to the prompt's wording
  // stops the test here.
  ASSERT_EQ(change_prompt.size(), 46u);
  struct Row {
    const char* name;
    std::string prompt;
    bool message;
  };
  // The message is 32 characters long and needs one column more than that. A 26-character prompt
  // gives 26 + 6 + 1 = 33 columns and just makes room; with 25 there are 32, and the reader rings
  // the bell instead.
  const Row rows[] = {
      {"46-char prompt: message over 53 columns", change_prompt, true},
      {"n = 33: message", std::string(26, 'p'), true},
      {"n = 32: bell", std::string(25, 'p'), false},
      {"16-char prompt: bell", "Course Number?  ", false},
      {"empty prompt: bell", "", false},
  };
  const std::string message = "Invalid number. Press any key...";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The columns that the line owns: the prompt, the field's six, and one more where the cursor
    // stands behind a full field.
    const int n = 6 + static_cast<int>(r.prompt.size()) + 1;
    Rig rig({" abc \r"});
    // The message waits for a key and swallows it. With the bell there is no such wait, so an x
    // sent there would land in the field and spoil the number.
    if (r.message) rig.Type({"x"});
    // The 5 replaces the refused text as a first typed character does, so the value becomes 5 and
    // not something like "abc5".
    rig.Type({"5\r"});
    rig.backend.RecordFrames(true);
    rig.entry.options.TrimResult = false;  // forced on while the reader runs
    rig.con.PutText("M", 24, n + 1, 0x07);  // just right of where a message may reach
    std::int32_t value = 0;
    std::uint8_t aborted = 0;
    ui::ReadLongInt(rig.entry, r.prompt, 24, 1, 6, kPrompt, kField, 0, 0, aborted, value);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(aborted, 0);
    EXPECT_EQ(rig.backend.Bells(), r.message ? 0 : 1);
    EXPECT_FALSE(rig.entry.options.TrimResult);
    const auto& frames = rig.backend.Frames();
    // With the bell there are exactly eight reads: six up to the refused Enter, then 5 and Enter.
    // The message adds one for its dismissal. Both leave frames[7] in range.
    ASSERT_GE(frames.size(), 8u);
    // Six keys up to the rejected Enter; frame 6 is the wait after it.
    const console::Screen& after = frames[6];
    if (r.message) {
      // The message is padded to n columns, so it covers prompt and field completely and no rest
      // of either stays behind it.
      EXPECT_EQ(after.Text(24, 1, n), ui::PadRight(message, static_cast<std::size_t>(n)));
      EXPECT_EQ(after.Attr(24, 1), kField);
      EXPECT_EQ(after.Attr(24, n), kField);
      EXPECT_EQ(after.Text(24, n + 1, 1), "M");
      // Then the field comes back with the rejected (trimmed) text for editing.
      EXPECT_EQ(frames[7].Text(24, 1, n), r.prompt + "abc    ");
    } else {
      // Without a message the prompt stays, and the text is back in the field without its outer
      // blanks: three letters and four blanks make up the field's six columns and the cursor's
      // one.
      EXPECT_EQ(after.Text(24, 1, n), r.prompt + "abc    ");
    }
  }
}

TEST(NumberReaders, IntegerRanges) {
  struct Row {
    const char* name;
    bool long_int;
    // Two zeros switch the range check off. ReadInteger still keeps to 16 bits then, so it takes
    // 32767 and refuses 32768, while ReadLongInt takes 2147483647.
    std::int32_t min, max;
    const char* typed;
    bool accepted;
  };
  const Row rows[] = {
      {"0..99 rejects 100", false, 0, 99, "100", false},
      {"0..99 rejects -1", false, 0, 99, "-1", false},
      {"0..99 takes 99", false, 0, 99, "99", true},
      {"0..99 takes 0", false, 0, 99, "0", true},
      {"0,0 takes -32768", false, 0, 0, "-32768", true},
      {"0,0 takes 32767", false, 0, 0, "32767", true},
      {"0,0 rejects 32768", false, 0, 0, "32768", false},
      {"hex in range", false, -5, 5, "$5", true},
      {"empty is invalid", false, 0, 0, "", false},
      {"12 with blanks", false, 0, 99, "  12 ", true},
      {"long 0,0 is unchecked", true, 0, 0, "2147483647", true},
      {"long range", true, 10, 20, "21", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A typed Enter alone keeps the shown value; clear it first for "".
    Rig rig({Ctrl('Y'), r.typed, "\r"});
    // A refused number leaves the reader waiting in the field, so these rows need Esc to end the
    // call. No key is needed to dismiss a message: with an empty prompt the line is too short for
    // one, and the bell rings.
    if (!r.accepted) rig.Type({keys::kEsc});
    std::uint8_t aborted = 0;
    std::int32_t got = 0;
    if (r.long_int) {
      std::int32_t v = 1;
      ui::ReadLongInt(rig.entry, "", 1, 1, 10, kPrompt, kField, r.min, r.max, aborted, v);
      got = v;
    } else {
      std::int16_t v = 1;
      // The narrowing loses nothing, because the rows for ReadInteger have limits between -5 and
      // 99.
      ui::ReadInteger(rig.entry, "", 1, 1, 6, kPrompt, kField, static_cast<std::int16_t>(r.min),
                      static_cast<std::int16_t>(r.max), aborted, v);
      got = v;
    }
    EXPECT_EQ(aborted, r.accepted ? 0 : 1);
    EXPECT_EQ(rig.backend.Bells(), r.accepted ? 0 : 1);
    if (r.accepted) {
      // Parsing the typed text again gives the expected number for "$5" and "  12 " as well. The
      // dereference relies on accepted rows holding a valid number.
      EXPECT_EQ(got, *ui::ParseLongInt(r.typed));
    } else {
      // Esc leaves the variable at its starting 1, which differs from every number that the
      // accepted rows produce.
      EXPECT_EQ(got, 1);
    }
  }
}

TEST(ReadReal, Range) {
  struct Row {
    const char* typed;
    bool accepted;
  };
  // Both limits belong to the range: 1 and 4 are taken, while 0.5 and 4.5 fall just outside.
  const Row rows[] = {{"4.5", false}, {"0.5", false}, {"4", true}, {"1", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    Rig rig({r.typed, "\r"});
    if (!r.accepted) rig.Type({keys::kEsc});
    Real48 value = Real48::Of(2);
    std::uint8_t aborted = 0;
    ui::ReadReal(rig.entry, "", 1, 1, 6, kPrompt, kField, 1, Real48::Of(1), Real48::Of(4), aborted, value);
    EXPECT_EQ(aborted, r.accepted ? 0 : 1);
    // An accepted row must give the typed number; a refused one ends with Esc and keeps the
    // starting 2.
    EXPECT_TRUE(value == (r.accepted ? Real48::Decimal(r.typed) : Real48::Of(2)));
  }
}

// ---------------------------------------------------------------- choices

TEST(ReadYesNo, Table) {
  struct Row {
    const char* name;
    char default_answer;
    std::vector<ScriptStep> keys;
    bool expected;
    const char* shown;  // the row from the prompt's column
    bool echo = false;
  };
  // The letter in brackets is the default in capitals, whichever case the caller passed. Without a
  // usable default there are no brackets and Enter is ignored, so the "\r" in those two rows must
  // be passed over before y or N answers.
  const Row rows[] = {
      {"default n: Enter answers no, other keys ignored", 'n', {"x", keys::kF2, "\r"}, false,
       "Quit? [N]  "},
      {"default Y: Enter answers yes", 'Y', {"\r"}, true, "Quit? [Y]  "},
      {"default y, lower-case n", 'y', {"n"}, false, "Quit? [Y]  "},
      {"no default: Enter ignored", '\0', {"\r", "y"}, true, "Quit?  "},
      {"a default other than Y/N is none", 'x', {"\r", "N"}, false, "Quit?  "},
      {"echo writes the answer after the prompt", 'n', {"\r"}, false, "Quit? [N] N", true},
      // Scan codes from 80h up must not wrap onto Enter (8Dh + 128) or Esc (9Bh + 128).
      {"Ctrl-Up and Alt-Left are no answer", 'n', {KeyCode{0x8D00}, KeyCode{0x9B00}, "y"}, true,
       "Quit? [N]  "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Rig rig(r.keys);
    rig.entry.options.EchoChoice = r.echo;
    rig.backend.RecordFrames(true);
    EXPECT_EQ(ui::ReadYesNo(rig.entry, "Quit?", 2, 3, 0x1E, r.default_answer), r.expected);
    // The reader must leave the caller's echo setting as it found it, in the rows with echo on as
    // well as off.
    EXPECT_EQ(rig.entry.options.EchoChoice, r.echo);
    // The width comes from the expected text, so its trailing blanks are compared too. That is how
    // a row without echo proves that no answer was written behind the prompt.
    EXPECT_EQ(rig.con.GetScreen().Text(2, 3, static_cast<int>(std::string_view(r.shown).size())), r.shown);
    // The answer is never echoed while the question waits.
    EXPECT_EQ(rig.backend.Frames().back().Text(2, 3, 11).find("] N"), std::string::npos);
    EXPECT_TRUE(rig.backend.Script().Empty());
  }
}

TEST(ReadChoiceKey, EchoExtendedKeysAndCursor) {
  const console::MenuKeySet set{'A', console::menukeys::kDown};
  {
    // The set holds a capital A, so b is passed over and a small a has to match as 'A', which is
    // also the form that comes back and is echoed.
    Rig rig({"b", "a"});
    rig.entry.options.EchoChoice = true;
    rig.backend.RecordFrames(true);
    rig.con.MoveCursorAbs(20, 70);
    const CursorState before = rig.con.Cursor();
    // 0 is not in the set, so the check on key fails if the reader returns without storing a
    // choice.
    console::MenuKeyChar key = 0;
    ui::ReadChoiceKey(rig.entry, "Pick:", 3, 1, 0x1A, set, key);
    EXPECT_EQ(key, 'A');
    // Frame 1 is the screen before the second key, when b has been read and refused.
    EXPECT_EQ(rig.backend.Frames().at(1).Text(3, 1, 7), "Pick:  ");  // b not echoed
    EXPECT_EQ(rig.con.GetScreen().Text(3, 1, 7), "Pick:A ");
    EXPECT_EQ(rig.backend.SnapshotCursor().GetShape(), CursorState::Shape::Underline);
    // The snapshot keeps the cursor of the last wait, in column 6 right behind the five characters
    // of "Pick:". The console's own cursor is already back at row 20, column 70, as the next check
    // shows.
    EXPECT_EQ(rig.backend.SnapshotCursor().col, 6);
    EXPECT_EQ(rig.con.Cursor(), before);
    EXPECT_TRUE(rig.con.BreakStop());
  }
  {
    // Extended keys go through the same set: Up is not in it and is passed over, Down is and comes
    // back as its menu key value.
    Rig rig({keys::kUp, keys::kDown});
    rig.entry.options.HideChoiceCursor = true;
    console::MenuKeyChar key = 0;
    ui::ReadChoiceKey(rig.entry, "Pick:", 3, 1, 0x1A, set, key);
    EXPECT_EQ(key, console::menukeys::kDown);
    // Looks at the cursor during the wait, where the first block had an underline; with
    // HideChoiceCursor on, none may show there.
    EXPECT_FALSE(rig.backend.SnapshotCursor().Visible());
  }
}

}  // namespace
