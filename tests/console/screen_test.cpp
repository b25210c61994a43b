// The screen model as text and attributes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/screen.h"

namespace console {
namespace {

TEST(Screen, TextDumpAndAttributes) {
  Screen s;
  s.At(1, 1) = Cell{0xC9, 0x1F};
  s.At(1, 2) = Cell{0xCD, 0x1F};
  s.At(3, 5) = Cell{'x', 0x4E};
  s.At(3, 6) = Cell{0, 0x07};  // a NUL is a trailing blank too
  s.At(25, 80) = Cell{0xFF, 0x07};
  EXPECT_EQ(s.Text(1, 1, 3), "╔═ ");
  EXPECT_EQ(s.Chars(1, 1, 2), "\xC9\xCD");
  EXPECT_EQ(s.Chars(1, 79, 5), "  ");  // clipped at the edge
  EXPECT_EQ(s.Row(2), std::string(80, ' '));
  const std::string dump = s.Dump();
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 25);
  EXPECT_EQ(dump.substr(0, dump.find('\n', 10) + 1), "╔═\n\n    x\n");
  EXPECT_EQ(dump.substr(dump.size() - 82), std::string(79, ' ') + "\u00A0\n");
  EXPECT_EQ(s.AttrDump(1).substr(0, 6), "1F1F07");
  EXPECT_EQ(s.AttrDump(3).size(), 160u);
  EXPECT_EQ(s.AttrDump(3).substr(8, 4), "4E07");
}

}  // namespace
}  // namespace console
