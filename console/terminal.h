// The terminal back end: the console on a real terminal, with the options that the
// environment gives it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "dos/dos.h"

namespace console {

struct TerminalOptions {
  int in_fd = 0;
  int out_fd = 1;
  // Colours: exact VGA colours as 24-bit colour, the nearest entries of the 256-colour
  // palette, or the 16 ANSI colours.
  bool truecolor = false;
  bool palette256 = false;
  // Monochrome (NO_COLOR, or a terminal without colour).
  bool mono = false;
  // Erased cells take the current background colour (false: GNU screen without bce).
  bool erases_with_background = true;
  // Asks the terminal for its cursor style at start-up, to put it back at exit.
  bool query_cursor_style = false;
  // Asks too (DECRQM) which private modes it has, and sends only those.
  bool query_modes = false;
  // Synchronized output without being asked.
  bool synchronized_output = false;
  // Asks for the cursor colour too, to show the cursor in light grey (see
  // TerminalKind::hides_cursor_on_black) and give the colour back at exit.
  bool query_cursor_colour = false;
  // How long a lone Esc waits for the rest of a sequence.
  std::chrono::milliseconds esc_timeout{35};
  // Take over the terminal (raw mode, alternate screen) and install the signal
  // handlers that put it back. Off for tests that drive the back end through a pipe.
  bool take_over = true;
};

// Reads COLORTERM, NO_COLOR, PELVAR_COLORS, TERM (and its terminfo entry) and
// ESCDELAY into options for the given fds.
TerminalOptions OptionsFromEnvironment(int in_fd, int out_fd);

// Why the screen program cannot run with this TERM (unset, empty or dumb: no cursor
// addressing), as one line; nullopt when it can.
std::optional<std::string> TerminalRefusal(const char* term);

class TerminalBackend final : public ConsoleBackend {
 public:
  explicit TerminalBackend(TerminalOptions options);
  ~TerminalBackend() override;  // puts the terminal back
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void Present(const Screen& screen, const CursorState& cursor) override;
  std::optional<KeyCode> WaitKey(std::optional<std::chrono::milliseconds> timeout) override;
  void Bell() override;
  void Sleep(std::chrono::milliseconds duration) override;
  VideoMode Mode() const override;
  dos::Clock& Clock() override;

  // Puts the terminal back now (idempotent); the destructor does the same.
  void Restore();
  // Bytes written to the terminal so far.
  std::uint64_t BytesWritten() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace console
