// What puts the terminal back when the program dies of a signal, and the resize
// signal's self-pipe. Private to the terminal back end.
#pragma once

#include <termios.h>

#include <string_view>

namespace console::terminal_restore {

// Sent when the terminal is taken over, and again when the program comes back from
// a stop: the alternate screen, and Alt sent as an ESC prefix by xterm.
inline constexpr std::string_view kSetupSequence = "\x1b[?1049h\x1b[?1036h";

// Sent on every way out, and before the program stops: ends an open synchronized frame, resets colours, Meta
// sending ESC, the cursor shape and visibility, and leaves the alternate screen.
inline constexpr std::string_view kRestoreSequence =
    "\x1b[?2026l\x1b[0m\x1b[?1036l\x1b[0 q\x1b[?25h\x1b[?1049l";

// Arms the handlers for SIGTERM, SIGHUP, SIGINT, SIGQUIT and the crash signals: they
// write kRestoreSequence to out_fd, set tty_fd back to saved, and re-raise the
// signal with its default action. SIGTSTP puts the terminal back the same way before
// the program stops; SIGCONT sets raw again, sends kSetupSequence and writes a byte
// to resize_fd, as SIGWINCH does, so that the main loop repaints. Only one terminal
// can be armed at a time: false when one already is.
bool Arm(int out_fd, int tty_fd, const termios& saved, const termios& raw, int resize_fd);
// The terminal is being put back for good: a stop or a continue no longer touches it.
void Release();
// Puts the previous handlers back.
void Disarm();

// Writes all of bytes, retrying interrupted and partial writes; false on an error.
// Async-signal-safe.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace console::terminal_restore
