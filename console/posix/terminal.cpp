// The terminal back end: raw mode and the alternate screen while the program runs,
// frames through the renderer, keys through the decoder, and the terminal put back
// on every way out.
//
// A terminal that goes away (end of input, read error) makes WaitKey throw
// std::runtime_error("terminal closed") once the keys already typed have been
// handed out; the program catches it and ends.
//
// The wait for a key is, in the common case, one blocking read(2): a key costs the
// read and the frame's write and no other system call. What else must end the wait
// comes as a signal that interrupts the read: a timer for the deadline (the menu's
// clock), a resize, a continue, a request to end (see terminal_restore.h for why
// none can slip in just before the read). The rarer waits (the rest of an Esc
// sequence, the settle repaint after a resize, a pause) poll.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/terminal.h"
#include "console/terminal_kind.h"
#include "console/posix/terminal_restore.h"

namespace console {

namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kMaxEscDelay{30000};

// Milliseconds 0..30000 as ESCDELAY gives them; nullopt for anything else.
std::optional<milliseconds> ParseEscDelay(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  long value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    value = value * 10 + (*p - '0');
    if (value > kMaxEscDelay.count()) return std::nullopt;
  }
  return milliseconds{value};
}

// Whole milliseconds still to wait, rounded up so that a wait never ends early.
int CeilMs(SteadyClock::duration d) {
  if (d <= SteadyClock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<milliseconds>(d).count();
  return ms > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(ms);
}

[[noreturn]] void TerminalClosed() { throw std::runtime_error("terminal closed"); }

// The last look before a call that blocks and the call itself: while it lasts, a
// handler that notes something sets the timer ringing (see
// terminal_restore::SetWaiting).
class BlockingCall {
 public:
  BlockingCall() { terminal_restore::SetWaiting(true); }
  ~BlockingCall() { terminal_restore::SetWaiting(false); }
  BlockingCall(const BlockingCall&) = delete;
  BlockingCall& operator=(const BlockingCall&) = delete;

  // Nothing came since the caller's last look that would leave the call blocking:
  // no note, and the timer neither gone off nor set ringing.
  bool MayBlock() const {
    return !terminal_restore::RepaintDue() && terminal_restore::AskedToEnd() == 0 &&
           !terminal_restore::TimerTouched();
  }
};

}  // namespace

TerminalOptions OptionsFromEnvironment(int in_fd, int out_fd) {
  TerminalOptions options;
  options.in_fd = in_fd;
  options.out_fd = out_fd;
  const char* term_env = std::getenv("TERM");
  const std::string_view term = term_env == nullptr ? std::string_view() : std::string_view(term_env);
  const auto dirs = TerminfoDirs(std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS"));
  const TerminalKind kind =
      KindOfTerminal(term, TerminfoFlag(term, dirs, kTerminfoBce), TerminfoNumber(term, dirs, kTerminfoColors));
  const char* colorterm = std::getenv("COLORTERM");
  if (colorterm != nullptr) {
    const std::string_view value(colorterm);
    options.truecolor = value == "truecolor" || value == "24bit";
  }
  options.palette256 = kind.palette256 && !options.truecolor;
  // The theme's own sixteen colours, for a user who prefers them.
  const char* colors = std::getenv("PELVAR_COLORS");
  if (colors != nullptr && std::string_view(colors) == "ansi") {
    options.truecolor = false;
    options.palette256 = false;
  }
  // no-color.org: present and not empty.
  const char* no_color = std::getenv("NO_COLOR");
  options.mono = (no_color != nullptr && *no_color != '\0') || !kind.colour;
  options.erases_with_background = kind.erases_with_background;
  options.query_cursor_style = kind.answers_queries;
  options.query_modes = kind.answers_mode_queries;
  options.synchronized_output = kind.synchronized_output;
  options.query_cursor_colour = kind.hides_cursor_on_black;
  if (const auto delay = ParseEscDelay(std::getenv("ESCDELAY"))) options.esc_timeout = *delay;
  return options;
}

struct TerminalBackend::Impl {
  explicit Impl(const TerminalOptions& opts)
      : options(opts),
        decoder(opts.esc_timeout),
        renderer(opts.mono         ? ColourMode::Mono
                 : opts.truecolor  ? ColourMode::TrueColor
                 : opts.palette256 ? ColourMode::Palette256
                                   : ColourMode::Ansi16,
                 opts.erases_with_background) {
    modes.synchronized_output = opts.synchronized_output;
    renderer.SetSynchronized(modes.synchronized_output);
    // A shape only once the terminal has told its own style, to be put back.
    renderer.SetCursorShapes(false);
  }
  ~Impl() { Restore(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void TakeOver();
  void Restore();
  void Write(std::string_view bytes);
  void QuerySize();
  void HandleResize();
  // What the signal handlers noted (a resize or a continue: a full repaint) and the
  // settle repaint once it is due.
  void TakeNotes();
  // Reads what the terminal has into the decoder; false when a signal ended the read
  // first.
  bool ReadInput();
  // Polls the input (when asked), no longer than the settle repaint; true when input
  // is readable. A signal ends it early, and a note not yet taken at once.
  bool Poll(bool input, int timeout_ms);
  // For a wait that blocks in read: has the timer go off at the deadline (stopped,
  // with none). False when the wait must poll instead.
  bool SetAlarm(std::optional<SteadyClock::time_point> deadline);
  void StopAlarm();

  TerminalOptions options;
  KeyDecoder decoder;
  Renderer renderer;
  dos::SystemClock clock;
  std::uint64_t bytes_written = 0;
  // Undo steps of the take-over, run newest first by Restore.
  std::vector<std::function<void()>> undo;
  SteadyClock::time_point last_byte{};
  bool input_closed = false;
  // The last frame presented, for the repaint after a resize.
  std::optional<Screen> last_screen;
  CursorState last_cursor;
  // Some terminals settle a resize late (alacritty): once the size has been stable
  // this long, everything is painted once more.
  static constexpr milliseconds kResizeSettle{100};
  std::optional<SteadyClock::time_point> repaint_at;
  // The start-up queries went out, and when; the cursor style the terminal reported.
  bool queried = false;
  SteadyClock::time_point queried_at{};
  static constexpr milliseconds kAnswerTime{100};
  std::optional<int> reported_style;
  // When a look without waiting last found nothing (or a read took all there was):
  // looks again this soon after take that answer instead of a system call (the
  // menu's clock looks several times between keys); a wait that may block always
  // polls.
  std::optional<SteadyClock::time_point> found_nothing_at;
  static constexpr std::chrono::microseconds kLookAgain{1000};
  terminal_restore::ModesInUse modes;
  bool meta_answered = false;
  // The timer is set to go off then; nullopt: it may be running or stopped.
  std::optional<SteadyClock::time_point> alarm_at;
  bool timer_may_run = false;
  // A timer kept from an earlier wait serves one up to this much later: the clock
  // asks for nearly the same second on every key, and need not re-set it each time.
  // One that goes off sooner only makes the loop wait again.
  static constexpr milliseconds kAlarmLate{2};
  // A descriptor that someone made non-blocking (it is the shell's too) would make
  // the read spin: such a terminal is polled instead.
  bool reads_block = true;

  // Picks up what the decoder took of the terminal's answers.
  void NoteAnswers();
  // On the way out: takes the answers still unread, and waits for those that may
  // still be on their way (a run that ends at once), so that none reaches the shell.
  void AwaitAnswers();
};

void TerminalBackend::Impl::TakeOver() {
  const int tty = options.in_fd;
  termios saved{};
  if (!isatty(tty) || tcgetattr(tty, &saved) != 0) {
    throw std::runtime_error("not a terminal: " + std::string(std::strerror(errno)));
  }
  termios raw = saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (!terminal_restore::Arm(options.out_fd, tty, saved, raw)) {
    throw std::logic_error("the terminal is already taken over");
  }
  undo.emplace_back([] { terminal_restore::Disarm(); });
  if (!terminal_restore::SetMode(tty, raw)) {
    throw std::runtime_error("cannot set raw mode: " + std::string(std::strerror(errno)));
  }
  undo.emplace_back([tty, saved] { terminal_restore::SetMode(tty, saved); });

  // The restore string is pushed before the set-up goes out, so that a failed write
  // still leaves the terminal put back.
  const int out = options.out_fd;
  undo.emplace_back([this, out] {
    AwaitAnswers();
    const std::string bytes = terminal_restore::ExitSequence(reported_style, renderer.CursorShown(), modes);
    if (terminal_restore::WriteAll(out, bytes)) bytes_written += bytes.size();
  });
  // Runs first on the way out, so that a stop or continue arriving meanwhile does not
  // take the terminal again.
  undo.emplace_back([] { terminal_restore::Release(); });
  // The answers come whenever they come; nothing waits for them here.
  queried = options.query_cursor_style;
  queried_at = SteadyClock::now();
  terminal_restore::SetModes(modes);
  std::string setup(terminal_restore::kSetupSequence);
  if (queried) {
    decoder.ExpectAnswers();
    setup += terminal_restore::kStyleQuery;
    if (options.query_modes) setup += terminal_restore::kModeQueries;
    if (options.query_cursor_colour) setup += terminal_restore::kCursorColourQuery;
    setup += terminal_restore::kAttributesQuery;
  }
  Write(setup);
}

void TerminalBackend::Impl::NoteAnswers() {
  if (decoder.CursorStyle() && decoder.CursorStyle() != reported_style) {
    reported_style = decoder.CursorStyle();
    terminal_restore::SetCursorStyle(*reported_style);
    renderer.SetCursorShapes(true);
  }
  // DECRQM: 1 set, 2 reset (the terminal has the mode); 3 permanently set needs
  // nothing sent; 0 not known and 4 permanently reset: not sent.
  const auto has = [](int state) { return state == 1 || state == 2; };
  bool changed = false;
  if (const auto sync = decoder.ModeReport(2026); sync && has(*sync) != modes.synchronized_output) {
    modes.synchronized_output = has(*sync);
    renderer.SetSynchronized(modes.synchronized_output);
    changed = true;
  }
  if (const auto meta = decoder.ModeReport(1036); meta && !meta_answered) {
    meta_answered = true;
    if (has(*meta)) {
      Write(terminal_restore::kMetaSendsEscape);
      modes.meta_sends_escape = true;
      changed = true;
    }
  }
  // (A colour too long for the handlers to give back is not changed.)
  if (decoder.CursorColour() && modes.cursor_colour.empty() && decoder.CursorColour()->size() <= 48) {
    modes.cursor_colour = *decoder.CursorColour();
    Write(terminal_restore::kVisibleCursorColour);
    changed = true;
  }
  if (changed) terminal_restore::SetModes(modes);
}

void TerminalBackend::Impl::AwaitAnswers() {
  // Answers come within a round trip of the queries, and any that arrived unread
  // are taken at once: only a run that ends that soon waits, and a terminal that
  // never answers does not make every quit slow.
  const auto deadline = queried_at + kAnswerTime;
  while (queried && !decoder.DeviceAttributesSeen() && !input_closed) {
    // A timer left from the last wait may go off meanwhile: that only polls again.
    pollfd p{options.in_fd, POLLIN, 0};
    const int ready = poll(&p, 1, CeilMs(deadline - SteadyClock::now()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    std::array<char, 256> buf{};
    const ssize_t n = read(options.in_fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    decoder.Feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  }
  NoteAnswers();
}

void TerminalBackend::Impl::Restore() {
  while (!undo.empty()) {
    const std::function<void()> step = std::move(undo.back());
    undo.pop_back();
    step();
  }
}

void TerminalBackend::Impl::Write(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(options.out_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{options.out_fd, POLLOUT, 0};
        poll(&p, 1, -1);
        continue;
      }
      TerminalClosed();
    }
    done += static_cast<std::size_t>(n);
    bytes_written += static_cast<std::uint64_t>(n);
  }
}

void TerminalBackend::Impl::QuerySize() {
  winsize ws{};
  if ((ioctl(options.out_fd, TIOCGWINSZ, &ws) == 0 || ioctl(options.in_fd, TIOCGWINSZ, &ws) == 0) &&
      ws.ws_row > 0 && ws.ws_col > 0) {
    renderer.Resize(ws.ws_row, ws.ws_col);
  } else {
    renderer.Resize(kRows, kColumns);  // not a terminal: take the screen's own size
  }
}

void TerminalBackend::Impl::HandleResize() {
  QuerySize();
  // The terminal may have reflowed or cleared what it showed.
  renderer.Invalidate();
  if (last_screen) Write(renderer.Frame(*last_screen, last_cursor));
  repaint_at = SteadyClock::now() + kResizeSettle;
}

void TerminalBackend::Impl::TakeNotes() {
  // Asked to end: the caller ends, with no repaint to a terminal that may be gone.
  if (terminal_restore::AskedToEnd() != 0) return;
  if (terminal_restore::TakeRepaint()) HandleResize();
  if (repaint_at && SteadyClock::now() >= *repaint_at) {
    // The size has been stable for a while: everything once more, margins included.
    repaint_at.reset();
    renderer.Invalidate();
    if (last_screen) Write(renderer.Frame(*last_screen, last_cursor));
  }
}

bool TerminalBackend::Impl::Poll(bool input, int timeout_ms) {
  // A poll needs no timer: one left ringing is stopped.
  if (terminal_restore::TakeTimerTouched()) StopAlarm();
  if (repaint_at) {
    const int settle = CeilMs(*repaint_at - SteadyClock::now());
    if (timeout_ms < 0 || settle < timeout_ms) timeout_ms = settle;
  }
  pollfd fd{options.in_fd, POLLIN, 0};
  const BlockingCall call;
  if (!call.MayBlock()) return false;  // the caller takes the note and looks again
  // A hang-up without data is the end of input: read says so.
  return poll(&fd, input ? 1 : 0, timeout_ms) > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void TerminalBackend::Impl::StopAlarm() {
  if (timer_may_run) terminal_restore::StopTimer();
  timer_may_run = false;
  alarm_at.reset();
}

bool TerminalBackend::Impl::SetAlarm(std::optional<SteadyClock::time_point> deadline) {
  if (!reads_block) return false;
  // Not taken over: no handler can want the wait, and there is no timer.
  if (!options.take_over) return !deadline;
  if (!terminal_restore::HasTimer()) return false;
  // Gone off, or ringing for a handler: set anew.
  if (terminal_restore::TakeTimerTouched()) alarm_at.reset();
  if (!deadline) {
    StopAlarm();
    return true;
  }
  const auto now = SteadyClock::now();
  if (alarm_at && *alarm_at > now && *alarm_at <= *deadline + kAlarmLate) return true;
  terminal_restore::StartTimer(*deadline - now);
  alarm_at = deadline;
  timer_may_run = true;
  return true;
}

bool TerminalBackend::Impl::ReadInput() {
  std::array<char, 4096> buf;  // not zeroed: read fills what is used
  const ssize_t n = read(options.in_fd, buf.data(), buf.size());
  if (n > 0) {
    decoder.Feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    last_byte = SteadyClock::now();
    // A read that did not fill the buffer took all there was: as good as a look.
    if (static_cast<std::size_t>(n) < buf.size()) found_nothing_at = last_byte;
    NoteAnswers();
    return true;
  }
  if (n < 0 && errno == EINTR) return false;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    reads_block = false;
    return false;
  }
  // End of input or a read error: what is pending can only be keys now.
  input_closed = true;
  decoder.Idle(decoder.PendingTimeout());
  return true;
}

TerminalBackend::TerminalBackend(TerminalOptions options) : impl_(std::make_unique<Impl>(options)) {
  if (options.take_over) impl_->TakeOver();
  impl_->QuerySize();
}

TerminalBackend::~TerminalBackend() = default;

void TerminalBackend::Present(const Screen& screen, const CursorState& cursor) {
  impl_->last_screen = screen;
  impl_->last_cursor = cursor;
  impl_->Write(impl_->renderer.Frame(screen, cursor));
}

std::optional<KeyCode> TerminalBackend::WaitKey(std::optional<milliseconds> timeout) {
  Impl& t = *impl_;
  const bool look_only = timeout && *timeout <= milliseconds{0};
  if (look_only && t.found_nothing_at && !t.decoder.HasKey() && !t.decoder.Pending() && !t.repaint_at &&
      SteadyClock::now() - *t.found_nothing_at < Impl::kLookAgain) {
    return std::nullopt;
  }
  if (!look_only) t.found_nothing_at.reset();
  std::optional<SteadyClock::time_point> deadline;
  if (timeout) deadline = SteadyClock::now() + std::max(*timeout, milliseconds{0});
  for (;;) {
    auto now = SteadyClock::now();
    if (t.decoder.Pending()) t.decoder.Idle(std::chrono::duration_cast<milliseconds>(now - t.last_byte));
    if (auto key = t.decoder.Next()) return key;
    // A closed terminal window both ends the input and sends SIGHUP, whose handler
    // has as a rule run by the time the read returns: the signal says how the
    // program ends.
    if (const int sig = terminal_restore::AskedToEnd()) throw EndingSignal{sig};
    if (t.input_closed) TerminalClosed();
    t.TakeNotes();
    now = SteadyClock::now();

    int wait_ms = deadline ? CeilMs(*deadline - now) : -1;
    bool waiting_for_sequence = false;
    if (t.decoder.Pending()) {
      const int rest = CeilMs(t.last_byte + t.decoder.PendingTimeout() - now);
      if (wait_ms < 0 || rest < wait_ms) {
        wait_ms = rest;
        waiting_for_sequence = true;
      }
    }
    if (wait_ms != 0 && !t.decoder.Pending() && !t.repaint_at && t.SetAlarm(deadline)) {
      // The common wait: one read, which a key, the timer or a signal ends.
      const BlockingCall call;
      if (!call.MayBlock()) continue;
      if (t.ReadInput()) continue;
    } else if (t.Poll(true, wait_ms)) {
      t.ReadInput();
      continue;
    }
    if (!waiting_for_sequence && deadline && SteadyClock::now() >= *deadline) {
      if (look_only) t.found_nothing_at = SteadyClock::now();
      return std::nullopt;
    }
  }
}

void TerminalBackend::Bell() { impl_->Write("\a"); }

void TerminalBackend::Sleep(milliseconds duration) {
  // The input is not watched: keys typed meanwhile stay in the terminal's buffer for
  // the next WaitKey.
  Impl& t = *impl_;
  const auto deadline = SteadyClock::now() + duration;
  for (auto now = SteadyClock::now(); now < deadline; now = SteadyClock::now()) {
    if (const int sig = terminal_restore::AskedToEnd()) throw EndingSignal{sig};
    t.Poll(false, CeilMs(deadline - now));
    t.TakeNotes();
  }
}

VideoMode TerminalBackend::Mode() const {
  return impl_->options.mono ? VideoMode::Mono : VideoMode::Colour;
}

dos::Clock& TerminalBackend::Clock() { return impl_->clock; }

void TerminalBackend::Restore() { impl_->Restore(); }

std::uint64_t TerminalBackend::BytesWritten() const { return impl_->bytes_written; }

}  // namespace console
