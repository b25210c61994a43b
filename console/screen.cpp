// The screen model: the screen's cells as text, and the cursor's shape.
#include "console/screen.h"

#include "text/text.h"

namespace console {

std::string Screen::Chars(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len; ++c) {
    if (Inside(row, c)) out.push_back(static_cast<char>(At(row, c).ch));
  }
  return out;
}

std::string Screen::Text(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len; ++c) {
    if (Inside(row, c)) out.append(text::Cp437ToUtf8(At(row, c).ch));
  }
  return out;
}

std::string Screen::Dump() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    int last = kColumns;
    while (last >= 1 && (At(r, last).ch == ' ' || At(r, last).ch == 0)) --last;
    out.append(Text(r, 1, last));
    out.push_back('\n');
  }
  return out;
}

std::string Screen::AttrDump(int row) const {
  std::string out;
  if (row < 1 || row > kRows) return out;
  for (int c = 1; c <= kColumns; ++c) text::AppendHex(out, At(row, c).attr, 2, text::HexCase::Upper);
  return out;
}

// The shape is judged by the share of the cell the scan lines cover, so that both the
// 8-line colour cell and the 14-line monochrome cell come out right.
CursorState::Shape CursorState::GetShape() const {
  if (!Visible()) return Shape::Hidden;
  const int covered = end_line - start_line + 1;
  const int height = end_line + 1;
  if (covered * 4 <= height) return Shape::Underline;
  if (covered * 4 >= height * 3) return Shape::FullBlock;
  return Shape::HalfBlock;
}

}  // namespace console
