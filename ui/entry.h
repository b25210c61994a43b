// Data-entry fields: a prompt at a screen position followed by an editable field on the
// same row. EditLine is the one-line editor; the number readers, the single-key choice
// and the Y/N question are built on it. Everything is drawn at absolute positions and
// every key is read through the console's keyboard service.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "numbers/numbers.h"

namespace ui {

// Switches that change how every field behaves; a caller that changes some for a few
// questions does it with a ScopedEntryOptions.
struct EntryOptions {
  bool UpcaseKeys = false;
  bool CursorAtEnd = true;
  bool TrimResult = true;
  bool StartInInsert = true;
  bool EchoChoice = false;
  bool HideChoiceCursor = false;
  std::uint8_t VisibleWidth = 0;  // 0 (or not below max_len): the field's maximum length
  bool ClearOnFirstChar = true;
};

enum class EditCommand : std::uint8_t {
  EdNone = 0,
  EdChar,
  EdLiteral,
  EdAccept,
  EdAbort,
  EdRestore,
  EdHome,
  EdEnd,
  EdLeft,
  EdRight,
  EdWordLeft,
  EdWordRight,
  EdBackspace,
  EdDelete,
  EdDeleteToEnd,
  EdDeleteToStart,
  EdClear,
  EdDeleteWord,
  EdToggleInsert,
};

// The data-entry state of one program.
struct Entry {
  explicit Entry(console::Console& c, EntryOptions o = {},
                 std::function<EditCommand(Entry&, console::KeyCode)> hook = {})
      : console(c), options(o), EditKeyHook(std::move(hook)) {}
  console::Console& console;
  EntryOptions options;
  // Classifies every key EditLine reads; may read further keys itself.
  std::function<EditCommand(Entry&, console::KeyCode)> EditKeyHook;
};

// The options to change for a while, by name: {.UpcaseKeys = true}; those left out
// keep their value.
struct EntryOptionChanges {
  std::optional<bool> UpcaseKeys = std::nullopt;
  std::optional<bool> CursorAtEnd = std::nullopt;
  std::optional<bool> TrimResult = std::nullopt;
  std::optional<bool> StartInInsert = std::nullopt;
  std::optional<bool> EchoChoice = std::nullopt;
  std::optional<bool> HideChoiceCursor = std::nullopt;
  std::optional<std::uint8_t> VisibleWidth = std::nullopt;
  std::optional<bool> ClearOnFirstChar = std::nullopt;
};

// Makes the changes to entry's options and, when it goes (on any way out), puts back
// the value each changed option had before.
class ScopedEntryOptions {
 public:
  ScopedEntryOptions(Entry& entry, const EntryOptionChanges& changes);
  ~ScopedEntryOptions();
  ScopedEntryOptions(const ScopedEntryOptions&) = delete;
  ScopedEntryOptions& operator=(const ScopedEntryOptions&) = delete;

 private:
  Entry& entry_;
  EntryOptionChanges restore_;  // the previous values of the options changed
};

// EditKeyHook := ClassifyEditKey.
void InitEntry(Entry& entry);

// The standard key table; after Ctrl-Q it reads a second key.
EditCommand ClassifyEditKey(Entry& entry, console::KeyCode key);

// Writes prompt at (row, col) and edits text in the field after it. aborted is 0 on
// return, or 1 after Esc (text is then the starting text cut to max_len).
void EditLine(Entry& entry, std::string_view prompt, int row, int col, int max_len,
              std::uint8_t prompt_attr, std::uint8_t field_attr, std::uint8_t ctrl_attr,
              std::uint8_t& aborted, std::string& text);

// min = max = 0: no range check.
void ReadLongInt(Entry& entry, std::string_view prompt, int row, int col, int width,
                 std::uint8_t prompt_attr, std::uint8_t field_attr, std::int32_t min,
                 std::int32_t max, std::uint8_t& aborted, std::int32_t& value);

// min = max = 0: -32768..32767.
void ReadInteger(Entry& entry, std::string_view prompt, int row, int col, int width,
                 std::uint8_t prompt_attr, std::uint8_t field_attr, std::int16_t min,
                 std::int16_t max, std::uint8_t& aborted, std::int16_t& value);

// Prefilled with value in `decimals` decimals; min = max = 0: no range check. Accepted
// without an edit, the field keeps value as it was; typed text is parsed. A value
// that acceptable refuses is refused like an invalid number.
void ReadReal(Entry& entry, std::string_view prompt, int row, int col, int width,
              std::uint8_t prompt_attr, std::uint8_t field_attr, std::uint8_t decimals,
              numbers::Real48 min, numbers::Real48 max, std::uint8_t& aborted,
              numbers::Real48& value, const std::function<bool(numbers::Real48)>& acceptable = {});

// Waits for a key in keys (letters upper case; extended keys as scan code + 128).
void ReadChoiceKey(Entry& entry, std::string_view prompt, int row, int col,
                   std::uint8_t attr, const console::MenuKeySet& keys,
                   console::MenuKeyChar& key);

// True for Y. default_answer 'y'/'n' (either case) lets Enter choose it; '\0' for none.
bool ReadYesNo(Entry& entry, std::string_view prompt, int row, int col, std::uint8_t attr,
               char default_answer);

// Without leading and trailing blanks (code 32 only).
std::string TrimSpaces(std::string_view s);

// The number syntax of the number fields; nullopt when the text is not a number.
std::optional<std::int32_t> ParseLongInt(std::string_view text);
std::optional<numbers::Real48> ParseReal(std::string_view text);

}  // namespace ui
