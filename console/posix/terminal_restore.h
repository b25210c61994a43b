// What puts the terminal back when the program dies of a signal, and what the
// signals tell the key wait. Private to the terminal back end.
// The handlers send only what the run has set: the modes and the cursor style given
// by SetModes and SetCursorStyle.
#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace console::terminal_restore {

// Sent when the terminal is taken over, and again when the program comes back from
// a stop: the alternate screen.
inline constexpr std::string_view kSetupSequence = "\x1b[?1049h";
// Alt sent as an ESC prefix (xterm), sent once the terminal has said it has the mode,
// and again after a stop.
inline constexpr std::string_view kMetaSendsEscape = "\x1b[?1036h";

// Asked right after the set-up by a terminal that answers queries: the cursor style
// (DECRQSS for DECSCUSR), then (where DECRQM is taken) whether it has synchronized
// output and Meta sending ESC, then the device attributes, which every such terminal
// answers and which therefore tell that no other answer is still on its way.
inline constexpr std::string_view kStyleQuery = "\x1bP$q q\x1b\\";
inline constexpr std::string_view kModeQueries = "\x1b[?2026$p\x1b[?1036$p";
inline constexpr std::string_view kAttributesQuery = "\x1b[c";
// The cursor colour (OSC 12), asked for where a black field would hide the cursor,
// and the light grey it is then set to.
inline constexpr std::string_view kCursorColourQuery = "\x1b]12;?\a";
inline constexpr std::string_view kVisibleCursorColour = "\x1b]12;#aaaaaa\a";

// The modes in use, which the way out must reset.
struct ModesInUse {
  bool synchronized_output = false;
  bool meta_sends_escape = false;
  std::string cursor_colour;  // the terminal's own, as it reported it; empty: not changed
};

// What puts the terminal back: resets colours and clears the screen to them, resets
// Meta sending ESC where it was set, puts the cursor style back where the terminal
// reported one (elsewhere no shape was ever set) and the cursor colour where it was
// changed, shows the cursor and leaves the alternate screen. A signal handler (a fatal signal, a stop) sends it after ending a
// synchronized frame that may be open. On the normal way out every frame has ended
// its own, and the cursor is shown only when the last frame did not (cursor_shown
// false), so that each mode changes once.
std::string ExitSequence(std::optional<int> cursor_style, bool cursor_shown, ModesInUse modes);

// The cursor style the terminal reported (a DECSCUSR parameter, 0-99), and the modes
// in use, for the handlers to put back.
void SetCursorStyle(int style);
void SetModes(ModesInUse modes);

// Arms the handlers for SIGINT, SIGQUIT and the crash signals: they write the restore
// sequence to out_fd, set tty_fd back to saved, and re-raise the signal with its
// default action. SIGHUP and SIGTERM are only noted (AskedToEnd). SIGTSTP puts the
// terminal back the same way before the program stops; SIGCONT sets raw again, sends
// kSetupSequence and notes a repaint, as SIGWINCH does (RepaintDue). Creates the
// timer (see StartTimer). Only one terminal can be armed at a time: false when one
// already is. Throws std::runtime_error when no timer can be had.
bool Arm(int out_fd, int tty_fd, const termios& saved, const termios& raw);
// The first SIGHUP or SIGTERM since Arm, or 0.
int AskedToEnd();
// A resize or a continue since the last TakeRepaint: the screen must be painted anew.
bool RepaintDue();
bool TakeRepaint();
// The terminal is being put back for good: a stop or a continue no longer touches it.
void Release();
// Puts the previous handlers back and deletes the timer.
void Disarm();

// The key wait blocks in read(2), which only a signal ends. So the handlers that
// note something for it (SIGHUP, SIGTERM, SIGWINCH, SIGCONT) do not restart what
// they interrupt, and neither does that of the one timer, which goes off at the
// wait's deadline; any blocking call made while they are armed may therefore fail
// with EINTR, and is retried where it is made. A signal that comes between the
// wait's last look at the notes and the read would be missed, so from that look
// until the call has returned (SetWaiting), a handler that notes something also sets
// the timer ringing every kRing until the loop has looked again (TakeTimerTouched).
// Outside those calls the timer's handler stops a ringing timer, so that it does not
// disturb the rest of the program.
inline constexpr std::chrono::milliseconds kRing{1};
void SetWaiting(bool waiting);
// Goes off after first, then every kRing until started again or stopped. No-ops
// while nothing is armed.
void StartTimer(std::chrono::nanoseconds first);
void StopTimer();
// The timer went off, or a handler set it ringing, since TakeTimerTouched: where it
// stands now is not known.
bool TimerTouched();
// Whether Arm could make the timer.
bool HasTimer();
bool TakeTimerTouched();

// Sets the terminal mode, retrying where a signal interrupts the wait for the output
// to drain; false on an error. Async-signal-safe.
bool SetMode(int fd, const termios& mode);

// Writes all of bytes, retrying interrupted and partial writes; false on an error.
// Async-signal-safe.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace console::terminal_restore
