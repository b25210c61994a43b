// Signal handlers that put the terminal back. They run with the program in any
// state, so they only write a prepared string and reset the terminal mode.
#include "console/posix/terminal_restore.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "console/renderer.h"

namespace console::terminal_restore {

namespace {

// Ended by the terminal's restore, then re-raised so the exit status stays right.
constexpr std::array<int, 2> kEndingSignals{SIGINT, SIGQUIT};
// A closed terminal, a logout, a shutdown: only noted, so that the program ends from
// its main loop with its work complete.
constexpr std::array<int, 2> kAskingSignals{SIGHUP, SIGTERM};
// Crashes: the handler is reset on entry, so a fault inside it cannot loop.
constexpr std::array<int, 4> kCrashSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
// The timer's: nothing else in the program uses it.
constexpr int kTimerSignal = SIGALRM;

// The one global of the program: a signal handler cannot reach the back end object,
// so what it needs is copied here before the handlers go in. Nothing else reads it.
struct SignalState {
  volatile std::sig_atomic_t armed = 0;
  volatile std::sig_atomic_t taken = 0;  // raw mode is ours to put back and take again
  volatile std::sig_atomic_t cursor_style = -1;  // none reported: no shape was set
  volatile std::sig_atomic_t synchronized_output = 0;
  volatile std::sig_atomic_t meta_sends_escape = 0;
  // The terminal's cursor colour, put back when cursor_colour_size is not 0.
  std::array<char, 48> cursor_colour{};
  volatile std::sig_atomic_t cursor_colour_size = 0;
  volatile std::sig_atomic_t asked_to_end = 0;  // the first SIGHUP or SIGTERM
  volatile std::sig_atomic_t repaint_due = 0;   // a resize or a continue
  volatile std::sig_atomic_t waiting = 0;       // the key wait is on its way to block
  volatile std::sig_atomic_t timer_touched = 0;
  volatile std::sig_atomic_t timer_made = 0;
  timer_t timer{};
  int out_fd = -1;
  int tty_fd = -1;
  termios saved{};
  termios raw{};
  std::array<struct sigaction, kEndingSignals.size()> previous_ending{};
  std::array<struct sigaction, kCrashSignals.size()> previous_crash{};
  std::array<struct sigaction, kAskingSignals.size()> previous_asking{};
  struct sigaction previous_winch {};
  struct sigaction previous_stop {};
  struct sigaction previous_continue {};
  struct sigaction previous_timer {};
  bool timer_signal_blocked = false;  // in the mask the program was started with
};

SignalState g_state;

// DECSCUSR for a style 0-99, without allocating; the length written into buf.
std::size_t FormatCursorStyle(int style, char* buf) {
  std::size_t n = 0;
  buf[n++] = '\x1b';
  buf[n++] = '[';
  if (style >= 10) buf[n++] = static_cast<char>('0' + style / 10);
  buf[n++] = static_cast<char>('0' + style % 10);
  buf[n++] = ' ';
  buf[n++] = 'q';
  return n;
}

// The default colours, and the screen cleared to them: where the alternate screen is
// not kept (GNU screen without altscreen, the Linux console) the shell comes back on
// it, not on our blue.
constexpr std::string_view kResetColours = "\x1b[0m\x1b[2J\x1b[H";
constexpr std::string_view kResetMeta = "\x1b[?1036l";
constexpr std::string_view kLeaveScreen = "\x1b[?1049l";

// OSC 12 with the colour the terminal reported: its cursor colour back.
constexpr std::string_view kColourHead = "\x1b]12;";
constexpr std::string_view kColourEnd = "\a";

// The cursor style part of the way out: nothing when none was reported.
std::string_view StylePart(int style, char* buf) {
  return style < 0 ? std::string_view() : std::string_view(buf, FormatCursorStyle(style, buf));
}

void WriteRestore() {
  char style[8];
  const std::string_view end_frame = g_state.synchronized_output ? kSyncEnd : std::string_view();
  const std::string_view meta = g_state.meta_sends_escape ? kResetMeta : std::string_view();
  const auto colour_size = static_cast<std::size_t>(g_state.cursor_colour_size);
  const std::string_view colour(g_state.cursor_colour.data(), colour_size);
  for (std::string_view part :
       {end_frame, kResetColours, meta, StylePart(static_cast<int>(g_state.cursor_style), style),
        colour_size ? kColourHead : std::string_view(), colour, colour_size ? kColourEnd : std::string_view(),
        kShowCursor, kLeaveScreen}) {
    WriteAll(g_state.out_fd, part);
  }
}

void OnFatalSignal(int sig) {
  const int saved_errno = errno;
  if (g_state.armed) {
    WriteRestore();
    SetMode(g_state.tty_fd, g_state.saved);
  }
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with the default action once the handler returns
  errno = saved_errno;
}

void SetTimer(std::chrono::nanoseconds first) {
  if (!g_state.timer_made) return;
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  const auto to_spec = [](std::chrono::nanoseconds d) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(duration_cast<seconds>(d).count());
    t.tv_nsec = static_cast<long>((d - duration_cast<seconds>(d)).count());
    return t;
  };
  itimerspec setting{};
  if (first > std::chrono::nanoseconds::zero()) {
    setting.it_value = to_spec(first);
    setting.it_interval = to_spec(kRing);
  }  // else all zero: stopped
  timer_settime(g_state.timer, 0, &setting, nullptr);
}

// A wait on its way to block may have looked at the notes already: the timer rings
// until it has looked again.
void WakeTheWait() {
  if (!g_state.waiting) return;
  SetTimer(kRing);
  g_state.timer_touched = 1;
}

void OnTimer(int) {
  const int saved_errno = errno;
  g_state.timer_touched = 1;
  // Rings only for a wait: the program's other system calls are left alone.
  if (!g_state.waiting) SetTimer(std::chrono::nanoseconds::zero());
  errno = saved_errno;
}

void OnResize(int) {
  const int saved_errno = errno;
  g_state.repaint_due = 1;
  WakeTheWait();
  errno = saved_errno;
}

void OnAskedToEnd(int sig) {
  const int saved_errno = errno;
  if (g_state.asked_to_end == 0) g_state.asked_to_end = sig;
  WakeTheWait();
  errno = saved_errno;
}

// The shell had the terminal while we were stopped (or stopped by SIGSTOP, which
// cannot be caught): raw mode again, and a full repaint from the main loop.
void OnContinue(int) {
  const int saved_errno = errno;
  if (g_state.taken) {
    SetMode(g_state.tty_fd, g_state.raw);
    WriteAll(g_state.out_fd, kSetupSequence);
    if (g_state.meta_sends_escape) WriteAll(g_state.out_fd, kMetaSendsEscape);
    if (g_state.cursor_colour_size) WriteAll(g_state.out_fd, kVisibleCursorColour);
    g_state.repaint_due = 1;
    WakeTheWait();
  }
  errno = saved_errno;
}

void Install(int sig, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, previous);
}

// Puts the terminal back, stops with the default action, and on waking takes the
// handler again (OnContinue has run by then).
void OnStop(int sig) {
  const int saved_errno = errno;
  if (g_state.taken) {
    WriteRestore();
    SetMode(g_state.tty_fd, g_state.saved);
  }
  signal(sig, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
  Install(sig, OnStop, SA_RESTART, nullptr);
  errno = saved_errno;
}

}  // namespace

std::string ExitSequence(std::optional<int> cursor_style, bool cursor_shown, ModesInUse modes) {
  char style[8];
  std::string out(kResetColours);
  if (modes.meta_sends_escape) out += kResetMeta;
  out += StylePart(cursor_style.value_or(-1), style);
  if (!modes.cursor_colour.empty()) out += std::string(kColourHead) + modes.cursor_colour + std::string(kColourEnd);
  if (!cursor_shown) out += kShowCursor;
  out += kLeaveScreen;
  return out;
}

void SetCursorStyle(int style) {
  if (style >= 0 && style <= 99) g_state.cursor_style = style;
}

void SetModes(ModesInUse modes) {
  g_state.synchronized_output = modes.synchronized_output ? 1 : 0;
  g_state.meta_sends_escape = modes.meta_sends_escape ? 1 : 0;
  // Written while no handler reads it: the size goes last.
  g_state.cursor_colour_size = 0;
  if (modes.cursor_colour.size() <= g_state.cursor_colour.size()) {
    std::copy(modes.cursor_colour.begin(), modes.cursor_colour.end(), g_state.cursor_colour.begin());
    g_state.cursor_colour_size = static_cast<std::sig_atomic_t>(modes.cursor_colour.size());
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool SetMode(int fd, const termios& mode) {
  while (tcsetattr(fd, TCSAFLUSH, &mode) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool Arm(int out_fd, int tty_fd, const termios& saved, const termios& raw) {
  if (g_state.armed) return false;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = kTimerSignal;
  // Without a timer (a sandbox may refuse one) every key wait polls, as a wait
  // could not be woken in the gap before a read.
  g_state.timer_made = timer_create(CLOCK_MONOTONIC, &event, &g_state.timer) == 0 ? 1 : 0;
  g_state.out_fd = out_fd;
  g_state.tty_fd = tty_fd;
  g_state.saved = saved;
  g_state.raw = raw;
  g_state.cursor_style = -1;  // no shape is set until the terminal reports its own
  g_state.synchronized_output = 0;
  g_state.meta_sends_escape = 0;
  g_state.cursor_colour_size = 0;
  g_state.armed = 1;
  g_state.taken = 1;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    Install(kEndingSignals[i], OnFatalSignal, 0, &g_state.previous_ending[i]);
  }
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    Install(kCrashSignals[i], OnFatalSignal, static_cast<int>(SA_RESETHAND), &g_state.previous_crash[i]);
  }
  g_state.asked_to_end = 0;
  g_state.repaint_due = 0;
  g_state.waiting = 0;
  g_state.timer_touched = 0;
  // No SA_RESTART for what the key wait must hear of: the read it blocks in ends.
  Install(kTimerSignal, OnTimer, 0, &g_state.previous_timer);
  sigset_t timer_signal;
  sigemptyset(&timer_signal);
  sigaddset(&timer_signal, kTimerSignal);
  sigset_t started_with;
  sigprocmask(SIG_UNBLOCK, &timer_signal, &started_with);
  g_state.timer_signal_blocked = sigismember(&started_with, kTimerSignal) == 1;
  for (std::size_t i = 0; i < kAskingSignals.size(); ++i) {
    Install(kAskingSignals[i], OnAskedToEnd, 0, &g_state.previous_asking[i]);
  }
  Install(SIGWINCH, OnResize, 0, &g_state.previous_winch);
  // A program started with stops ignored (no job control) keeps ignoring them.
  sigaction(SIGTSTP, nullptr, &g_state.previous_stop);
  if (g_state.previous_stop.sa_handler != SIG_IGN) Install(SIGTSTP, OnStop, SA_RESTART, &g_state.previous_stop);
  Install(SIGCONT, OnContinue, 0, &g_state.previous_continue);
  return true;
}

void Release() { g_state.taken = 0; }

int AskedToEnd() { return static_cast<int>(g_state.asked_to_end); }

bool RepaintDue() { return g_state.repaint_due != 0; }

bool TakeRepaint() {
  if (!g_state.repaint_due) return false;
  g_state.repaint_due = 0;
  return true;
}

// The fences keep the compiler from moving the flag across the looks and the read
// around it: the handler runs on this same thread.
void SetWaiting(bool waiting) {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_state.waiting = waiting ? 1 : 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void StartTimer(std::chrono::nanoseconds first) {
  SetTimer(std::max(first, std::chrono::nanoseconds{1}));  // zero would stop it
}

void StopTimer() { SetTimer(std::chrono::nanoseconds::zero()); }

bool TimerTouched() { return g_state.timer_touched != 0; }

bool HasTimer() { return g_state.timer_made != 0; }

bool TakeTimerTouched() {
  if (!g_state.timer_touched) return false;
  g_state.timer_touched = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return true;
}

void Disarm() {
  if (!g_state.armed) return;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], &g_state.previous_ending[i], nullptr);
  }
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    sigaction(kCrashSignals[i], &g_state.previous_crash[i], nullptr);
  }
  for (std::size_t i = 0; i < kAskingSignals.size(); ++i) {
    sigaction(kAskingSignals[i], &g_state.previous_asking[i], nullptr);
  }
  sigaction(SIGWINCH, &g_state.previous_winch, nullptr);
  sigaction(SIGTSTP, &g_state.previous_stop, nullptr);
  sigaction(SIGCONT, &g_state.previous_continue, nullptr);
  // Nothing rings the timer now. A signal of it still pending is dropped by ignoring
  // the signal for a moment, so that it cannot reach the previous action.
  if (g_state.timer_made) timer_delete(g_state.timer);
  g_state.timer_made = 0;
  signal(kTimerSignal, SIG_IGN);
  sigaction(kTimerSignal, &g_state.previous_timer, nullptr);
  if (g_state.timer_signal_blocked) {
    sigset_t timer_signal;
    sigemptyset(&timer_signal);
    sigaddset(&timer_signal, kTimerSignal);
    sigprocmask(SIG_BLOCK, &timer_signal, nullptr);
  }
  g_state.taken = 0;
  g_state.armed = 0;
}

}  // namespace console::terminal_restore
