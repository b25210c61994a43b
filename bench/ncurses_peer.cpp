// The peer we measure our renderer against: draws the same frames with ncurses, as a
// careful ncurses program would: every colour pair set up once, the sixteen colours
// as colour indexes (no bold on top of a bright colour, which makes ncurses reset and
// resend the colours at each change of it), and the cursor left where the drawing
// ends (leaveok), since none is shown.
// Usage: ncurses_peer FRAMES-FILE. The file holds 80x25 cells per frame, each a code
// page 437 byte and an attribute byte. Each frame after the first is drawn when a key
// arrives on standard input.
#include <curses.h>

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/screen.h"
#include "text/text.h"

namespace {

// VGA colour index to the curses colour with the same meaning.
constexpr short kCursesColour[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Bit 7 gives a bright background, as ours.
short PairFor(std::uint8_t attr) { return static_cast<short>(1 + (attr & 0x0F) + 16 * (attr >> 4)); }

void InitPairs() {
  for (int attr = 0; attr < 256; ++attr) {
    init_pair(PairFor(static_cast<std::uint8_t>(attr)), kCursesColour[attr & 0x0F], kCursesColour[attr >> 4]);
  }
}

wchar_t WideFor(std::uint8_t ch) {
  const std::string_view utf8 = text::Cp437ToUtf8(ch);
  std::mbstate_t state{};
  wchar_t wc = L' ';
  if (std::mbrtowc(&wc, utf8.data(), utf8.size(), &state) > utf8.size()) wc = L'?';
  return wc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t frame_size = console::kColumns * console::kRows * 2;
  const std::size_t frames = bytes.size() / frame_size;
  std::setlocale(LC_ALL, "C.UTF-8");
  initscr();
  raw();
  noecho();
  nonl();
  start_color();
  InitPairs();
  curs_set(0);
  leaveok(stdscr, TRUE);
  for (std::size_t f = 0; f < frames; ++f) {
    if (f > 0) getch();
    const char* frame = bytes.data() + f * frame_size;
    for (int row = 0; row < console::kRows; ++row) {
      for (int col = 0; col < console::kColumns; ++col) {
        const std::size_t i = static_cast<std::size_t>(row * console::kColumns + col) * 2;
        const auto ch = static_cast<std::uint8_t>(frame[i]);
        const auto attr = static_cast<std::uint8_t>(frame[i + 1]);
        wchar_t text[2] = {WideFor(ch), L'\0'};
        cchar_t cell;
        setcchar(&cell, text, A_NORMAL, PairFor(attr), nullptr);
        mvadd_wch(row, col, &cell);
      }
    }
    refresh();
  }
  getch();
  endwin();
  return 0;
}
