// The questions that adding and changing a class ask alike (internal to ops).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ops/ops.h"
#include "ui/entry.h"

namespace ops {

inline constexpr std::uint8_t kQuestionAttr = 0x1A;  // prompts, and the credits digit
inline constexpr std::uint8_t kAnswerAttr = 0x0E;    // text and number fields

// Edits a record's text field after prompt; false after Esc, which keeps the old text.
// A grade is typed in upper case: AskGrade.
template <std::size_t N>
bool AskText(Ops& ops, std::string_view prompt, int row, int col, int max_len, classdb::ShortString<N>& field) {
  std::string text = field.str();
  ui::EditLine(ops.entry, prompt, row, col, max_len, kQuestionAttr, kAnswerAttr, kAnswerAttr, ops.EntryAborted,
               text);
  if (ops.EntryAborted != 0) return false;
  field = text;
  return true;
}

// The grade field: like AskText, with every key upper-cased.
template <std::size_t N>
bool AskGrade(Ops& ops, std::string_view prompt, int row, int col, classdb::ShortString<N>& grade) {
  const ui::ScopedEntryOptions upcase(ops.entry, {.UpcaseKeys = true});
  return AskText(ops, prompt, row, col, 2, grade);
}

// Course numbers as the listings show them, ####.##: 1234.56 and -999.99 fit.
inline constexpr int kCourseNumberWidth = 7;

// Reads a course number into value after prompt; Esc sets EntryAborted and keeps it.
// A class's own number (Add, the in-place change) is never 0, which marks the empty
// database: 0 is refused like an invalid number. The look-up questions take 0 as
// their own answer.
enum class ZeroNumber { Refused, Allowed };
inline void AskCourseNumber(Ops& ops, std::string_view prompt, int row, int col, ZeroNumber zero,
                            numbers::Real48& value) {
  const auto non_zero = [](numbers::Real48 v) { return !v.IsZero(); };
  ui::ReadReal(ops.entry, prompt, row, col, kCourseNumberWidth, kQuestionAttr, kAnswerAttr, 2, numbers::Real48{},
               numbers::Real48{}, ops.EntryAborted, value,
               zero == ZeroNumber::Refused ? std::function<bool(numbers::Real48)>(non_zero) : nullptr);
}

// One of the keys 0 to 9 into LastKey, echoed after prompt with the cursor on it; only a
// digit ends the question.
inline void AskCredits(Ops& ops, std::string_view prompt, int row, int col, std::uint8_t& credits) {
  const console::MenuKeySet digits{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  const ui::ScopedEntryOptions echo(ops.entry, {.EchoChoice = true, .HideChoiceCursor = false});
  ui::ReadChoiceKey(ops.entry, prompt, row, col, kQuestionAttr, digits, ops.LastKey);
  credits = static_cast<std::uint8_t>(ops.LastKey - '0');
}

}  // namespace ops
