// The Windows console back end: cells through WriteConsoleOutputW on a screen buffer
// of our own (the console's alternate screen), keys from ReadConsoleInputW through the
// one key table, and the console put back exactly as it was on the way out.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "console/console.h"
#include "dos/dos.h"

namespace console {

struct WindowsConsoleOptions {
  HANDLE input = nullptr;   // a console input handle (standard input)
  HANDLE output = nullptr;  // the console screen buffer in use (standard output)
  bool mono = false;        // NO_COLOR
};

// The options for the program's own console: standard input and output, NO_COLOR.
WindowsConsoleOptions WindowsOptionsFromEnvironment();

// The key a console key event gives, through the same key table as the terminal's
// decoder; nullopt for a key-up, a bare modifier and anything with no PC key.
std::optional<KeyCode> KeyFromConsoleEvent(const KEY_EVENT_RECORD& event);

// The console attribute of a DOS attribute: the same bits (blue, green, red, bright;
// the background likewise, bit 7 a bright background rather than blinking).
WORD ConsoleAttribute(std::uint8_t attr);

// The cursor as the console shows it: size in percent of the cell, and visibility.
CONSOLE_CURSOR_INFO ConsoleCursor(const CursorState& cursor);

class WindowsConsoleBackend final : public ConsoleBackend {
 public:
  // Throws std::runtime_error when the handles are not a console's.
  explicit WindowsConsoleBackend(WindowsConsoleOptions options);
  ~WindowsConsoleBackend() override;  // puts the console back
  WindowsConsoleBackend(const WindowsConsoleBackend&) = delete;
  WindowsConsoleBackend& operator=(const WindowsConsoleBackend&) = delete;

  void Present(const Screen& screen, const CursorState& cursor) override;
  std::optional<KeyCode> WaitKey(std::optional<std::chrono::milliseconds> timeout) override;
  void Bell() override;
  void Sleep(std::chrono::milliseconds duration) override;
  VideoMode Mode() const override;
  dos::Clock& Clock() override;

  // Puts the console back now (idempotent); the destructor does the same.
  void Restore();
  // The screen buffer that the program draws in.
  HANDLE ScreenBuffer() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace console
