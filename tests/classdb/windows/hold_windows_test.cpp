// The hold and the save on Windows, between real processes: a second program is refused
// with the holder named, a killed holder leaves no hold and no file, and a save killed
// at any of its calls leaves CLASS25 all old or all new, its leftover gone at the next
// start.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "classdb/database_fixture.h"
#include "dos/windows/win32.h"
#include "support/windows/helper_process.h"

namespace {

using namespace classdb_test;
using namespace std::chrono_literals;
using testsupport::HelperProcess;

constexpr long kKilled = 77;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::set<std::string> Names(const testsupport::ScenarioDir& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  return names;
}

// The system's calls, the nth of which (counted from the start) ends the process at
// once, as a kill would: no destructor runs, the system closes the handles.
class KillingFileOps final : public dos::FileOps {
 public:
  KillingFileOps(dos::FileOps& inner, long kill_at) : inner_(inner), kill_at_(kill_at) {}
  int Open(const std::string& p, int f, unsigned m) override { return Step(), inner_.Open(p, f, m); }
  long Read(int fd, void* b, std::size_t n) override { return Step(), inner_.Read(fd, b, n); }
  long Write(int fd, const void* b, std::size_t n) override { return Step(), inner_.Write(fd, b, n); }
  long Seek(int fd, long o, int w) override { return Step(), inner_.Seek(fd, o, w); }
  long Size(int fd) override { return Step(), inner_.Size(fd); }
  long ModeOf(int fd) override { return Step(), inner_.ModeOf(fd); }
  int Sync(int fd) override { return Step(), inner_.Sync(fd); }
  int Close(int fd) override { return Step(), inner_.Close(fd); }
  int Rename(const std::string& a, const std::string& b) override { return Step(), inner_.Rename(a, b); }
  int Unlink(const std::string& p) override { return Step(), inner_.Unlink(p); }
  int Chmod(const std::string& p, unsigned m) override { return Step(), inner_.Chmod(p, m); }
  long Mode(const std::string& p) override { return Step(), inner_.Mode(p); }
  int Flock(int fd, int op) override { return Step(), inner_.Flock(fd, op); }
  int Truncate(int fd, long size) override { return Step(), inner_.Truncate(fd, size); }
  int Status(const std::string& p, dos::LinkFollow f, dos::FileStatus& s) override {
    return Step(), inner_.Status(p, f, s);
  }

 private:
  void Step() {
    if (++calls_ == kill_at_) TerminateProcess(GetCurrentProcess(), kKilled);
  }
  dos::FileOps& inner_;
  long kill_at_;
  long calls_ = 0;
};

// ---------------------------------------------------------------- the helpers

// Takes the hold as datalift, says so, and waits to be killed.
TEST(WindowsHelper, DISABLED_HoldsTheDatabase) {
  std::ostringstream err;
  const auto hold = classdb::HoldDatabase(Env("PELVAR_HELPER_DIR"), "datalift", err);
  ASSERT_TRUE(hold && hold->Held()) << err.str();
  std::ofstream(Env("PELVAR_HELPER_READY")) << "held\n";
  Sleep(INFINITE);
}

// Does what pelvar does from start to Save and Quit, with one more class, and is killed
// at the system call PELVAR_HELPER_KILL_AT.
TEST(WindowsHelper, DISABLED_SavesUntilKilled) {
  KillingFileOps ops(dos::SystemFileOps(), std::atol(Env("PELVAR_HELPER_KILL_AT").c_str()));
  const std::string dir = Env("PELVAR_HELPER_DIR");
  std::ostringstream err;
  const auto hold = classdb::HoldDatabase(dir, "pelvar", err, ops);
  ASSERT_TRUE(hold) << err.str();
  console::HeadlessBackend backend;
  console::Console con{backend};
  ops::ScreenDiskMessages messages{con};
  dos::DiskState disk;
  dos::ExitSteps exit_steps;
  classdb::InstallCriticalErrorHandler(disk, exit_steps);
  classdb::Database db{messages, ops, disk, dir};
  ClassList list;
  classdb::BindDatabase(db);
  classdb::LoadDatabase(db, list);
  list.AppendClass(list.Head());
  classdb::SaveDatabase(db, list);
}

// ---------------------------------------------------------------- the tests

TEST(WindowsHold, SecondProgramIsRefusedWithTheHolderNamedAndAKillLeavesNothing) {
  testsupport::ScenarioDir dir, signals;
  const std::string ready = signals.File("ready").string();
  HelperProcess holder("WindowsHelper.DISABLED_HoldsTheDatabase",
                       {{"PELVAR_HELPER_DIR", dir.path().string()}, {"PELVAR_HELPER_READY", ready}});
  ASSERT_TRUE(holder.Started());
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!signals.Exists("ready") && std::chrono::steady_clock::now() < until) Sleep(20);
  ASSERT_TRUE(signals.Exists("ready")) << "the helper never took the hold";

  std::ostringstream err;
  EXPECT_FALSE(classdb::HoldDatabase(dir.path().string(), "pelvar", err));
  EXPECT_EQ(err.str(), "pelvar: CLASS25 is in use by datalift (process " + std::to_string(holder.Id()) + ")\n");
  // The hold is a file of its own, hidden; the database is not touched.
  const std::string hold_file = dir.File(".CLASS25.hold").string();
  const DWORD attributes = GetFileAttributesW(dos::win32::Widen(hold_file).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_FALSE(dir.Exists("CLASS25"));

  holder.Kill();  // no stale hold: the system ends it with the process
  std::ostringstream none;
  {
    const auto hold = classdb::HoldDatabase(dir.path().string(), "pelvar", none);
    ASSERT_TRUE(hold && hold->Held()) << none.str();
    EXPECT_EQ(none.str(), "");
    // Held within one process too: every hold is its own handle.
    std::ostringstream again;
    EXPECT_FALSE(classdb::HoldDatabase(dir.path().string(), "pelvar", again));
    EXPECT_NE(again.str().find("in use by another pelvar (process " + std::to_string(GetCurrentProcessId()) + ")"),
              std::string::npos)
        << again.str();
  }
  EXPECT_TRUE(Names(dir).empty());  // nothing left after a normal end
}

TEST(WindowsHold, WithoutLockSupportGoesOnAndSaysSo) {
  testsupport::ScenarioDir dir;
  dos::FaultyFileOps ops(dos::SystemFileOps());
  ops.FailOn(Call::Flock, 1, EOPNOTSUPP);
  std::ostringstream err;
  const auto hold = classdb::HoldDatabase(dir.path().string(), "pelvar", err, ops);
  ASSERT_TRUE(hold);
  EXPECT_FALSE(hold->Held());
  EXPECT_EQ(err.str(), "pelvar: cannot lock CLASS25 (" + dos::FailureReason(EOPNOTSUPP, 0) +
                           "); going on without protection against a second program using it\n");
}

TEST(WindowsSave, KilledAtEveryStepLeavesAllOldOrAllNew) {
  testsupport::ScenarioDir dir;
  const Bytes old_file = Join({Image(101, 1, 1), Image(102, 2, 0)});
  const auto run = [&](long kill_at) {
    HelperProcess saver("WindowsHelper.DISABLED_SavesUntilKilled",
                        {{"PELVAR_HELPER_DIR", dir.path().string()}, {"PELVAR_HELPER_KILL_AT", std::to_string(kill_at)}});
    return saver.Wait(30s);
  };
  dir.WriteFile("CLASS25", old_file);
  ASSERT_EQ(run(0), 0) << "the save without a kill";
  const Bytes new_file = dir.ReadFile("CLASS25").value_or(Bytes{});
  ASSERT_EQ(new_file.size(), 3 * kRec);

  int kills = 0;
  for (long at = 1; at < 200; ++at) {
    SCOPED_TRACE("killed at call " + std::to_string(at));
    dir.WriteFile("CLASS25", old_file);
    const long code = run(at);
    ASSERT_TRUE(code == kKilled || code == 0) << code;
    const Bytes after = dir.ReadFile("CLASS25").value_or(Bytes{});
    EXPECT_TRUE(after == old_file || after == new_file) << after.size() << " bytes";
    // The next start takes the hold and removes what the killed save left.
    {
      std::ostringstream err;
      const auto hold = classdb::HoldDatabase(dir.path().string(), "pelvar", err);
      ASSERT_TRUE(hold && hold->Held()) << err.str();
    }
    EXPECT_EQ(Names(dir), std::set<std::string>{"CLASS25"});
    if (code == 0) break;  // every call of the save has been a kill's place
    ++kills;
  }
  EXPECT_GT(kills, 10);
}

}  // namespace
