// The entry fields: the one-line editor, the number readers, the single-key choice
// and the Y/N question.
#include "ui/entry.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "ui/console_state.h"
#include "ui/format.h"

namespace ui {
namespace {

using console::KeyCode;

// Draws a prompt and an editable field at a fixed screen position and turns key presses into text,
// numbers or a single answer. EditTracked is the editing loop: it classifies a key, applies the
// command and redraws before the next read. ReadNumber repeats that loop until the parser it was
// handed accepts the text, and ReadInteger goes through ReadLongInt with limits of its own. The
// choice readers bypass the editor and read keys directly, ReadYesNo on top of ReadChoiceKey. They
// share the options in Entry, which ScopedEntryOptions changes for the length of a scope.
constexpr std::string_view kInvalidNumber = "Invalid number. Press any key...";
constexpr int kMaxField = 255;

// Replaces only the low byte, the character; the high byte of the code is carried over unchanged.
KeyCode UpcaseKey(KeyCode key) {
  const auto ch = static_cast<std::uint8_t>(UpperChar(static_cast<char>(key.Char())));
  return KeyCode{static_cast<std::uint16_t>((key.code & 0xFF00) | ch)};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value 0 to 15, or -1 for a character that is no hex digit, which ParseLongInt takes as a
// refusal.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// EditLine, telling whether the user edited the text: false when it was accepted as
// it started (moving the cursor is no edit, and Ctrl-R puts the start back unedited).
bool EditTracked(Entry& entry, std::string_view prompt, int row, int col, int max_len,
                 std::uint8_t prompt_attr, std::uint8_t field_attr, std::uint8_t ctrl_attr,
                 std::uint8_t& aborted, std::string& text);

// The loop shared by the number readers: edit, validate, complain, edit again.
// parse gives the accepted value or nothing, told whether the user edited the text in
// any round; Esc puts the starting text back.
template <typename Parse>
void ReadNumber(Entry& entry, std::string_view prompt, int row, int col, int width,
                std::uint8_t prompt_attr, std::uint8_t field_attr, const std::string& old,
                std::uint8_t& aborted, Parse parse) {
  // Carries the text from round to round, so a refused entry comes back for correction, while old
  // stays as it was for Esc.
  std::string shown = old;
  console::Console& con = entry.console;
  // Number readers edit with TrimResult on and put the caller's switch back.
  const ScopedEntryOptions trim(entry, {.TrimResult = true});
  bool edited = false;
  for (;;) {
    // EditTracked stands first so that || cannot skip the edit. The flag stays set once true:
    // after "9x" is refused, a plain Enter leaves that round's text unedited, yet it must not pass
    // for the untouched prefill.
    edited = EditTracked(entry, prompt, row, col, width, prompt_attr, field_attr, field_attr, aborted, shown) || edited;
    if (aborted != 0) {
      // Esc in a later round brings back only that round's starting text, which is the refused
      // entry, so the field is painted again with old. The max keeps a negative width from turning
      // into a huge size.
      con.PutText(PadRight(old, static_cast<std::size_t>(std::max(width, 0))), row,
                  col + static_cast<int>(prompt.size()), field_attr);
      return;
    }
    if (parse(shown, edited)) return;
    // The columns of the prompt, the field and one more. The message has 32 characters, so from n
    // = 33 it fits with a blank after it, for example with a prompt of 12 and a width of 20.
    const int n = width + static_cast<int>(prompt.size()) + 1;
    if (n >= 33) {
      con.PutText(PadRight(kInvalidNumber, static_cast<std::size_t>(n)), row, col, field_attr);
      // The key is dropped; it only holds the message on screen until the next round draws prompt
      // and field over it.
      con.ReadKeyCode();
    } else {
      con.Backend().Bell();
    }
  }
}

}  // namespace

namespace {

// Calls f(option, change) for every option with its field of changes.
template <typename Options, typename Changes, typename F>
void ForEachOption(Options& o, Changes& c, F f) {
  // An option added to EntryOptions needs a line here too, or ScopedEntryOptions will neither
  // apply nor restore it.
  f(o.UpcaseKeys, c.UpcaseKeys);
  f(o.CursorAtEnd, c.CursorAtEnd);
  f(o.TrimResult, c.TrimResult);
  f(o.StartInInsert, c.StartInInsert);
  f(o.EchoChoice, c.EchoChoice);
  f(o.HideChoiceCursor, c.HideChoiceCursor);
  f(o.VisibleWidth, c.VisibleWidth);
  f(o.ClearOnFirstChar, c.ClearOnFirstChar);
}

}  // namespace

// The swap applies a change and saves the previous value in one step: with EchoChoice true and a
// change to false, the option becomes false and restore_ holds true. Fields without a change stay
// empty, which tells the destructor to pass them by.
ScopedEntryOptions::ScopedEntryOptions(Entry& entry, const EntryOptionChanges& changes)
    : entry_(entry), restore_(changes) {
  ForEachOption(entry_.options, restore_, [](auto& option, auto& change) {
    if (change) std::swap(option, *change);
  });
}

// Writes back only the options this object changed; other options set in the meantime keep their
// new values.
ScopedEntryOptions::~ScopedEntryOptions() {
  ForEachOption(entry_.options, restore_, [](auto& option, const auto& previous) {
    if (previous) option = *previous;
  });
}

// Replaces a hook given to the constructor. An Entry with an empty hook edits the same way,
// because EditTracked then falls back on ClassifyEditKey.
void InitEntry(Entry& entry) { entry.EditKeyHook = ClassifyEditKey; }

EditCommand ClassifyEditKey(Entry& entry, KeyCode key) {
  using enum EditCommand;
  // A key code of zero ends the edit just as Esc does.
  if (key.code == 0) return EdAbort;
  if (key.IsExtended()) {
    switch (key.Scan()) {
      case 0x47: return EdHome;
      case 0x4F: return EdEnd;
      case 0x4B: return EdLeft;
      case 0x4D: return EdRight;
      case 0x52: return EdToggleInsert;
      case 0x53: return EdDelete;
      case 0x73: return EdWordLeft;
      case 0x74: return EdWordRight;
      case 0x75: return EdDeleteToEnd;
      case 0x77: return EdDeleteToStart;
      default: return EdNone;
    }
  }
  // Control letters arrive as their place in the alphabet, so 19 is Ctrl-S and 17 is Ctrl-Q. Those
  // not listed give EdNone, so under this table a control character enters the text only by way of
  // EdLiteral.
  switch (key.Char()) {
    case 13: return EdAccept;
    case 27: return EdAbort;
    case 8:
    case 127: return EdBackspace;
    case 18: return EdRestore;
    case 19: return EdLeft;
    case 4: return EdRight;
    case 1: return EdWordLeft;
    case 6: return EdWordRight;
    case 7: return EdDelete;
    case 20: return EdDeleteWord;
    case 25:
    case 24: return EdClear;
    case 16: return EdLiteral;
    case 17: {
      // Upper-cased whatever UpcaseKeys says, and matched as a control code or a letter, so the
      // second key works with Ctrl held or released. An unknown second key is used up without
      // effect.
      const KeyCode second = UpcaseKey(entry.console.ReadKeyCode());
      switch (second.Char()) {
        case 19:
        case 'S': return EdHome;
        case 4:
        case 'D': return EdEnd;
        case 25:
        case 'Y': return EdDeleteToEnd;
        case 12:
        case 'L': return EdRestore;
        default: return EdNone;
      }
    }
    // 127 was taken as a backspace above, so it does not count as text although it is over 32.
    default: return key.Char() >= 32 ? EdChar : EdNone;
  }
}

// The public form of EditTracked, which drops the edited flag that only the number readers need.
void EditLine(Entry& entry, std::string_view prompt, int row, int col, int max_len,
              std::uint8_t prompt_attr, std::uint8_t field_attr, std::uint8_t ctrl_attr,
              std::uint8_t& aborted, std::string& text) {
  EditTracked(entry, prompt, row, col, max_len, prompt_attr, field_attr, ctrl_attr, aborted, text);
}

namespace {

bool EditTracked(Entry& entry, std::string_view prompt, int row, int col, int max_len,
                 std::uint8_t prompt_attr, std::uint8_t field_attr, std::uint8_t ctrl_attr,
                 std::uint8_t& aborted, std::string& text) {
  using enum EditCommand;
  console::Console& con = entry.console;
  const EntryOptions& opt = entry.options;
  // A negative length becomes 0 here, before it is converted to an unsigned size below.
  max_len = std::clamp(max_len, 0, kMaxField);
  // The cells shown on screen. With max_len 30, a VisibleWidth of 10 gives a scrolling window of
  // 10, while 0 or 40 gives 30.
  const int w = (opt.VisibleWidth != 0 && opt.VisibleWidth < max_len) ? opt.VisibleWidth : max_len;

  // Has to come before the first cursor call below, since it records the shape and position to put
  // back.
  ConsoleStateGuard state(con);
  aborted = 0;
  int scroll = 0;
  con.PutText(prompt, row, col, prompt_attr);
  const int field_start = col + static_cast<int>(prompt.size());

  // The full text as it came in; Esc and EdRestore both start again from it, cut to max_len.
  const std::string start_text = text;
  const auto cut = static_cast<std::size_t>(max_len);
  std::string work = start_text.substr(0, std::min(start_text.size(), cut));
  auto len = [&] { return static_cast<int>(work.size()); };
  auto home_cursor = [&] { return opt.CursorAtEnd ? len() + 1 : 1; };
  int cursor = home_cursor();  // 1-based, 1 .. len + 1
  bool insert = opt.StartInInsert;
  bool first_key = true;
  auto show_mode_cursor = [&] {
    if (insert) {
      con.HalfBlockCursor();
    } else {
      con.ShowCursor();
    }
  };
  show_mode_cursor();
  // work[i - 1] for the 1-based index i.
  auto at = [&](int i) { return work[static_cast<std::size_t>(i - 1)]; };
  auto erase = [&](int from, int count) {
    work.erase(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count));
  };

  // scroll counts the characters hidden to the left, and the cursor may stand one cell past the
  // window. With w = 5 and cursor 8, scroll becomes 2: characters 3 to 7 show and the cursor sits
  // just after them. A cursor left of the window pulls scroll down until its character is in the
  // first cell.
  auto adjust_scroll = [&] {
    if (cursor > max_len) cursor = max_len + 1;
    if (cursor > scroll + w + 1) {
      scroll = cursor - (w + 1);
    } else if (scroll + 1 > cursor) {
      scroll = cursor - 1;
    }
  };
  // Paints all w cells, with blanks past the end of the text, so deleted characters disappear from
  // the screen.
  auto redraw = [&] {
    for (int i = 1; i <= w; ++i) {
      const int index = scroll + i;
      const auto ch = index <= len() ? static_cast<std::uint8_t>(at(index)) : std::uint8_t{' '};
      // A control character is shown as the character 64 higher, so 1 appears as A, and only
      // ctrl_attr sets it apart from a real A.
      const char cell[1] = {static_cast<char>(ch < 32 ? ch + 64 : ch)};
      con.PutText(std::string_view(cell, 1), row, field_start + i - 1, ch < 32 ? ctrl_attr : field_attr);
    }
  };
  auto read_key = [&] {
    const KeyCode key = con.ReadKeyCode();
    return opt.UpcaseKeys ? UpcaseKey(key) : key;
  };

  bool done = false;
  bool edited = false;
  while (!done) {
    adjust_scroll();
    redraw();
    con.MoveCursorAbs(row, field_start + cursor - 1 - scroll);
    KeyCode key = read_key();
    // The hook gets the key after any upper-casing and decides alone when it is set.
    EditCommand cmd = entry.EditKeyHook ? entry.EditKeyHook(entry, key) : ClassifyEditKey(entry, key);
    // Comparing with this copy detects a change from any command in one place. It misses a
    // character typed over an equal one, so typed reports that case: 5 typed over a prefilled 5
    // still counts as an edit.
    const std::string before = work;
    bool typed = false;

    if (cmd == EdLiteral) {
      // With equal attributes a control character would look just like a letter, so the command is
      // ignored. The number readers pass the same attribute twice and so never take literal keys.
      if (ctrl_attr == field_attr) {
        cmd = EdNone;
      } else {
        // The block cursor shows that the next key is taken as it is. That key does not go through
        // the hook, so Enter is entered as character 13 instead of ending the edit.
        con.FullBlockCursor();
        key = read_key();
        cmd = EdChar;
        show_mode_cursor();
      }
    }
    // Whatever key comes first uses up this chance: a typed character replaces the prefilled text,
    // while an arrow key first keeps it for editing.
    if (first_key) {
      first_key = false;
      if (opt.ClearOnFirstChar && cmd == EdChar) {
        work.clear();
        cursor = 1;
      }
    }

    // Read only now because EdLiteral may have replaced key.
    const char ch = static_cast<char>(key.Char());
    switch (cmd) {
      case EdNone:
      case EdLiteral:
        break;
      case EdChar:
        if (!insert) {
          if (cursor <= max_len) {
            // The cursor is never beyond len() + 1, so appending puts the character exactly at the
            // cursor.
            if (cursor > len()) {
              work.push_back(ch);
            } else {
              work[static_cast<std::size_t>(cursor - 1)] = ch;
            }
            ++cursor;
            typed = true;
          }
        } else if (len() < max_len) {
          // A full field takes no more characters in insert mode, so nothing is pushed off its
          // end.
          work.insert(static_cast<std::size_t>(cursor - 1), 1, ch);
          ++cursor;
          typed = true;
        }
        break;
      case EdAccept:
        done = true;
        break;
      case EdAbort:
        // The starting text still goes through TrimResult after the loop, like an accepted one.
        work = start_text.substr(0, std::min(start_text.size(), cut));
        cursor = home_cursor();
        done = true;
        aborted = 1;
        break;
      case EdRestore:
        work = start_text.substr(0, std::min(start_text.size(), cut));
        cursor = home_cursor();
        break;
      case EdHome:
        cursor = 1;
        break;
      case EdEnd:
        cursor = len() + 1;
        break;
      case EdLeft:
        if (cursor > 1) --cursor;
        break;
      case EdRight:
        if (cursor <= len()) ++cursor;
        break;
      case EdWordLeft:
        // Steps back over blanks, then over the word, and one forward again: in "ab cd" from
        // cursor 6 it stops on the blank at 3 and ends on 4, the c. The test cursor >= 1 must come
        // before at(), and the final step also turns a 0 back into 1.
        if (cursor > 1) {
          --cursor;
          while (cursor >= 1 && (cursor > len() || at(cursor) == ' ')) --cursor;
          while (cursor >= 1 && at(cursor) != ' ') --cursor;
          ++cursor;
        }
        break;
      case EdWordRight:
        // Skips the rest of the word and the blanks after it: in "ab cd" it goes from 1 to 4. With
        // no further word it ends at len() + 1.
        if (cursor <= len()) {
          ++cursor;
          while (cursor <= len() && at(cursor) != ' ') ++cursor;
          while (cursor <= len() && at(cursor) == ' ') ++cursor;
        }
        break;
      case EdBackspace:
        if (cursor > 1) {
          --cursor;
          erase(cursor, 1);
          // Lets the window follow when the end of the text is in view. With w = 5 and scroll 3,
          // cutting 8 characters to 7 gives scroll 2, so characters 3 to 7 fill the field instead
          // of 4 to 7 and a blank.
          if (scroll > 0 && scroll + w >= len()) --scroll;
        }
        break;
      case EdDelete:
        if (cursor <= len()) erase(cursor, 1);
        break;
      case EdDeleteToEnd:
        if (cursor <= len()) work.resize(static_cast<std::size_t>(cursor - 1));
        break;
      case EdDeleteToStart:
        // The character under the cursor stays; at cursor 1 the count is 0 and nothing is removed.
        erase(1, cursor - 1);
        cursor = 1;
        break;
      case EdClear:
        work.clear();
        cursor = 1;
        break;
      case EdDeleteWord:
        // Removes from the cursor to the end of the word plus the blanks behind it: "ab cd ef" at
        // cursor 4 becomes "ab ef". On a blank only the run of blanks goes.
        if (cursor <= len()) {
          int end = cursor;
          if (at(end) != ' ') {
            while (end <= len() && at(end) != ' ') ++end;
          }
          while (end <= len() && at(end) == ' ') ++end;
          erase(cursor, end - cursor);
        }
        break;
      case EdToggleInsert:
        insert = !insert;
        show_mode_cursor();
        break;
    }
    // Tested before the comparison, because restoring usually changes work and would otherwise
    // count as an edit.
    if (cmd == EdRestore) {
      edited = false;
    } else if (typed || work != before) {
      edited = true;
    }
  }
  // The loop draws only before it reads a key, so without this the screen would still show the
  // abandoned text after Esc.
  adjust_scroll();
  redraw();
  // Trimming comes after the last redraw and does not count as an edit.
  text = opt.TrimResult ? TrimSpaces(work) : work;
  return edited;
}

}  // namespace

void ReadLongInt(Entry& entry, std::string_view prompt, int row, int col, int width,
                 std::uint8_t prompt_attr, std::uint8_t field_attr, std::int32_t min,
                 std::int32_t max, std::uint8_t& aborted, std::int32_t& value) {
  // One limit other than zero is enough to switch the check on, so 0 to 100 is checked.
  const bool check = min != 0 || max != 0;
  const std::string old = NumberToText(value);
  ReadNumber(entry, prompt, row, col, width, prompt_attr, field_attr, old, aborted,
             [&](const std::string& shown, bool /*edited*/) {
               // The edited flag is ignored: an untouched prefill is parsed and checked too, so a
               // starting value outside the range cannot be accepted with Enter.
               const auto parsed = ParseLongInt(shown);
               if (!parsed || (check && (*parsed < min || *parsed > max))) return false;
               value = *parsed;
               return true;
             });
}

void ReadInteger(Entry& entry, std::string_view prompt, int row, int col, int width,
                 std::uint8_t prompt_attr, std::uint8_t field_attr, std::int16_t min,
                 std::int16_t max, std::uint8_t& aborted, std::int16_t& value) {
  std::int32_t lo = min;
  std::int32_t hi = max;
  // ReadLongInt reads 0 and 0 as no check at all, which would let 40000 through to the narrowing
  // below; the type's own limits prevent that.
  if (lo == 0 && hi == 0) {
    lo = std::numeric_limits<std::int16_t>::min();
    hi = std::numeric_limits<std::int16_t>::max();
  }
  std::int32_t wide = value;
  ReadLongInt(entry, prompt, row, col, width, prompt_attr, field_attr, lo, hi, aborted, wide);
  // Inside lo..hi, so it fits; on Esc it is the old value.
  value = static_cast<std::int16_t>(wide);
}

void ReadReal(Entry& entry, std::string_view prompt, int row, int col, int width,
              std::uint8_t prompt_attr, std::uint8_t field_attr, std::uint8_t decimals,
              numbers::Real48 min, numbers::Real48 max, std::uint8_t& aborted,
              numbers::Real48& value, const std::function<bool(numbers::Real48)>& acceptable) {
  const bool check = !min.IsZero() || !max.IsZero();
  // FixedText writes the magnitude; the field must show the sign or Enter loses it.
  const std::string old = (value.IsNegative() ? "-" : "") + FixedText(value, decimals);
  // The field shows the value rounded to the decimals and cut to the width; accepting
  // it without an edit keeps the value itself, so that Enter never alters a number the
  // field cannot show in full (0.125 shown as 0.13). Text the user typed is parsed,
  // even when it reads like the prefill.
  ReadNumber(entry, prompt, row, col, width, prompt_attr, field_attr, old, aborted,
             [&](const std::string& shown, bool edited) {
               // An untouched field skips the parser and the min and max check; only acceptable,
               // when given, can still refuse the value.
               if (!edited) return !acceptable || acceptable(value);
               const auto parsed = ParseReal(shown);
               if (!parsed || (check && (*parsed < min || max < *parsed))) return false;
               // Runs after the range check, so for typed text acceptable sees only numbers that
               // passed it.
               if (acceptable && !acceptable(*parsed)) return false;
               value = *parsed;
               return true;
             });
}

void ReadChoiceKey(Entry& entry, std::string_view prompt, int row, int col,
                   std::uint8_t attr, const console::MenuKeySet& keys,
                   console::MenuKeyChar& key) {
  console::Console& con = entry.console;
  ConsoleStateGuard state(con);
  // The added blank clears the answer cell, which is also where the cursor and the echo go.
  con.PutText(std::string(prompt) + " ", row, col, attr);
  const int answer_col = col + static_cast<int>(prompt.size());
  if (entry.options.HideChoiceCursor) {
    con.HideCursor();
  } else {
    con.ShowCursor();
    con.MoveCursorAbs(row, answer_col);
  }
  for (;;) {
    const KeyCode k = con.ReadKeyCode();
    // Extended keys are converted without upper-casing and are never echoed.
    if (k.IsExtended()) {
      key = console::ToMenuKeyChar(k);
    } else {
      // A typed y is looked up as Y, so a lower-case letter in keys can never match.
      key = static_cast<console::MenuKeyChar>(UpperChar(static_cast<char>(k.Char())));
      if (entry.options.EchoChoice && keys.Contains(key)) {
        const char echo[1] = {static_cast<char>(key)};
        con.PutText(std::string_view(echo, 1), row, answer_col, attr);
      }
    }
    // Other keys are ignored without a sound. Esc gets no special treatment and ends the wait only
    // when keys contains it.
    if (keys.Contains(key)) return;
  }
}

bool ReadYesNo(Entry& entry, std::string_view prompt, int row, int col, std::uint8_t attr,
               char default_answer) {
  const bool echo = entry.options.EchoChoice;
  const char d = UpperChar(default_answer);
  console::MenuKeyChar answer = 0;
  std::string used(prompt);
  {
    // ReadChoiceKey would echo Enter as character 13, so its echo is off here and the answer is
    // drawn below, once Enter has become the default letter. The caller's setting was copied into
    // echo beforehand.
    const ScopedEntryOptions no_echo(entry, {.EchoChoice = false});
    if (d == 'Y' || d == 'N') {
      // "Save?" with default y is shown as "Save? [Y] ". The longer text also moves the answer
      // cell, so the echo below measures used and not prompt.
      used += std::string(" [") + d + "] ";
      ReadChoiceKey(entry, used, row, col, attr, console::MenuKeySet{'Y', 'N', 13}, answer);
      if (answer == 13) answer = static_cast<console::MenuKeyChar>(d);
    } else {
      ReadChoiceKey(entry, used, row, col, attr, console::MenuKeySet{'Y', 'N'}, answer);
    }
  }
  if (echo) {
    const char shown[1] = {static_cast<char>(answer)};
    entry.console.PutText(std::string_view(shown, 1), row, col + static_cast<int>(used.size()), attr);
  }
  return answer == 'Y';
}

std::string TrimSpaces(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  // Text of nothing but blanks ends here, before first could be used as an index.
  if (first == std::string_view::npos) return "";
  const std::size_t last = s.find_last_not_of(' ');
  return std::string(s.substr(first, last - first + 1));
}

std::optional<std::int32_t> ParseLongInt(std::string_view text) {
  const std::string t = TrimSpaces(text);
  std::size_t i = 0;
  bool negative = false;
  // Takes one sign at most; "+-5" fails below because a digit or $ must follow, and a sign alone
  // is no number.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i >= t.size()) return std::nullopt;

  std::int64_t magnitude = 0;
  if (t[i] == '$') {
    // Hex gives the 32-bit pattern ($FFFFFFFF is -1); more than 32 bits is refused.
    ++i;
    if (i >= t.size()) return std::nullopt;
    std::uint64_t bits = 0;
    for (; i < t.size(); ++i) {
      const int h = HexValue(t[i]);
      if (h < 0) return std::nullopt;
      bits = bits * 16 + static_cast<std::uint64_t>(h);
      // Checked after each digit, so bits stays far below the 64-bit limit however long the text
      // is. Leading zeros do no harm.
      if (bits > 0xFFFFFFFFu) return std::nullopt;
    }
    // $80000000 becomes -2147483648 here, and a minus in front turns that into 2147483648, which
    // the last range check refuses.
    magnitude = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
  } else {
    if (!IsDigit(t[i])) return std::nullopt;
    for (; i < t.size(); ++i) {
      if (!IsDigit(t[i])) return std::nullopt;
      magnitude = magnitude * 10 + (t[i] - '0');
      // Stopping at the first digit too many keeps a long row of digits from overflowing the
      // 64-bit sum.
      if (magnitude > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    }
  }
  const std::int64_t v = negative ? -magnitude : magnitude;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;  // -$80000000
  }
  return static_cast<std::int32_t>(v);
}

std::optional<numbers::Real48> ParseReal(std::string_view text) {
  const std::string t = TrimSpaces(text);
  std::size_t i = 0;
  // Rebuilt in one plain form for the decimal conversion.
  std::string plain;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    if (t[i] == '-') plain += '-';
    ++i;
  }
  // Copies a run of digits into plain and tells whether there was at least one, so ".5" and "5."
  // are both refused.
  auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && IsDigit(t[i])) plain += t[i++];
    return i > from;
  };
  if (!digits()) return std::nullopt;
  if (i < t.size() && t[i] == '.') {
    plain += t[i++];
    if (!digits()) return std::nullopt;
  }
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i >= t.size() || !IsDigit(t[i])) return std::nullopt;
    int exponent = 0;
    for (; i < t.size() && IsDigit(t[i]); ++i) {
      exponent = exponent * 10 + (t[i] - '0');
      // Tested inside the loop, so a long exponent cannot overflow the int.
      if (exponent > 63) return std::nullopt;
    }
    // Writes the exponent without plus sign or leading zeros: "+1.50e-03" reaches the conversion
    // as "1.50E-3".
    plain += negative ? "E-" : "E";
    plain += std::to_string(exponent);
  }
  // Anything left over, such as an inner blank or a second point, makes the whole text invalid.
  if (i != t.size()) return std::nullopt;
  return numbers::Real48::FromDecimal(plain);
}

}  // namespace ui
