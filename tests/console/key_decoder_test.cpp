// Terminal bytes to keys: every sequence of the table, the lone Esc's wait, split input.
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace console {
namespace {

using std::chrono::milliseconds;

// Byte strings written as terminal.md writes them: \E is ESC.
std::string Bytes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Near the end substr just returns a shorter piece, so a final backslash is compared without
    // reading past the text.
    if (text.substr(i, 2) == "\\E") {
      out += '\x1b';
      // Steps over the E; the loop's own step passes the backslash.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

KeyCode K(std::uint16_t code) { return KeyCode{code}; }
// The cast matters for bytes from 80h up, such as 82h for e acute: a signed char would be
// negative.
KeyCode Ch(char c) { return CharKey(static_cast<std::uint8_t>(c)); }
// What modifier number 16 means: the number less one is a set of bits, 1 Shift, 2 Alt, 4 Ctrl and
// 8 Meta, and Meta counts as Alt. So 5 is Ctrl, 9 is Alt, and 16 has all of them.
constexpr int kAllMods = keymods::kShift | keymods::kAlt | keymods::kCtrl;

// Takes the finished keys in order. Bytes of an unfinished sequence stay in the decoder, so
// callers check Pending as well.
std::vector<KeyCode> Drain(KeyDecoder& d) {
  std::vector<KeyCode> keys;
  while (auto k = d.Next()) keys.push_back(*k);
  return keys;
}

// One input and the whole list of keys it must give; an empty list means that the bytes are
// swallowed.
struct Row {
  const char* name;
  const char* bytes;
  std::vector<KeyCode> keys;
  bool idle_after = false;  // the row ends in something only the timeout resolves
};

// Every form of the acceptance list, modifiers, rxvt and Linux console variants,
// control bytes, Alt, UTF-8 and unknown sequences.
const std::vector<Row>& Rows() {
  // Built once and shared by the tests that feed it whole and split, so a new row gets both. For
  // example, \E[1;5D has 5 - 1 = 4, Ctrl, and the final D for Left, which gives Ctrl-Left; rxvt
  // marks Ctrl by ending with ^ and Shift by ending with $. Some literals are broken before an "a"
  // because a hex escape would take that letter as another digit.
  static const std::vector<Row> rows = {
      {"F1 ss3", "\\EOP", {keys::kF1}},
      {"F1 rxvt", "\\E[11~", {keys::kF1}},
      {"F1 linux", "\\E[[A", {keys::kF1}},
      {"F2 ss3", "\\EOQ", {keys::kF2}},
      {"F3 tilde", "\\E[13~", {keys::kF3}},
      {"F4 linux", "\\E[[D", {keys::kF4}},
      {"F5 tilde", "\\E[15~", {keys::kF5}},
      {"F5 linux", "\\E[[E", {keys::kF5}},
      {"F6", "\\E[17~", {keys::kF6}},
      {"F9", "\\E[20~", {keys::kF9}},
      {"F10", "\\E[21~", {keys::kF10}},
      {"Shift-F1", "\\E[1;2P", {keys::kShiftF1}},
      {"Ctrl-F1 xterm", "\\E[1;5P", {keys::kCtrlF1}},
      {"Ctrl-F1 rxvt", "\\E[11^", {keys::kCtrlF1}},
      {"Alt-F1 xterm", "\\E[1;3P", {keys::kAltF1}},
      {"Alt-F1 rxvt", "\\E\\E[11~", {keys::kAltF1}},
      {"Alt-F1 esc+ss3", "\\E\\EOP", {keys::kAltF1}},
      {"Ctrl-Shift-F1 is Ctrl-F1", "\\E[1;6P", {keys::kCtrlF1}},
      {"Meta-F1 is Alt-F1", "\\E[1;9P", {keys::kAltF1}},
      // konsole's SS3 forms with a modifier.
      {"Alt-F1 konsole", "\\EO3P", {keys::kAltF1}},
      {"Shift-F2 konsole", "\\EO2Q", {K(0x5500)}},
      {"Ctrl-F4 konsole", "\\EO5S", {K(0x6100)}},
      {"Meta-F3 konsole", "\\EO9R", {K(0x6A00)}},
      {"Alt-O then a digit", "\\EO3", {AltLetterKey('O'), Ch('3')}, true},
      {"Alt-O then digits and Enter", "\\EO12\r", {AltLetterKey('O'), Ch('1'), Ch('2'), keys::kEnter}},
      // The second keys for help: Alt-? (or Alt-/) is F1, Alt-I is Alt-F1.
      {"Alt-? is F1", "\\E?", {keys::kF1}},
      {"Alt-/ is F1", "\\E/", {keys::kF1}},
      {"Alt-i is Alt-F1", "\\Ei", {keys::kAltF1}},
      {"Alt-I is Alt-F1", "\\EI", {keys::kAltF1}},
      {"Alt-H stays Alt-H", "\\Eh", {K(0x2300)}},
      {"Shift-F10", "\\E[21;2~", {K(0x5D00)}},
      {"Alt-F10", "\\E[21;3~", {K(0x7100)}},
      {"Up", "\\E[A", {keys::kUp}},
      {"Up app", "\\EOA", {keys::kUp}},
      {"Down app", "\\EOB", {keys::kDown}},
      {"Right", "\\E[C", {keys::kRight}},
      {"Left app", "\\EOD", {keys::kLeft}},
      {"Shift-Up is Up", "\\E[1;2A", {keys::kUp}},
      {"Alt-Up", "\\E[1;3A", {K(0x9800)}},
      {"Ctrl-Up", "\\E[1;5A", {K(0x8D00)}},
      {"Home csi", "\\E[H", {keys::kHome}},
      {"Home ss3", "\\EOH", {keys::kHome}},
      {"Home tmux", "\\E[1~", {keys::kHome}},
      {"Home rxvt", "\\E[7~", {keys::kHome}},
      {"End csi", "\\E[F", {keys::kEnd}},
      {"End ss3", "\\EOF", {keys::kEnd}},
      {"End tmux", "\\E[4~", {keys::kEnd}},
      {"End rxvt", "\\E[8~", {keys::kEnd}},
      {"PgUp", "\\E[5~", {keys::kPageUp}},
      {"PgDn", "\\E[6~", {keys::kPageDown}},
      {"Ins", "\\E[2~", {keys::kInsert}},
      {"Del", "\\E[3~", {keys::kDelete}},
      {"Shift-Ins rxvt", "\\E[2$", {keys::kInsert}},
      {"Ctrl-PgUp", "\\E[5;5~", {K(0x8400)}},
      {"Ctrl-PgDn rxvt", "\\E[6^", {K(0x7600)}},
      {"Ctrl-Left xterm", "\\E[1;5D", {keys::kCtrlLeft}},
      {"Ctrl-Left rxvt", "\\EOd", {keys::kCtrlLeft}},
      {"Ctrl-Right xterm", "\\E[1;5C", {keys::kCtrlRight}},
      {"Ctrl-Right rxvt", "\\EOc", {keys::kCtrlRight}},
      {"Ctrl-Home xterm", "\\E[1;5H", {keys::kCtrlHome}},
      {"Ctrl-Home rxvt", "\\E[7^", {keys::kCtrlHome}},
      {"Ctrl-End xterm", "\\E[1;5F", {keys::kCtrlEnd}},
      {"Ctrl-End rxvt", "\\E[8^", {keys::kCtrlEnd}},
      {"Alt-Del", "\\E[3;3~", {K(0xA300)}},
      {"Shift-Tab", "\\E[Z", {keys::kShiftTab}},
      {"Backspace DEL", "\x7f", {keys::kBackspace}},
      {"Backspace BS", "\x08", {keys::kBackspace}},
      {"Enter CR", "\r", {keys::kEnter}},
      {"Enter LF", "\n", {keys::kEnter}},
      {"Tab", "\t", {keys::kTab}},
      {"Ctrl-A", "\x01", {K(0x1E01)}},
      {"Ctrl-C", "\x03", {K(0x2E03)}},
      {"letters", "aZ5 ", {Ch('a'), Ch('Z'), Ch('5'), Ch(' ')}},
      {"Alt-x", "\\Ex", {AltLetterKey('x')}},
      {"Alt-X", "\\EX", {K(0x2D00)}},
      {"Alt-a then b", "\\Eab", {K(0x1E00), Ch('b')}},
      {"Alt-1", "\\E1", {K(0x7800)}},
      {"Alt-0", "\\E0", {K(0x8100)}},
      {"Esc then Enter", "\\E\r", {keys::kEsc, keys::kEnter}},
      {"Esc then Backspace", "\\E\x7f", {keys::kEsc, keys::kBackspace}},
      {"Esc Esc then a", "\\E\\Ea", {keys::kEsc, K(0x1E00)}},
      {"Esc Esc alone", "\\E\\E", {keys::kEsc, keys::kEsc}, true},
      {"lone Esc", "\\E", {keys::kEsc}, true},
      {"Alt-Shift-O alone", "\\EO", {AltLetterKey('O')}, true},
      {"Alt-O then Enter", "\\EO\r", {AltLetterKey('O'), keys::kEnter}},
      {"unfinished csi", "\\E[1;", {keys::kEsc, Ch('['), Ch('1'), Ch(';')}, true},
      {"keys around a sequence", "a\\E[Ab", {Ch('a'), keys::kUp, Ch('b')}},
      {"two sequences", "\\EOP\\E[6~", {keys::kF1, keys::kPageDown}},
      {"unknown tilde skipped", "\\E[99~x", {Ch('x')}},
      {"unknown private csi skipped", "\\E[>0;1;2cq", {Ch('q')}},
      {"unknown intermediate csi skipped", "\\E[2 qq", {Ch('q')}},
      {"unknown modifier skipped", "\\E[1;77Ax", {Ch('x')}},
      // The edges of the number forms: the highest modifier, one past it, leading zeros.
      {"Meta with all three on Up", "\\E[1;16A", {NamedKeyCode(NamedKey::Up, kAllMods)}},
      {"modifier 17 skipped", "\\E[1;17Ax", {Ch('x')}},
      {"modifier 1 skipped", "\\E[1;1Ax", {Ch('x')}},
      {"number without modifier skipped", "\\E[5Ax", {Ch('x')}},
      {"leading zero skipped", "\\E[05~x\\E[1;05Ax\\EO05Px", {Ch('x'), Ch('x'), Ch('x')}},
      {"F12 with the highest modifier", "\\E[24;16~", {NamedKeyCode(NamedKey::F12, kAllMods)}},
      {"Shift-F12 rxvt", "\\E[24$", {NamedKeyCode(NamedKey::F12, keymods::kShift)}},
      {"konsole's highest modifier", "\\EO16S", {NamedKeyCode(NamedKey::F4, kAllMods)}},
      {"modifier on a plain rxvt final skipped", "\\E[5;5$x", {Ch('x')}},
      {"unknown ss3 skipped", "\\EOxq", {Ch('q')}},
      {"unknown linux skipped", "\\E[[Zq", {Ch('q')}},
      {"unknown alt sequence skipped", "\\E\\E[99~q", {Ch('q')}},
      {"malformed csi dropped", "\\E[1\x01", {K(0x1E01)}},
      {"utf-8 e acute", "\xc3\xa9", {Ch('\x82')}},
      {"utf-8 n tilde and shade", "\xc3\xb1\xe2\x96\x91", {Ch('\xa4'), Ch('\xb0')}},
      {"utf-8 nbsp", "\xc2\xa0", {Ch('\xff')}},
      {"utf-8 without a glyph ignored", "\xe2\x82\xac" "a", {Ch('a')}},
      {"utf-8 smiley is not Ctrl-A", "\xe2\x98\xba" "a", {Ch('a')}},
      {"utf-8 four bytes ignored", "\xf0\x9f\x98\x80" "a", {Ch('a')}},
      {"utf-8 overlong ignored", "\xc0\xaf" "a", {Ch('a')}},
      {"utf-8 stray continuation ignored", "\x80" "a", {Ch('a')}},
      {"utf-8 broken lead ignored", "\xc3" "a", {Ch('a')}},
      {"utf-8 unfinished at the end", "a\xe2\x96", {Ch('a')}, true},
      // Answers to the start-up queries are never keys.
      {"cursor style reply", "a\\EP1$r2 q\\E\\b", {Ch('a'), Ch('b')}},
      {"cursor style reply ended by BEL", "\\EP1$r6 q\ab", {Ch('b')}},
      {"reply for a setting not known", "\\EP0$r\\E\\x", {Ch('x')}},
      {"device attributes", "\\E[?62;22cx", {Ch('x')}},
      {"mode report", "\\E[?2026;2$yx", {Ch('x')}},
      {"cursor colour reply", "\\E]12;rgb:0000/0000/0000\\E\\x", {Ch('x')}},
      {"cursor colour reply ended by BEL", "\\E]12;rgb:ffff/ffff/ffff\ax", {Ch('x')}},
      {"Esc then ] is still Esc", "\\E]x", {keys::kEsc, Ch(']'), Ch('x')}},
      {"Esc then ] at a pause", "\\E]", {keys::kEsc, Ch(']')}, true},
      {"answer cut short at a pause", "\\E[?62;2", {}, true},
      {"xterm's device attributes, 35 bytes", "\\E[?64;1;2;6;9;15;16;17;18;21;22;28cx", {Ch('x')}},
      {"unfinished reply dropped at a pause", "\\EP1$r2 ", {}, true},
      {"reply cut short by a key", "\\EP1$r2\\E[A", {keys::kUp}},
      {"Alt-Shift-P then a letter", "\\EPx", {AltLetterKey('P'), Ch('x')}},
      {"Alt-Shift-P then digits", "\\EP12x", {AltLetterKey('P'), Ch('1'), Ch('2'), Ch('x')}},
      {"Alt-Shift-P alone", "\\EP", {AltLetterKey('P')}, true},
  };
  return rows;
}

// Feeds the parts with no time between them, so the result may depend on the bytes but not on how
// they were cut. Rows without idle_after get no Idle call at all: their keys must be ready from
// the bytes alone.
void FeedAndCheck(KeyDecoder& d, const Row& row, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) d.Feed(part);
  if (row.idle_after) {
    // Checked before the idle time, so a row marked idle_after that was in fact already decided
    // fails here.
    EXPECT_TRUE(d.Pending());
    // Exactly the timeout is enough to settle what is pending, as Esc, as plain keys or as
    // nothing.
    d.Idle(d.EscTimeout());
  }
  EXPECT_EQ(Drain(d), row.keys);
  // Nothing may be left half read, or it would join up with the next key typed.
  EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoder, DecodesEachRowFedWhole) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    // A new decoder for each row, so no leftover state can help or spoil the next one.
    KeyDecoder d;
    FeedAndCheck(d, row, {Bytes(row.bytes)});
  }
}

TEST(KeyDecoder, DecodesEachRowSplitAtEveryPoint) {
  for (const Row& row : Rows()) {
    const std::string bytes = Bytes(row.bytes);
    // Cuts between any two bytes, including inside a UTF-8 character or right after ESC. A row of
    // one byte has no cut and skips this loop.
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(row.name) + " cut at " + std::to_string(cut));
      KeyDecoder d;
      FeedAndCheck(d, row, {bytes.substr(0, cut), bytes.substr(cut)});
    }
    SCOPED_TRACE(std::string(row.name) + " byte by byte");
    // Feeding one byte at a time leaves the decoder in each of its middle states in turn, which a
    // single cut cannot do in one run.
    std::vector<std::string> singles;
    for (char c : bytes) singles.emplace_back(1, c);
    KeyDecoder d;
    FeedAndCheck(d, row, singles);
  }
}

// The cursor style and the device attributes, whole or byte by byte.
TEST(KeyDecoder, TakesTheAnswersToTheStartUpQueries) {
  struct Case {
    const char* name;
    const char* bytes;
    // Empty when no style was reported. That differs from 0, which is a real answer, as the VTE
    // row shows; a reply that refuses the request or concerns another setting leaves it empty.
    std::optional<int> style;
    // True once a device attributes reply has come, whatever its parameters.
    bool attributes;
  };
  const Case cases[] = {
      {"steady block, then the attributes", "\\EP1$r2 q\\E\\\\E[?62;22c", 2, true},
      {"blinking bar", "\\EP1$r5 q\\E\\", 5, false},
      {"not known", "\\EP0$r\\E\\\\E[?1;2c", std::nullopt, true},
      {"another setting's reply", "\\EP1$r0m\\E\\", std::nullopt, false},
      {"only the attributes", "\\E[?6c", std::nullopt, true},
      // As xterm 379, VTE 0.70 and urxvt 9.30 answered here.
      {"xterm", "\\EP1$r2 q\\E\\\\E[?64;1;2;6;9;15;16;17;18;21;22;28c", 2, true},
      {"VTE", "\\EP1$r0 q\\E\\\\E[?65;1;9c", 0, true},
      {"urxvt", "\\E[?1;2c", std::nullopt, true},
      {"a key is no answer", "\\E[1;5Cq", std::nullopt, false},
      {"mode reports first", "\\E[?2026;2$y\\E[?1036;0$y\\E[?6c", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same bytes go whole into one decoder and singly into the other, and both must report the
    // same answers.
    KeyDecoder whole, singly;
    whole.Feed(Bytes(c.bytes));
    for (char b : Bytes(c.bytes)) singly.Feed(std::string(1, b));
    for (const KeyDecoder* d : {&whole, &singly}) {
      EXPECT_EQ(d->CursorStyle(), c.style);
      EXPECT_EQ(d->DeviceAttributesSeen(), c.attributes);
    }
  }
}

// DECRQM replies for the modes asked about; the latest reply for a mode counts.
TEST(KeyDecoder, TakesModeReports) {
  KeyDecoder d;
  // Mode 1036 is answered twice, with 1 and then 4, and the later one must win. State 9 is not one
  // a report can have, and the last report names no mode; both are dropped without a trace.
  d.Feed(Bytes("\\E[?2026;2$y\\E[?1036;1$y\\E[?25;0$y\\E[?1036;4$y\\E[?7;9$y\\E[?;1$y"));
  EXPECT_EQ(d.ModeReport(2026), 2);
  EXPECT_EQ(d.ModeReport(1036), 4);
  // A report of 0 is still an answer and is kept apart from an empty result, which means that no
  // valid report came, as for 1049.
  EXPECT_EQ(d.ModeReport(25), 0);
  EXPECT_EQ(d.ModeReport(7), std::nullopt) << "no such state";
  EXPECT_EQ(d.ModeReport(1049), std::nullopt);
  // None of the reports, not even the two bad ones, may come out as typed keys.
  EXPECT_FALSE(d.HasKey());
  EXPECT_EQ(d.CursorColour(), std::nullopt);
  d.Feed(Bytes("\\E]12;rgb:0000/0000/0000\\E\\"));
  // The colour is handed on as the terminal's own text, without its end mark.
  EXPECT_EQ(d.CursorColour(), "rgb:0000/0000/0000");
}

// While answers are due, their start waits the longer answer timeout, so that an
// answer split by a slow link is never typed; a lone Esc keeps its own timeout, and
// once the device attributes have come everything goes back to the Esc timeout.
TEST(KeyDecoder, AnswersSplitByASlowLinkAreNoKeys) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;  // fed after 40 ms, more than the Esc timeout
    std::vector<KeyCode> keys;
  };
  const Case cases[] = {
      {"attributes cut after ESC [", "\\E[", "?62;22cq", {Ch('q')}},
      {"attributes cut after ESC [ ?", "\\E[?6", "2;22cq", {Ch('q')}},
      {"mode report", "\\E[?2026;", "2$yq", {Ch('q')}},
      {"cursor style", "\\EP1$r", "2 q\\E\\q", {Ch('q')}},
      {"cursor colour", "\\E]12;rgb:00", "00/0000/0000\aq", {Ch('q')}},
      {"a lone Esc is still Esc", "\\E", "q", {keys::kEsc, Ch('q')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder d;
    // Must come before the bytes: it is what lets an unfinished answer outlast the ordinary Esc
    // timeout.
    d.ExpectAnswers();
    d.Feed(Bytes(c.first));
    // Without the longer wait, this pause would turn the first part into Esc and plain letters,
    // and the rest would be typed after it. In the last case the pause does settle the Esc, so the
    // "q" after it is not Alt-Q.
    d.Idle(milliseconds{40});
    d.Feed(Bytes(c.second));
    EXPECT_EQ(Drain(d), c.keys);
  }
  KeyDecoder d;
  d.ExpectAnswers();
  EXPECT_TRUE(d.AnswersDue());
  d.Feed(Bytes("\\E[?6"));
  // ESC [ ? has no meaning as typed keys, so the decoder can take it for an answer and hold it for
  // the longer time.
  EXPECT_EQ(d.PendingTimeout(), KeyDecoder::kAnswerTimeout);
  // The longer wait has an end too: a reply that never finishes is thrown away and not typed, and
  // the decoder is free again.
  d.Idle(KeyDecoder::kAnswerTimeout);
  EXPECT_FALSE(d.Pending()) << "never ended: dropped";
  EXPECT_FALSE(d.HasKey());
  // The attributes end the wait for answers, and the same feed then opens another sequence. That
  // one is pending under the short timeout again.
  d.Feed(Bytes("\\E[?6c\\E[?"));
  EXPECT_FALSE(d.AnswersDue());
  EXPECT_EQ(d.PendingTimeout(), d.EscTimeout());
}

TEST(KeyDecoder, NulIsCtrlSpace) {
  KeyDecoder d;
  // The length is given because a NUL would end a plain C string and leave nothing to feed. For
  // the same reason this key cannot be a row of the table.
  d.Feed(std::string_view("\0", 1));
  EXPECT_EQ(Drain(d), std::vector<KeyCode>{CharKey(0)});
}

// What the timeout does to a pending Esc, on both sides of it.
TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  struct Case {
    const char* name;
    // The Esc timeout given to the decoder; idle is the time that then passes before second is
    // fed.
    milliseconds timeout;
    const char* first;
    milliseconds idle;
    const char* second;  // fed after the idle time
    std::vector<KeyCode> keys;
  };
  // With a timeout of 35 ms, a pause of 34 leaves the Esc pending and 35 settles it. A letter
  // after 20 ms still joins the Esc and gives Alt-X, while after 35 ms it stands alone behind it.
  const Case cases[] = {
      {"just before the timeout", milliseconds{35}, "\\E", milliseconds{34}, "", {}},
      {"at the timeout", milliseconds{35}, "\\E", milliseconds{35}, "", {keys::kEsc}},
      {"quick letter is Alt", milliseconds{35}, "\\E", milliseconds{20}, "x", {K(0x2D00)}},
      {"late letter is Esc then letter", milliseconds{35}, "\\E", milliseconds{35}, "x",
       {keys::kEsc, Ch('x')}},
      {"quick rest of a sequence", milliseconds{35}, "\\E[1;", milliseconds{34}, "5D",
       {keys::kCtrlLeft}},
      {"ESCDELAY-style longer timeout", milliseconds{100}, "\\E", milliseconds{99}, "",
       {}},
      {"zero timeout", milliseconds{0}, "\\E", milliseconds{0}, "", {keys::kEsc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder d(c.timeout);
    d.Feed(Bytes(c.first));
    // Feeding alone never decides these inputs, even with a timeout of zero: the key appears at
    // the Idle call.
    EXPECT_FALSE(d.HasKey());
    d.Idle(c.idle);
    // Fed as it stands, without Bytes, since no second part contains an \E.
    d.Feed(c.second);
    EXPECT_EQ(Drain(d), c.keys);
  }
}

TEST(KeyDecoder, EndlessSequenceDoesNotHoldKeysBack) {
  KeyDecoder d;
  // 42 bytes with no final byte. The decoder must give up by itself, with no idle time, and leave
  // neither an Esc nor the digits behind as keys.
  d.Feed(Bytes("\\E[") + std::string(40, '1'));
  EXPECT_FALSE(d.Pending());
  // The first byte that cannot belong to the long run must come through as a key at once.
  d.Feed("x");
  EXPECT_EQ(Drain(d), std::vector<KeyCode>{Ch('x')});
}

// Garbage longer than any sequence: its first 33 bytes go, and so do the parameter and
// intermediate bytes after them; the byte that ends the run is a key. Read boundaries
// change nothing.
TEST(KeyDecoder, OverlongSequenceDecodesTheSameHoweverItArrives) {
  struct Case {
    const char* name;
    // Already converted, because the long runs are built by repeating a character.
    std::string bytes;
    std::vector<KeyCode> keys;
  };
  // The third case is ESC [, 30 digits and "~", 33 bytes in all: it still ends as an unknown
  // sequence, so "~" is swallowed and "a" is the key. In the first case the 33 bytes run out among
  // the 40 digits, so the rest of the digits go too and the "x" is typed. The fourth starts like
  // an answer, whose limit is longer, but 130 digits pass that as well, and its "c" becomes a key.
  const Case cases[] = {
      {"parameters, then a final byte", Bytes("\\E[") + std::string(40, '1') + "x", {Ch('x')}},
      {"intermediates, then a parameter", Bytes("\\E[ ") + std::string(34, '"') + "0\r", {keys::kEnter}},
      {"exactly as long as the limit", Bytes("\\E[") + std::string(30, '1') + "~a", {Ch('a')}},
      {"an answer past its own longer limit", Bytes("\\E[?") + std::string(130, '1') + "c", {Ch('c')}},
  };
  for (const Case& c : cases) {
    // Feed 0 is the whole input, feed n is cut after n bytes, and the last goes byte by byte, so
    // the number in a failure message tells where the cut was.
    std::vector<std::vector<std::string>> feeds{{c.bytes}};
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      feeds.push_back({c.bytes.substr(0, cut), c.bytes.substr(cut)});
    }
    // An empty entry which the next line fills with single bytes.
    feeds.emplace_back();
    for (char ch : c.bytes) feeds.back().emplace_back(1, ch);
    for (std::size_t f = 0; f < feeds.size(); ++f) {
      SCOPED_TRACE(std::string(c.name) + ", feed " + std::to_string(f));
      KeyDecoder d;
      for (const std::string& part : feeds[f]) d.Feed(part);
      // Settles whatever is still held before the comparison, so a leftover Esc or digit shows up
      // as an extra key.
      d.Idle(d.EscTimeout());
      EXPECT_EQ(Drain(d), c.keys);
    }
  }
}

}  // namespace
}  // namespace console
