// OpenHelpData on any block; when it opens, every topic is shown and paged through
// (forward past the last page, to either end and back), and the index is opened; each
// puts back the screen it covered.
#include <cstdint>
#include <span>
#include <string>

#include "console/headless.h"
#include "fuzz_support.h"
#include "help/help.h"
#include "ui/window.h"

namespace {

namespace keys = console::keys;

void Type(console::HeadlessBackend& backend, std::initializer_list<console::KeyCode> steps) {
  for (const console::KeyCode k : steps) backend.Script().Add(k);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::HeadlessBackend backend;
  console::Console con(backend);
  ui::Windows windows(con);
  ui::InitWindows(windows);
  help::Help help(con, windows);
  if (help::OpenHelpData(con, std::span<const std::uint8_t>(data, size), 41, 3, 16, help.HelpHandle) !=
      help::kHelpOpened) {
    return 0;
  }
  // Something on every cell, so that a window that does not put back what it covered
  // shows.
  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      con.PutText(std::string(1, static_cast<char>('A' + (row * 7 + col) % 26)), row, col,
                  static_cast<std::uint8_t>((row * 16 + col) & 0x7F));
    }
  }
  const console::Screen before = con.GetScreen();
  const std::uint16_t topics = help.HelpHandle->Header.Topics;
  try {
    for (std::uint32_t topic = 0; topic <= topics + 1u; ++topic) {
      for (int i = 0; i <= help::kMaxHelpPages; ++i) Type(backend, {keys::kPageDown});
      Type(backend, {keys::kHome, keys::kEnd, keys::kUp, keys::kPageUp, keys::kDown, keys::kEsc});
      help::ShowHelpTopic(help, static_cast<std::uint16_t>(topic));
      FUZZ_CHECK(con.GetScreen() == before);
      backend.Script().Steps().clear();
    }
    Type(backend, {keys::kDown, keys::kEnd, keys::kPageDown, keys::kUp, keys::kHome, keys::kEnter,
                   keys::kPageDown, keys::kEsc});
    help::ShowHelpTopic(help, help::PickHelpTopic(help, 50, 2, 14, 1));
    FUZZ_CHECK(con.GetScreen() == before);
  } catch (const console::ScriptExhausted&) {
    // A window that wanted more keys than were typed.
  }
  return 0;
}
