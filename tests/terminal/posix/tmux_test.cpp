// The real pelvar binary inside tmux at 80x25: real key decoding and real rendering, end
// to end. A handful of tests; everything finer is tested on the headless back end.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "classdb/classdb.h"
#include "support/support.h"

namespace {

using namespace std::chrono_literals;

std::string BinDir() {
  const char* dir = std::getenv("PELVAR_BIN_DIR");
  return dir != nullptr ? dir : "";
}

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Runs a shell command and gives its standard output.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }
bool HaveScreen() { return std::system("command -v screen >/dev/null 2>&1") == 0; }

// One tmux server on a private socket with one 80x25 pane running a program.
class Tmux {
 public:
  Tmux(const std::string& program, const std::string& cwd)
      : socket_("pelvar-test-" + std::to_string(getpid()) + "-" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this))) {
    // The pane stays after its program ends, however soon that is.
    Tmux::Cmd("-f /dev/null start-server \\; set-option -g remain-on-exit on \\; new-session -d -x 80 -y 25 -s t -c " +
              Quote(cwd) + " " +
              Quote("env LANG=C.UTF-8 TERM=tmux-256color XDG_STATE_HOME=" + Quote(state_.path().string()) + " " +
                    program));
  }
  ~Tmux() { Cmd("kill-server"); }

  std::string Cmd(const std::string& args) const { return Shell("tmux -u -L " + socket_ + " " + args + " 2>&1"); }
  // Keys by tmux name (Enter, Escape, F1, M-F1 ...).
  void Keys(const std::string& names) const { Cmd("send-keys -t t " + names); }
  // Literal text, each character a key.
  void Type(const std::string& text) const { Cmd("send-keys -t t -l " + Quote(text)); }
  // A lone Esc, then a pause past the program's Esc timeout so that it is not glued
  // to the next key.
  void Escape() const {
    Keys("Escape");
    std::this_thread::sleep_for(200ms);
  }
  std::string Screen() const { return Cmd("capture-pane -p -t t"); }
  bool Dead() const { return Cmd("display -p -t t '#{pane_dead}'").find('1') == 0; }
  int ExitStatus() const { return std::atoi(Cmd("display -p -t t '#{pane_dead_status}'").c_str()); }

  // Waits until the screen shows the text; false after the timeout.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = 5s) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(30ms);
    }
    return false;
  }
  // Waits until the text has left the screen (a key was taken, not just sent).
  bool WaitGone(const std::string& text, std::chrono::milliseconds timeout = 5s) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (Screen().find(text) == std::string::npos) return true;
      std::this_thread::sleep_for(30ms);
    }
    return false;
  }
  bool WaitDead(std::chrono::milliseconds timeout = 5s) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (Dead()) return true;
      std::this_thread::sleep_for(30ms);
    }
    return false;
  }

 private:
  testsupport::ScenarioDir state_;  // each pane's recovery journals in a folder of their own
  std::string socket_;
};

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    if (BinDir().empty()) GTEST_SKIP() << "PELVAR_BIN_DIR is not set";
    pelvar_ = BinDir() + "/app/pelvar";
    datalift_ = BinDir() + "/datalift/datalift";
  }
  // Runs a program in the scenario directory without a terminal; its status, standard
  // output and standard error.
  struct Outcome {
    int status;
    std::string out, err;
  };
  Outcome RunThere(const std::string& program) const {
    const testsupport::ScenarioDir capture;
    const std::string status = Shell("cd " + Quote(dir_.path().string()) + " && " + Quote(program) + " >" +
                                     Quote(capture.File("out").string()) + " 2>" +
                                     Quote(capture.File("err").string()) + " </dev/null; echo $?");
    auto text = [&](const char* name) {
      const auto bytes = capture.ReadFile(name);
      return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    };
    return Outcome{std::atoi(status.c_str()), text("out"), text("err")};
  }
  // Runs a program on a terminal in the scenario directory until it ends by itself
  // (within the timeout); its status and standard error. tmux may miss the status of
  // a program that ends at once, so the pane's shell records it.
  Outcome RunOnTerminal(const std::string& program) const { return RunOnTerminal(Quote(program), dir_.path()); }
  // The same for a shell command, in a folder of its own.
  Outcome RunOnTerminal(const std::string& command, const std::filesystem::path& cwd) const {
    const testsupport::ScenarioDir capture;
    const std::string status = capture.File("status").string();
    Tmux t(command + " 2>" + Quote(capture.File("err").string()) + "; echo $? >" + Quote(status + ".new") +
               " && mv " + Quote(status + ".new") + " " + Quote(status),
           cwd.string());
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!capture.Exists("status") && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(30ms);
    auto text = [&](const char* name) {
      const auto bytes = capture.ReadFile(name);
      return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    };
    return Outcome{capture.Exists("status") ? std::atoi(text("status").c_str()) : -1, "", text("err")};
  }
  std::string pelvar_;
  std::string datalift_;
  testsupport::ScenarioDir dir_;
};

// From the main menu to the first class of an update: how many, and the semester.
void StartUpdate(const Tmux& t, const std::string& count, const std::string& semester) {
  t.Type("u");
  ASSERT_TRUE(t.WaitFor("How many classes for this Semester:")) << t.Screen();
  t.Type(count);
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("What Semester")) << t.Screen();
  t.Type(semester);
  t.Keys("Enter");
}

// Adds one class from the Update screen onwards (the count and semester are asked
// before).
void AddClass(const Tmux& t, const std::string& section, const std::string& number, const std::string& teacher,
              const std::string& credits, const std::string& grade, const std::string& name) {
  ASSERT_TRUE(t.WaitFor("Class Section Name?")) << t.Screen();
  t.Type(section);
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Course Number?")) << t.Screen();
  t.Type(number);
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Teacher?")) << t.Screen();
  t.Type(teacher);
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Number of Credits?")) << t.Screen();
  t.Type(credits);
  ASSERT_TRUE(t.WaitFor("Now enter your Grade")) << t.Screen();
  t.Type(grade);
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Now Please enter the full Course Name")) << t.Screen();
  t.Type(name);
  t.Keys("Enter");
}

// Closes the window that shows `shown` with Esc, then quits from the main menu
// without saving.
void CloseAndQuit(const Tmux& t, const std::string& shown) {
  t.Escape();
  ASSERT_TRUE(t.WaitGone(shown)) << t.Screen();
  t.Escape();
  ASSERT_TRUE(t.WaitFor("Confirm no Save (Y/N)")) << t.Screen();
  t.Type("y");
  ASSERT_TRUE(t.WaitDead()) << t.Screen();
}

TEST_F(TerminalTest, AddViewComputeSaveAndFindAgain) {
  {
    Tmux t(pelvar_, dir_.path().string());
    ASSERT_TRUE(t.WaitFor("Update the Database")) << t.Screen();
    EXPECT_TRUE(dir_.Exists("CLASS25"));  // created empty at the first start
    StartUpdate(t, "2", "Fall 1989");
    AddClass(t, "MAT", "101.01", "Smith", "3", "b+", "Calculus I");
    AddClass(t, "ENG", "205", "Jones", "4", "A", "Composition");

    ASSERT_TRUE(t.WaitFor("Update the Database")) << t.Screen();
    t.Type("v");
    ASSERT_TRUE(t.WaitFor("Calculus I")) << t.Screen();
    const std::string listing = t.Screen();
    EXPECT_NE(listing.find("Fall 1989   MAT    101.01    Calculus I"), std::string::npos) << listing;
    EXPECT_NE(listing.find("B+"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Composition"), std::string::npos) << listing;
    EXPECT_NE(listing.find("────"), std::string::npos) << listing;  // code page 437 line glyphs
    t.Type("x");

    ASSERT_TRUE(t.WaitFor("Update the Database")) << t.Screen();
    t.Type("g");
    ASSERT_TRUE(t.WaitFor("Grade Point Average")) << t.Screen();
    const std::string report = t.Screen();
    EXPECT_NE(report.find("3.70"), std::string::npos) << report;  // (3.3 x 3 + 4 x 4) / 7
    EXPECT_NE(report.find("7"), std::string::npos) << report;
    t.Type("x");

    ASSERT_TRUE(t.WaitFor("Update the Database")) << t.Screen();
    t.Type("s");
    ASSERT_TRUE(t.WaitDead()) << t.Screen();
    EXPECT_EQ(t.ExitStatus(), 0);
  }
  const auto file = dir_.ReadFile("CLASS25");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->size(), 2u * 107u);

  Tmux again(pelvar_, dir_.path().string());
  ASSERT_TRUE(again.WaitFor("Update the Database")) << again.Screen();
  again.Type("v");
  ASSERT_TRUE(again.WaitFor("Calculus I")) << again.Screen();
  EXPECT_NE(again.Screen().find("Composition"), std::string::npos);
}

TEST_F(TerminalTest, EscThenNoGoesBackToTheMenu) {
  Tmux t(pelvar_, dir_.path().string());
  ASSERT_TRUE(t.WaitFor("Update the Database")) << t.Screen();
  t.Escape();
  ASSERT_TRUE(t.WaitFor("Confirm no Save (Y/N)")) << t.Screen();
  t.Type("n");
  ASSERT_TRUE(t.WaitGone("Confirm no Save (Y/N)")) << t.Screen();
  EXPECT_NE(t.Screen().find("Update the Database"), std::string::npos) << t.Screen();
  // The menu goes on: a hot letter still works, and the program is alive.
  t.Type("v");
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(t.Dead());
  t.Escape();
  ASSERT_TRUE(t.WaitFor("Confirm no Save (Y/N)")) << t.Screen();
  t.Type("y");
  ASSERT_TRUE(t.WaitDead()) << t.Screen();
  EXPECT_EQ(t.ExitStatus(), 0);
}

TEST_F(TerminalTest, HelpOverTheMainMenuAndTheTopicIndex) {
  Tmux t(pelvar_, dir_.path().string());
  ASSERT_TRUE(t.WaitFor("Update the Database")) << t.Screen();
  t.Keys("F1");
  ASSERT_TRUE(t.WaitFor("Moving Around the Main Menu")) << t.Screen();
  EXPECT_NE(t.Screen().find("Esc to exit"), std::string::npos);
  t.Escape();
  ASSERT_TRUE(t.WaitGone("Esc to exit")) << t.Screen();
  EXPECT_NE(t.Screen().find("Update the Database"), std::string::npos) << t.Screen();

  t.Keys("M-F1");
  ASSERT_TRUE(t.WaitFor("Topics")) << t.Screen();
  t.Keys("Down");
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Update Function")) << t.Screen();
  CloseAndQuit(t, "Update Function");
}

// The second keys for help (Alt-? for F1, Alt-I for Alt-F1), and Alt-F1 as konsole
// sends it (ESC O 3 P), through the real decoder.
TEST_F(TerminalTest, SecondHelpKeysAndKonsolesAltF1) {
  Tmux t(pelvar_, dir_.path().string());
  ASSERT_TRUE(t.WaitFor("Update the Database")) << t.Screen();
  t.Keys("M-?");
  ASSERT_TRUE(t.WaitFor("Moving Around the Main Menu")) << t.Screen();
  t.Escape();
  ASSERT_TRUE(t.WaitGone("Esc to exit")) << t.Screen();
  for (const char* key : {"-H 1b 4f 33 50", "M-i"}) {
    SCOPED_TRACE(key);
    t.Keys(key);
    ASSERT_TRUE(t.WaitFor("Topics")) << t.Screen();
    t.Escape();
    ASSERT_TRUE(t.WaitGone("Topics")) << t.Screen();
  }
  t.Escape();
  ASSERT_TRUE(t.WaitFor("Confirm no Save (Y/N)")) << t.Screen();
  t.Type("y");
  ASSERT_TRUE(t.WaitDead()) << t.Screen();
}

// One program per database: a second pelvar and datalift refuse while a pelvar runs,
// and a pelvar killed outright leaves no lock behind.
TEST_F(TerminalTest, OneProgramAtATimePerDatabase) {
  dir_.WriteFile("CLASS2", std::string(107, '\0'));
  Tmux first(pelvar_, dir_.path().string());
  ASSERT_TRUE(first.WaitFor("Update the Database")) << first.Screen();
  ASSERT_EQ(dir_.ReadFile("CLASS25")->size(), 0u);

  const Outcome second = RunOnTerminal(pelvar_);
  EXPECT_EQ(second.status, 1);
  std::smatch pid;
  const std::regex refusal("pelvar: CLASS25 is in use by another pelvar \\(process ([0-9]+)\\)\n");
  ASSERT_TRUE(std::regex_match(second.err, pid, refusal)) << second.err;

  const Outcome lift = RunThere(datalift_);
  EXPECT_EQ(lift.status, 1);
  EXPECT_EQ(lift.out, "A File Error occured!!!...Program aborted.....\n");
  EXPECT_EQ(lift.err, "datalift: CLASS25 is in use by pelvar (process " + pid[1].str() + ")\n");
  EXPECT_EQ(dir_.ReadFile("CLASS25")->size(), 0u);

  // A save file of the running pelvar's stays; once it is killed, it is a leftover.
  const std::string save_file = ".CLASS25." + pid[1].str() + ".new";
  dir_.WriteFile(save_file, "half a save");
  EXPECT_EQ(RunOnTerminal(pelvar_).status, 1);
  EXPECT_TRUE(dir_.Exists(save_file));

  ASSERT_EQ(::kill(std::stoi(pid[1].str()), SIGKILL), 0);
  ASSERT_TRUE(first.WaitDead());
  Tmux again(pelvar_, dir_.path().string());
  ASSERT_TRUE(again.WaitFor("Update the Database")) << again.Screen();
  EXPECT_FALSE(dir_.Exists(save_file));
  EXPECT_TRUE(dir_.Exists("CLASS2"));
}

// Folders whose modes stop a listing or a new file, on the real binary. Root passes
// every mode by, so as root pelvar runs there as nobody.
TEST_F(TerminalTest, FoldersThatCannotBeReadOrTakeNoNewFile) {
  std::string pelvar = Quote(pelvar_);
  if (::geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is not installed";
    const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0711), 0);
    const std::string reach = as_nobody + "sh -c " + Quote("test -x " + pelvar + " && cd " + Quote(dir_.path().string()));
    if (std::system(reach.c_str()) != 0) GTEST_SKIP() << "nobody cannot reach pelvar or the scenario folder";
    pelvar = as_nobody + pelvar;
  }

  // May be written but not read: the folder cannot be locked, CLASS25 is, and a
  // second pelvar is refused as anywhere else.
  const std::filesystem::path unread = dir_.File("unread");
  std::filesystem::create_directory(unread);
  ASSERT_EQ(::chmod(unread.c_str(), 0333), 0);
  {
    Tmux first(pelvar, unread.string());
    ASSERT_TRUE(first.WaitFor("Update the Database")) << first.Screen();
    const Outcome second = RunOnTerminal(pelvar, unread);
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(std::regex_match(second.err, std::regex("pelvar: CLASS25 is in use by another pelvar "
                                                        "\\(process [0-9]+\\)\n")))
        << second.err;
    first.Escape();
    ASSERT_TRUE(first.WaitFor("Confirm no Save (Y/N)")) << first.Screen();
    first.Type("y");
    ASSERT_TRUE(first.WaitDead()) << first.Screen();
  }

  // Takes no new file while CLASS25 may be written: saved in place.
  const std::filesystem::path fixed = dir_.File("fixed");
  std::filesystem::create_directory(fixed);
  dir_.WriteFile("fixed/CLASS25", "");
  ASSERT_EQ(::chmod(fixed.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(dir_.File("fixed/CLASS25").c_str(), 0666), 0);
  struct stat before {};
  ASSERT_EQ(::stat(dir_.File("fixed/CLASS25").c_str(), &before), 0);
  {
    Tmux t(pelvar, fixed.string());
    ASSERT_TRUE(t.WaitFor("Update the Database")) << t.Screen();
    StartUpdate(t, "1", "Fall 1989");
    AddClass(t, "MAT", "101", "Smith", "3", "A", "Calculus I");
    ASSERT_TRUE(t.WaitFor("Update the Database")) << t.Screen();
    t.Type("s");
    ASSERT_TRUE(t.WaitDead()) << t.Screen();
    EXPECT_EQ(t.ExitStatus(), 0);
  }
  struct stat after {};
  ASSERT_EQ(::stat(dir_.File("fixed/CLASS25").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, 107);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fixed), {}), 1);
  ASSERT_EQ(::chmod(unread.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(fixed.c_str(), 0755), 0);
}

// A disk error leaves its cause on standard error once the screen is put back.
TEST_F(TerminalTest, DiskErrorNamesTheFileAndTheReason) {
  std::filesystem::create_directory(dir_.File("CLASS25"));
  const Outcome run = RunOnTerminal(pelvar_);
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.err, "pelvar: Disk Error has occurred!!! (CLASS25: Is a directory)\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("CLASS25")));
}

// While a datalift converts, pelvar does not start and creates nothing.
TEST_F(TerminalTest, PelvarRefusedWhileAConverterHoldsTheDatabase) {
  std::optional<classdb::DatabaseHold> hold;  // lives on in the child
  std::ostringstream child_err;
  testsupport::ChildProcess converter("datalift", [&] {
    hold = classdb::HoldDatabase(dir_.path().string(), "datalift", child_err);
    return hold && hold->Held();
  });
  ASSERT_TRUE(converter.Ready());
  const Outcome refused = RunOnTerminal(pelvar_);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "pelvar: CLASS25 is in use by datalift (process " + std::to_string(converter.pid()) + ")\n");
  EXPECT_FALSE(dir_.Exists("CLASS25"));
}

// Not on a terminal: one line to standard error, exit 1, no file created.
TEST_F(TerminalTest, RefusesToRunWithoutATerminal) {
  const std::string out = Shell("cd " + Quote(dir_.path().string()) + " && TERM=xterm " + Quote(pelvar_) +
                              " </dev/null 2>&1 >/dev/null; echo status=$?");
  EXPECT_NE(out.find("pelvar: standard input and output must be a terminal\n"), std::string::npos) << out;
  EXPECT_NE(out.find("status=1"), std::string::npos) << out;
  EXPECT_FALSE(dir_.Exists("CLASS25"));
}

// A terminal that cannot address the cursor, on a real terminal: one line naming
// TERM, exit 1, no alternate screen and no file created. (A shell reports the status
// and stays: tmux 3.3a loses the status of a program that ends at once, and a dead
// pane scrolls its first line away.)
TEST_F(TerminalTest, RefusesADumbTerminal) {
  struct Case {
    const char* env;
    const char* what;
  };
  const Case cases[] = {{"TERM=dumb", "TERM is \"dumb\""}, {"TERM=", "TERM is empty"}, {"-u TERM", "TERM is not set"}};
  // All at once: each server has its own socket (named after its object).
  std::deque<Tmux> panes;
  for (const Case& c : cases) {
    const std::string run = "env " + std::string(c.env) + " " + Quote(pelvar_);
    panes.emplace_back("sh -c " + Quote(run + "; echo status=$?; exec sleep 30"), dir_.path().string());
  }
  for (std::size_t i = 0; i < panes.size(); ++i) {
    const Case& c = cases[i];
    const Tmux& t = panes[i];
    SCOPED_TRACE(c.env);
    ASSERT_TRUE(t.WaitFor("status=")) << t.Screen();
    EXPECT_EQ(t.Cmd("display -p -t t '#{alternate_on}'"), "0\n") << "the alternate screen was never entered";
    const std::string line = "pelvar: " + std::string(c.what) + "; needs a terminal with cursor addressing, at least 80x25";
    EXPECT_EQ(t.Cmd("capture-pane -p -J -t t").substr(0, line.size() + 10), line + "\nstatus=1\n");
  }
  EXPECT_FALSE(dir_.Exists("CLASS25"));
}

// Where a cell's background is the terminal's default instead of one of ours, from
// capture-pane -e -J (SGR sequences, trailing blanks kept): every row must hold 80
// cells, each with a background set. Also counts the cells on blue (SGR 44) and on
// any colour of ours.
struct Coverage {
  std::vector<std::string> problems;
  int blue = 0;
  int coloured = 0;
};

Coverage BackgroundCoverage(const std::string& capture) {
  Coverage result;
  std::string bg = "default";
  std::size_t pos = 0;
  for (int row = 1; row <= 25; ++row) {
    const std::size_t end = capture.find('\n', pos);
    const std::string line = capture.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? capture.size() : end + 1;
    int cells = 0, unset = 0;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b') {
        const std::size_t m = line.find('m', i);
        if (m == std::string::npos) break;
        std::vector<int> p;
        for (std::size_t k = i + 2; k <= m; ++k) {
          if (k == i + 2 || line[k - 1] == ';') p.push_back(std::atoi(line.c_str() + k));
        }
        for (std::size_t k = 0; k < p.size(); ++k) {
          const int v = p[k];
          if (v == 0 || v == 49) bg = "default";
          else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) bg = std::to_string(v);
          else if ((v == 38 || v == 48) && k + 1 < p.size()) {
            const std::size_t skip = p[k + 1] == 2 ? 4 : 2;
            if (v == 48) bg = "extended";
            k += skip;
          }
        }
        i = m + 1;
        continue;
      }
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) {
        ++cells;
        if (bg == "default") ++unset;
        else ++result.coloured;
        if (bg == "44") ++result.blue;
      }
      ++i;
    }
    if (cells != 80 || unset != 0) {
      result.problems.push_back("row " + std::to_string(row) + ": " + std::to_string(cells) + " cells, " +
                                std::to_string(unset) + " on the default background");
    }
  }
  return result;
}

// The command that runs what follows it in GNU screen, its sockets in a private
// directory under dir.
std::string InGnuScreen(const std::filesystem::path& dir) {
  const std::filesystem::path sockets = dir / ".screens";
  std::filesystem::create_directory(sockets);
  std::filesystem::permissions(sockets, std::filesystem::perms::owner_all);
  return "env SCREENDIR=" + Quote(sockets.string()) + " screen -c /dev/null -q ";
}

// GNU screen erases with the terminal's default colour: every blank must still reach
// the terminal in its colour, on the main screen and under a help window.
TEST_F(TerminalTest, UnderGnuScreenEveryCellHasItsColour) {
  if (!HaveScreen()) GTEST_SKIP() << "screen is not installed";
  Tmux t(InGnuScreen(dir_.path()) + Quote(pelvar_), dir_.path().string());
  ASSERT_TRUE(t.WaitFor("Update the Database")) << t.Screen();
  ASSERT_TRUE(t.WaitFor("<Alt-F1> for Help Index")) << t.Screen();
  Coverage main = BackgroundCoverage(t.Cmd("capture-pane -p -e -J -t t"));
  EXPECT_EQ(main.problems, std::vector<std::string>{});
  EXPECT_GT(main.blue, 1500) << "the main screen is blue";

  t.Keys("F1");
  ASSERT_TRUE(t.WaitFor("Esc to exit")) << t.Screen();
  const Coverage help = BackgroundCoverage(t.Cmd("capture-pane -p -e -J -t t"));
  EXPECT_EQ(help.problems, std::vector<std::string>{});
  EXPECT_LT(help.blue, main.blue) << "the help window has its own colour";

  CloseAndQuit(t, "Esc to exit");
  EXPECT_EQ(t.ExitStatus(), 0);
}

// GNU screen keeps no alternate screen unless its user turns altscreen on: the shell
// comes back on what was shown last, which must be the terminal's own colours.
TEST_F(TerminalTest, UnderGnuScreenTheShellComesBackOnItsOwnColours) {
  if (!HaveScreen()) GTEST_SKIP() << "screen is not installed";
  const std::string then = Quote(pelvar_) + "; echo pelvar ended; exec sleep 60";
  Tmux t(InGnuScreen(dir_.path()) + "sh -c " + Quote(then), dir_.path().string());
  ASSERT_TRUE(t.WaitFor("<Alt-F1> for Help Index")) << t.Screen();
  t.Escape();
  ASSERT_TRUE(t.WaitFor("Confirm no Save (Y/N)")) << t.Screen();
  t.Type("y");
  ASSERT_TRUE(t.WaitFor("pelvar ended")) << t.Screen();
  EXPECT_EQ(BackgroundCoverage(t.Cmd("capture-pane -p -e -J -t t")).coloured, 0);
}

// The GNU options, answered before the terminal check (so they work in a pipe).
TEST_F(TerminalTest, HelpVersionAndArguments) {
  const std::string cd = "cd " + Quote(dir_.path().string()) + " && ";
  std::string out = Shell(cd + Quote(pelvar_) + " --version </dev/null 2>&1; echo status=$?");
  EXPECT_EQ(out, "pelvar (Pelvar) 2.51\nstatus=0\n");
  for (const char* help : {" --he", " -h"}) {
    out = Shell(cd + Quote(pelvar_) + help + " </dev/null 2>&1; echo status=$?");
    EXPECT_NE(out.find("Usage: pelvar [-C DIR] [OPTION]"), std::string::npos) << out;
    EXPECT_NE(out.find("status=0"), std::string::npos) << out;
  }
  out = Shell(cd + Quote(pelvar_) + " CLASS25 </dev/null 2>&1 >/dev/null; echo status=$?");
  EXPECT_EQ(out,
            "pelvar: unknown command 'CLASS25' (report, export, import, what-if, recover or help)\nTry 'pelvar --help' for more "
            "information.\nstatus=1\n");
  EXPECT_FALSE(dir_.Exists("CLASS25"));
}

}  // namespace
