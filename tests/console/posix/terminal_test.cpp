// The terminal back end on real file descriptors: pipes for keys and output, and a
// pseudo-terminal for raw mode, signals and resizing.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "console/terminal.h"

namespace console {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// The way out of a terminal that was asked nothing and so was sent no mode and no
// cursor shape: from a signal handler (or the normal way with the cursor hidden by
// the last frame, or no frame at all), and the normal way with the cursor shown.
const std::string kRestore = "\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?1049l";
const std::string kExit = kRestore;
const std::string kExitCursorShown = "\x1b[0m\x1b[2J\x1b[H\x1b[?1049l";
const std::string kSetup = "\x1b[?1049h";
const std::string kStyleQuery = "\x1bP$q q\x1b\\";
const std::string kModeQueries = "\x1b[?2026$p\x1b[?1036$p";
const std::string kAttributesQuery = "\x1b[c";

// Everything readable on fd now, without waiting.
std::string ReadAvailable(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

void WriteBytes(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    CloseWrite();
    if (read_end >= 0) close(read_end);
  }
  void CloseWrite() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
  int read_end = -1;
  int write_end = -1;
};

struct Pty {
  Pty() {
    winsize ws{};
    ws.ws_row = kRows;
    ws.ws_col = kColumns;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    EXPECT_EQ(tcgetattr(slave, &original), 0);
  }
  ~Pty() {
    close(slave);
    close(master);
  }
  void SetSize(int rows, int cols) const {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master, TIOCSWINSZ, &ws);
  }
  termios Current() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  TerminalOptions Options() const {
    TerminalOptions o;
    o.in_fd = slave;
    o.out_fd = slave;
    return o;
  }
  int master = -1;
  int slave = -1;
  termios original{};
};

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

void ExpectRaw(const termios& t) {
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(TerminalBackend, TakesOverAndPutsTheTerminalBack) {
  Pty pty;
  ASSERT_NE(pty.original.c_lflag & ICANON, 0u) << "a new pty starts cooked";
  {
    TerminalBackend t(pty.Options());
    ExpectRaw(pty.Current());
    Screen s;
    s.At(1, 1).ch = 'P';
    t.Present(s, CursorState{});
    t.Bell();
    const std::string shown = ReadAvailable(pty.master);
    EXPECT_EQ(shown.find(kSetup), 0u);
    EXPECT_NE(shown.find("\x1b[0;40m\x1b[2J\x1b[H\x1b[37mP"), std::string::npos);
    EXPECT_EQ(shown.find("\x1b[?2026"), std::string::npos) << "not asked: no synchronized output";
    EXPECT_EQ(shown.back(), '\a');
    EXPECT_EQ(t.BytesWritten(), shown.size());

    t.Restore();
    EXPECT_TRUE(SameMode(pty.Current(), pty.original));
    EXPECT_EQ(ReadAvailable(pty.master), kExitCursorShown);
  }
  // The destructor after Restore sends nothing more.
  EXPECT_EQ(ReadAvailable(pty.master), "");
  EXPECT_TRUE(SameMode(pty.Current(), pty.original));
}

TEST(TerminalBackend, DestructorPutsTheTerminalBack) {
  Pty pty;
  {
    TerminalBackend t(pty.Options());
    ExpectRaw(pty.Current());
    ReadAvailable(pty.master);
  }
  EXPECT_TRUE(SameMode(pty.Current(), pty.original));
  EXPECT_EQ(ReadAvailable(pty.master), kExit);
  // The handlers are gone too: a second back end can take over.
  TerminalBackend again(pty.Options());
  ExpectRaw(pty.Current());
}


// The cursor style asked for at start-up and put back at exit; the answers never
// become keys, and nothing waits for them until the way out.
TEST(TerminalBackend, PutsTheReportedCursorStyleBack) {
  const std::string queries = "\x1bP$q q\x1b\\\x1b[c";
  const std::string answers = "\x1bP1$r2 q\x1b\\\x1b[?62;22c";
  struct Case {
    const char* name;
    bool read_before_exit;  // a key wait takes the answers while the program runs
    std::string answers;
    std::string style;      // what the exit sends
    bool late = false;      // the exit comes long after the start, the answers unread
  };
  const Case cases[] = {
      {"answered while running", true, answers, "\x1b[2 q"},
      {"answered just before the exit", false, answers, "\x1b[2 q"},
      {"answered, and the exit long after", false, answers, "\x1b[2 q", true},
      // No style reported: none was ever set, so none is put back.
      {"the style is not known", true, "\x1bP0$r\x1b\\\x1b[?62;22c", ""},
      {"no answer at all", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    TerminalOptions o = pty.Options();
    o.query_cursor_style = true;
    TerminalBackend t(o);
    EXPECT_EQ(ReadAvailable(pty.master), kSetup + queries);
    WriteBytes(pty.master, c.answers + "x");
    if (c.late) std::this_thread::sleep_for(std::chrono::milliseconds{300});
    if (c.read_before_exit) {
      EXPECT_EQ(t.WaitKey(std::nullopt), CharKey('x')) << "the answers are no keys";
    }
    t.Restore();
    EXPECT_EQ(ReadAvailable(pty.master), "\x1b[0m\x1b[2J\x1b[H" + c.style + "\x1b[?25h\x1b[?1049l");
  }
}

// A screen that changes two rows, so that synchronized output would be used.
Screen TwoRows(char ch) {
  Screen s;
  s.At(3, 1).ch = static_cast<std::uint8_t>(ch);
  s.At(4, 1).ch = static_cast<std::uint8_t>(ch);
  return s;
}

// Ask, then send: the private modes go out only to a terminal that said it has them
// (or, for synchronized output, one the table promises it for and that did not say
// otherwise), and the way out resets only what was set.
TEST(TerminalBackend, SendsOnlyTheModesTheTerminalHas) {
  struct Case {
    const char* name;
    bool promised_sync;
    std::string answers;
    bool sync, meta;
  };
  const std::string attributes = "\x1b[?62;22c";
  const Case cases[] = {
      {"says yes to both", false, "\x1b[?2026;2$y\x1b[?1036;1$y" + attributes, true, true},
      {"says no to both", false, "\x1b[?2026;0$y\x1b[?1036;0$y" + attributes, false, false},
      {"permanently reset and permanently set", false, "\x1b[?2026;4$y\x1b[?1036;3$y" + attributes, false, false},
      {"answers only the attributes", false, attributes, false, false},
      {"never answers", false, "", false, false},
      {"promised, never answers", true, "", true, false},
      {"promised, but says no", true, "\x1b[?2026;0$y\x1b[?1036;0$y" + attributes, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    TerminalOptions o = pty.Options();
    o.query_cursor_style = true;
    o.query_modes = true;
    o.synchronized_output = c.promised_sync;
    TerminalBackend t(o);
    EXPECT_EQ(ReadAvailable(pty.master), kSetup + kStyleQuery + kModeQueries + kAttributesQuery);
    t.Present(TwoRows('a'), CursorState{});
    ReadAvailable(pty.master);
    WriteBytes(pty.master, c.answers + "x");
    EXPECT_EQ(t.WaitKey(std::nullopt), CharKey('x')) << "the answers are no keys";
    EXPECT_EQ(ReadAvailable(pty.master), c.meta ? "\x1b[?1036h" : "");
    t.Present(TwoRows('b'), CursorState{});
    const std::string frame = ReadAvailable(pty.master);
    EXPECT_EQ(frame.starts_with("\x1b[?2026h") && frame.ends_with("\x1b[?2026l"), c.sync) << frame;
    EXPECT_EQ(frame.find(" q"), std::string::npos) << "no style reported: no shape";
    t.Restore();
    EXPECT_EQ(ReadAvailable(pty.master),
              std::string("\x1b[0m\x1b[2J\x1b[H") + (c.meta ? "\x1b[?1036l" : "") + "\x1b[?1049l");
  }
}

// Where a black field would hide the cursor (urxvt), its colour is asked for, set to
// light grey once reported, and given back at exit; never changed without a report.
TEST(TerminalBackend, CursorColourIsSetVisibleAndGivenBack) {
  for (const bool reported : {true, false}) {
    SCOPED_TRACE(reported ? "reported" : "not reported");
    Pty pty;
    TerminalOptions o = pty.Options();
    o.query_cursor_style = true;
    o.query_cursor_colour = true;
    TerminalBackend t(o);
    EXPECT_EQ(ReadAvailable(pty.master), kSetup + kStyleQuery + "\x1b]12;?\a" + kAttributesQuery);
    WriteBytes(pty.master, std::string(reported ? "\x1b]12;rgb:0000/0000/0000\x1b\\" : "") + "\x1b[?1;2cx");
    EXPECT_EQ(t.WaitKey(std::nullopt), CharKey('x'));
    EXPECT_EQ(ReadAvailable(pty.master), reported ? "\x1b]12;#aaaaaa\a" : "");
    t.Restore();
    EXPECT_EQ(ReadAvailable(pty.master), std::string("\x1b[0m\x1b[2J\x1b[H") +
                                             (reported ? "\x1b]12;rgb:0000/0000/0000\a" : "") +
                                             "\x1b[?25h\x1b[?1049l");
  }
}

// Answers that a slow link splits with gaps longer than the Esc timeout still are no
// keys; a lone Esc meanwhile is still Esc.
TEST(TerminalBackend, SplitAnswersAreNoKeys) {
  Pty pty;
  TerminalOptions o = pty.Options();
  o.query_cursor_style = true;
  o.query_modes = true;
  TerminalBackend t(o);
  ReadAvailable(pty.master);
  const char* parts[] = {"\x1bP1$r", "2 q\x1b\\\x1b[", "?2026;2$y\x1b[?6", "2;22c"};
  for (const char* part : parts) {
    WriteBytes(pty.master, part);
    EXPECT_EQ(t.WaitKey(milliseconds{60}), std::nullopt) << part;
  }
  WriteBytes(pty.master, "\x1b");
  EXPECT_EQ(t.WaitKey(milliseconds{1000}), keys::kEsc);
  t.Present(TwoRows('a'), CursorState{});
  EXPECT_TRUE(ReadAvailable(pty.master).starts_with("\x1b[?2026h")) << "the split report was taken";
}

// Whatever fails in a test, a forked child does not outlive it.
struct Reaper {
  pid_t pid;
  ~Reaper() {
    if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
  }
};

TEST(TerminalBackend, KilledChildLeavesTheTerminalCooked) {
  Pty pty;
  Pipe ready;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only the back end and async-safe calls here: never return into the test runner.
    TerminalOptions o = pty.Options();
    o.query_cursor_style = true;
    o.query_modes = true;
    TerminalBackend t(o);
    if (write(ready.write_end, "o", 1) != 1) _exit(2);
    try {
      if (t.WaitKey(std::nullopt) != CharKey('x')) _exit(3);
    } catch (...) {
      _exit(3);
    }
    t.Present(Screen{}, CursorState{});
    if (write(ready.write_end, "r", 1) != 1) _exit(2);
    for (;;) pause();
  }
  Reaper reaper{child};
  ready.CloseWrite();
  char byte = 0;
  ASSERT_EQ(read(ready.read_end, &byte, 1), 1);
  // The terminal has synchronized output, Meta sending ESC and a cursor style, all of
  // which the handler puts back.
  WriteBytes(pty.master, "\x1bP1$r2 q\x1b\\\x1b[?2026;2$y\x1b[?1036;2$y\x1b[?62cx");
  ASSERT_EQ(read(ready.read_end, &byte, 1), 1);
  ExpectRaw(pty.Current());
  ReadAvailable(pty.master);  // the set-up, the queries and the first frame

  ASSERT_EQ(kill(child, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  reaper.pid = 0;
  EXPECT_TRUE(WIFSIGNALED(status));
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGINT) << "re-raised with the default action";
  }
  EXPECT_TRUE(SameMode(pty.Current(), pty.original));
  EXPECT_EQ(ReadAvailable(pty.master), "\x1b[?2026l\x1b[0m\x1b[2J\x1b[H\x1b[?1036l\x1b[2 q\x1b[?25h\x1b[?1049l");
}

// The waits a signal must end: for a key, for a key or the clock's next second, and a
// pause.
enum class Wait { kKey, kKeyOrTime, kPause };

const char* WaitName(Wait wait) {
  switch (wait) {
    case Wait::kKey: return "in a key wait";
    case Wait::kKeyOrTime: return "in a timed key wait";
    case Wait::kPause: return "in a pause";
  }
  return "";
}

// Blocks in the wait until a key or, past the timed wait's long deadline, nothing.
std::optional<KeyCode> WaitIn(TerminalBackend& t, Wait wait) {
  if (wait == Wait::kPause) {
    t.Sleep(std::chrono::milliseconds{60000});
    return std::nullopt;
  }
  return t.WaitKey(wait == Wait::kKey ? std::nullopt : std::optional(milliseconds{60000}));
}

// A child that takes the pty over, shows P at the top left and then runs wait, to
// exit with the code that returns (3 when it throws) once the terminal is put back.
// Constructed, the child has shown its screen.
class WaitingChild {
 public:
  WaitingChild(const Pty& pty, const std::function<int(TerminalBackend&)>& wait) {
    Pipe ready;
    const pid_t pid = fork();
    if (pid == 0) {
      int code = 3;
      try {
        TerminalBackend t(pty.Options());
        Screen s;
        s.At(1, 1).ch = 'P';
        t.Present(s, CursorState{});
        if (write(ready.write_end, "r", 1) != 1) _exit(2);
        code = wait(t);
      } catch (...) {
      }
      _exit(code);
    }
    reaper_.pid = pid;
    ready.CloseWrite();
    char byte = 0;
    started_ = pid > 0 && read(ready.read_end, &byte, 1) == 1;
  }

  bool Started() const { return started_; }
  pid_t Pid() const { return reaper_.pid; }
  // The code it exited with; -1 when it did not exit.
  int Exit() {
    int status = 0;
    if (waitpid(reaper_.pid, &status, 0) != reaper_.pid) return -1;
    reaper_.pid = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  Reaper reaper_{0};
  bool started_ = false;
};

// A hang-up or a termination is only noted by its handler: the wait for a key (or a
// pause) ends by throwing EndingSignal, and the program puts the terminal back itself.
TEST(TerminalBackend, HangupAndTerminationEndTheWaitForAKey) {
  for (const Wait wait : {Wait::kKey, Wait::kKeyOrTime, Wait::kPause}) {
    for (const int sig : {SIGHUP, SIGTERM}) {
      SCOPED_TRACE(std::to_string(sig) + " " + WaitName(wait));
      Pty pty;
      WaitingChild child(pty, [wait](TerminalBackend& t) {
        try {
          WaitIn(t, wait);
        } catch (const EndingSignal& e) {
          return e.signal;
        }
        return 0;
      });
      ASSERT_TRUE(child.Started());
      ReadAvailable(pty.master);
      ASSERT_EQ(kill(child.Pid(), sig), 0);
      EXPECT_EQ(child.Exit(), sig);
      EXPECT_TRUE(SameMode(pty.Current(), pty.original));
      // The normal way out, not the signal handler's.
      EXPECT_EQ(ReadAvailable(pty.master), kExitCursorShown);
    }
  }
}

// Reads from fd until the bytes read so far contain want. The limit only keeps a
// broken back end from hanging the run; a working one answers at once.
std::string ReadUntil(int fd, std::string_view want) {
  std::string out;
  char buf[4096];
  while (out.find(want) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10'000) <= 0) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

TEST(TerminalBackend, StopPutsTheTerminalBackAndContinueTakesItAgain) {
  Pty pty;
  Pipe ready;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own whose parent is in the session, so that a stop is not
    // discarded as it would be in an orphaned group.
    setpgid(0, 0);
    TerminalBackend t(pty.Options());
    Screen s;
    s.At(1, 1).ch = 'P';
    t.Present(s, CursorState{});
    if (write(ready.write_end, "r", 1) != 1) _exit(2);
    for (;;) {
      try {
        t.WaitKey(std::nullopt);
      } catch (...) {
        _exit(3);
      }
    }
  }
  Reaper reaper{child};
  ready.CloseWrite();
  char byte = 0;
  ASSERT_EQ(read(ready.read_end, &byte, 1), 1);
  ReadUntil(pty.master, "P");

  ASSERT_EQ(kill(child, SIGTSTP), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(SameMode(pty.Current(), pty.original)) << "the shell gets a cooked terminal";
  EXPECT_EQ(ReadAvailable(pty.master), kRestore);

  ASSERT_EQ(kill(child, SIGCONT), 0);
  const std::string back = ReadUntil(pty.master, "P");
  EXPECT_EQ(back.find(kSetup), 0u);
  EXPECT_NE(back.find("\x1b[2J"), std::string::npos) << "a full repaint";
  ExpectRaw(pty.Current());
}

std::string EachLineErased(int rows) {
  std::string out;
  for (int row = 1; row <= rows; ++row) out += "\x1b[" + std::to_string(row) + "H\x1b[K";
  return out;
}

TEST(TerminalBackend, ResizeRepaintsCentredOrShowsTheNotice) {
  Pty pty;
  TerminalBackend t(pty.Options());
  Screen s;
  s.At(1, 1).ch = 'P';
  t.Present(s, CursorState{});
  ReadAvailable(pty.master);

  struct Case {
    const char* name;
    int rows, cols;
    std::string expect;
  };
  const Case cases[] = {
      // Each line of the larger terminal is erased on its own too (alacritty).
      {"larger: centred", 27, 90, "\x1b[2J" + EachLineErased(27) + "\x1b[2;6H\x1b[37;40mP"},
      {"smaller: the notice", 20, 70, "Pelvar needs an 80x25 terminal"},
      {"large enough again: full repaint", 25, 80, "\x1b[0;40m\x1b[2J\x1b[H\x1b[37mP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pty.SetSize(c.rows, c.cols);
    raise(SIGWINCH);  // the pty is not our controlling terminal, so send it ourselves
    EXPECT_EQ(t.WaitKey(milliseconds{0}), std::nullopt);
    const std::string first = ReadAvailable(pty.master);
    EXPECT_NE(first.find(c.expect), std::string::npos);
    // Once the size has been stable for a while, the same repaint once more (for a
    // terminal that settles late), and then nothing while idle.
    EXPECT_EQ(t.WaitKey(milliseconds{300}), std::nullopt);
    EXPECT_EQ(ReadAvailable(pty.master), first);
    EXPECT_EQ(t.WaitKey(milliseconds{200}), std::nullopt);
    EXPECT_EQ(ReadAvailable(pty.master), "");
  }
}

// A resize while the wait blocks in its read repaints at once; the wait goes on.
TEST(TerminalBackend, ResizeWhileTheWaitBlocksRepaintsAtOnce) {
  for (const Wait wait : {Wait::kKey, Wait::kKeyOrTime}) {
    SCOPED_TRACE(WaitName(wait));
    Pty pty;
    WaitingChild child(pty, [wait](TerminalBackend& t) { return WaitIn(t, wait) == CharKey('x') ? 0 : 1; });
    ASSERT_TRUE(child.Started());
    ReadUntil(pty.master, "P");
    std::this_thread::sleep_for(milliseconds{20});  // as a rule, in the read by now
    pty.SetSize(27, 90);
    ASSERT_EQ(kill(child.Pid(), SIGWINCH), 0);
    const std::string centred = "\x1b[2;6H\x1b[37;40mP";
    EXPECT_NE(ReadUntil(pty.master, centred).find(centred), std::string::npos);
    WriteBytes(pty.master, "x");
    EXPECT_EQ(child.Exit(), 0) << "the key ends the wait";
  }
}

// Writes bytes to fd after a delay, from a child of its own.
pid_t WriteLater(int fd, std::string_view bytes, milliseconds delay) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::this_thread::sleep_for(delay);
    _exit(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : 2);
  }
  return pid;
}

// The clock's waits, each up to the next second: a key arriving meanwhile ends one
// early, and none passes its deadline without ending. The descriptor is the shell's
// too, and may have been made non-blocking: the wait must not spin on it.
TEST(TerminalBackend, TimedWaitsEndWithAKeyOrAtTheirDeadline) {
  for (const bool non_blocking : {false, true}) {
    SCOPED_TRACE(non_blocking ? "non-blocking" : "blocking");
    Pty pty;
    if (non_blocking) {
      ASSERT_EQ(fcntl(pty.slave, F_SETFL, fcntl(pty.slave, F_GETFL) | O_NONBLOCK), 0);
    }
    TerminalBackend t(pty.Options());
    ReadAvailable(pty.master);
    const std::clock_t cpu_before = std::clock();
    const auto second = SteadyClock::now() + milliseconds{300};
    const auto left = [&] { return std::chrono::ceil<milliseconds>(second - SteadyClock::now()); };
    Reaper writer{WriteLater(pty.master, "a", milliseconds{50})};
    EXPECT_EQ(t.WaitKey(left()), CharKey('a'));
    EXPECT_LT(SteadyClock::now(), second);
    EXPECT_EQ(t.WaitKey(left()), std::nullopt);
    const auto ended = SteadyClock::now();
    EXPECT_GE(ended, second);
    EXPECT_LT(ended, second + milliseconds{1000}) << "the deadline passed unseen";
    // The next second's.
    EXPECT_EQ(t.WaitKey(milliseconds{100}), std::nullopt);
    EXPECT_GE(SteadyClock::now(), ended + milliseconds{100});
    EXPECT_LT(std::clock() - cpu_before, CLOCKS_PER_SEC / 10) << "waiting is no work";
  }
}

// Keys through a pipe: no take-over, so the test needs no terminal.
struct PipeTerminal {
  explicit PipeTerminal(milliseconds esc_timeout, bool mono = false) {
    TerminalOptions o;
    o.in_fd = in.read_end;
    o.out_fd = out.write_end;
    o.esc_timeout = esc_timeout;
    o.mono = mono;
    o.take_over = false;
    backend.emplace(o);
  }
  Pipe in, out;
  std::optional<TerminalBackend> backend;
};

TEST(TerminalBackend, WaitKeyDecodesWhatArrives) {
  PipeTerminal p(milliseconds{10'000});  // a split sequence never times out here
  TerminalBackend& t = *p.backend;
  EXPECT_EQ(t.WaitKey(milliseconds{0}), std::nullopt) << "nothing typed: does not block";

  WriteBytes(p.in.write_end, "a\x1b[1;5D\x1bOP\xc3\xa9");
  EXPECT_EQ(t.WaitKey(std::nullopt), CharKey('a'));
  EXPECT_EQ(t.WaitKey(milliseconds{0}), keys::kCtrlLeft);
  EXPECT_EQ(t.WaitKey(milliseconds{0}), keys::kF1);
  EXPECT_EQ(t.WaitKey(milliseconds{0}), CharKey(0x82));

  WriteBytes(p.in.write_end, "\x1b[1;");
  EXPECT_EQ(t.WaitKey(milliseconds{0}), std::nullopt);
  EXPECT_EQ(t.WaitKey(milliseconds{1}), std::nullopt);
  WriteBytes(p.in.write_end, "5C");
  EXPECT_EQ(t.WaitKey(std::nullopt), keys::kCtrlRight);

  // Keys typed during a pause wait for the next read.
  WriteBytes(p.in.write_end, "z");
  t.Sleep(milliseconds{1});
  EXPECT_EQ(t.WaitKey(milliseconds{0}), CharKey('z'));
  EXPECT_EQ(ReadAvailable(p.out.read_end), "") << "no take-over: nothing sent";
}

TEST(TerminalBackend, LoneEscArrivesAfterTheTimeout) {
  PipeTerminal p(milliseconds{1});
  WriteBytes(p.in.write_end, "\x1b");
  EXPECT_EQ(p.backend->WaitKey(std::nullopt), keys::kEsc);
}

TEST(TerminalBackend, ClosedInputGivesTheKeysThenThrows) {
  PipeTerminal p(milliseconds{10'000});
  WriteBytes(p.in.write_end, "q\x1b");
  p.in.CloseWrite();
  EXPECT_EQ(p.backend->WaitKey(std::nullopt), CharKey('q'));
  EXPECT_EQ(p.backend->WaitKey(std::nullopt), keys::kEsc);
  EXPECT_THROW(p.backend->WaitKey(std::nullopt), std::runtime_error);
  EXPECT_THROW(p.backend->WaitKey(milliseconds{0}), std::runtime_error);
}

TEST(TerminalBackend, ModeAndBytesWritten) {
  PipeTerminal colour(milliseconds{35});
  EXPECT_EQ(colour.backend->Mode(), VideoMode::Colour);
  PipeTerminal mono(milliseconds{35}, true);
  EXPECT_EQ(mono.backend->Mode(), VideoMode::Mono);
  Screen s;
  s.At(1, 1).attr = 0x70;
  mono.backend->Present(s, CursorState{});
  const std::string sent = ReadAvailable(mono.out.read_end);
  EXPECT_NE(sent.find("\x1b[7m "), std::string::npos);
  EXPECT_EQ(mono.backend->BytesWritten(), sent.size());
}

// Sets environment variables for one case and puts the old values back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(TerminalBackend, OptionsFromEnvironment) {
  struct Case {
    const char* name;
    const char* colorterm;
    const char* no_color;
    const char* term;
    const char* escdelay;
    bool truecolor, mono;
    int esc_ms;
  };
  const Case cases[] = {
      {"plain xterm", nullptr, nullptr, "xterm", nullptr, false, false, 35},
      {"truecolor", "truecolor", nullptr, "xterm-256color", nullptr, true, false, 35},
      {"24bit", "24bit", nullptr, "xterm", nullptr, true, false, 35},
      {"other COLORTERM", "rxvt-xpm", nullptr, "rxvt-unicode", nullptr, false, false, 35},
      {"NO_COLOR set", nullptr, "1", "xterm", nullptr, false, true, 35},
      {"NO_COLOR empty does not count", nullptr, "", "xterm", nullptr, false, false, 35},
      {"dumb terminal", nullptr, nullptr, "dumb", nullptr, false, true, 35},
      {"vt100", nullptr, nullptr, "vt100", nullptr, false, true, 35},
      {"vte is colour", nullptr, nullptr, "vte-256color", nullptr, false, false, 35},
      {"no TERM", nullptr, nullptr, nullptr, nullptr, false, true, 35},
      {"ESCDELAY", nullptr, nullptr, "xterm", "100", false, false, 100},
      {"ESCDELAY zero", nullptr, nullptr, "xterm", "0", false, false, 0},
      {"ESCDELAY not a number", nullptr, nullptr, "xterm", "10ms", false, false, 35},
      {"ESCDELAY negative", nullptr, nullptr, "xterm", "-5", false, false, 35},
      {"ESCDELAY too large", nullptr, nullptr, "xterm", "99999999999", false, false, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv a("COLORTERM", c.colorterm), b("NO_COLOR", c.no_color), d("TERM", c.term),
        e("ESCDELAY", c.escdelay);
    const TerminalOptions o = OptionsFromEnvironment(3, 4);
    EXPECT_EQ(o.in_fd, 3);
    EXPECT_EQ(o.out_fd, 4);
    EXPECT_EQ(o.truecolor, c.truecolor);
    EXPECT_EQ(o.mono, c.mono);
    EXPECT_EQ(o.esc_timeout, milliseconds{c.esc_ms});
    EXPECT_TRUE(o.take_over);
  }
}

TEST(TerminalBackend, PaletteEraseAndQueriesFromEnvironment) {
  struct Case {
    const char* term;
    const char* colorterm;
    const char* pelvar_colors;
    bool truecolor, palette256, erases, query;
  };
  const Case cases[] = {
      {"xterm", nullptr, nullptr, false, false, true, true},
      {"xterm-256color", nullptr, nullptr, false, true, true, true},
      {"xterm-256color", "truecolor", nullptr, true, false, true, true},
      {"xterm-256color", nullptr, "ansi", false, false, true, true},
      {"xterm-256color", "truecolor", "ansi", false, false, true, true},
      {"xterm-256color", nullptr, "other", false, true, true, true},
      {"tmux-256color", nullptr, nullptr, false, true, true, true},
      {"screen", nullptr, nullptr, false, false, false, true},
      {"screen-256color", nullptr, nullptr, false, true, false, true},
      {"linux", nullptr, nullptr, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + (c.colorterm ? c.colorterm : "-") + " " +
                 (c.pelvar_colors ? c.pelvar_colors : "-"));
    ScopedEnv a("COLORTERM", c.colorterm), b("NO_COLOR", nullptr), d("TERM", c.term),
        e("PELVAR_COLORS", c.pelvar_colors);
    const TerminalOptions o = OptionsFromEnvironment(3, 4);
    EXPECT_EQ(o.truecolor, c.truecolor);
    EXPECT_EQ(o.palette256, c.palette256);
    EXPECT_EQ(o.erases_with_background, c.erases);
    EXPECT_EQ(o.query_cursor_style, c.query);
    EXPECT_FALSE(o.mono);
  }
}

}  // namespace
}  // namespace console
