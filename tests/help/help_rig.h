// A program's console, windows and help state on the headless back end, shared by the
// help tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/headless.h"
#include "help/help.h"
#include "ui/window.h"

namespace helptest {

struct Rig {
  explicit Rig(console::VideoMode mode = console::VideoMode::Colour)
      : backend({}, mode), con(backend), windows(con), help(con, windows) {
    backend.RecordFrames(true);
    status = help::OpenHelpData(con, help::BuiltInHelpBlock(), 41, 3, 16, help.HelpHandle);
  }
  void Type(const std::vector<console::ScriptStep>& steps) {
    for (const console::ScriptStep& s : steps) backend.Script().Add(s);
  }
  const help::HelpRecord* Record() const { return help.HelpHandle.get(); }
  // Every cell of the screen to a pattern, so that a window that fails to put back
  // what it covered shows.
  void Scribble() {
    for (int r = 1; r <= console::kRows; ++r) {
      for (int c = 1; c <= console::kColumns; ++c) {
        const char ch = static_cast<char>('A' + (r * 7 + c) % 26);
        con.PutText(std::string(1, ch), r, c, static_cast<std::uint8_t>((r * 16 + c) & 0x7F));
      }
    }
  }

  console::HeadlessBackend backend;
  console::Console con;
  ui::Windows windows;
  help::Help help;
  std::uint16_t status = 0xFFFF;
};

// A help block made by hand: the header, 28-byte name records, the index and the texts
// as given (each must carry its own end byte).
inline std::vector<std::uint8_t> MakeBlock(const std::vector<std::pair<std::string, std::string>>& topics,
                                           std::uint8_t width = 40) {
  const std::size_t n = topics.size();
  std::vector<std::uint8_t> b(10 + n * 28 + n * 4, 0);
  b[0] = 'K';
  b[1] = 'V';
  b[2] = 'H';
  b[3] = '0';
  b[6] = static_cast<std::uint8_t>(n);
  b[8] = 28;
  b[9] = width;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& title = topics[i].first;
    b[10 + i * 28] = static_cast<std::uint8_t>(title.size());
    for (std::size_t j = 0; j < title.size(); ++j) b[10 + i * 28 + 1 + j] = static_cast<std::uint8_t>(title[j]);
    const auto offset = static_cast<std::uint32_t>(b.size());
    for (std::size_t k = 0; k < 4; ++k) b[10 + n * 28 + i * 4 + k] = static_cast<std::uint8_t>(offset >> (8 * k));
    b.insert(b.end(), topics[i].second.begin(), topics[i].second.end());
  }
  return b;
}

}  // namespace helptest
