// The one file replacement: every step failing through the seam, the targets it
// refuses, the names of its new files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dos.h"
#include "support/support.h"

namespace {

using dos::FaultyFileOps;
using dos::ReplaceStep;
using Call = dos::FaultyFileOps::Call;
namespace fs = std::filesystem;

std::vector<std::string> Names(const testsupport::ScenarioDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Text(const testsupport::ScenarioDir& dir, const char* name) {
  const auto bytes = dir.ReadFile(name);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

unsigned Bits(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
}

// Written in two pieces.
bool Replace(dos::FileOps& ops, const std::string& target, std::string_view bytes, dos::ReplaceOptions options = {}) {
  dos::FileReplacement file(ops, target, options);
  return file.Begin() && file.Write(bytes.substr(0, 3)) && file.Write(bytes.substr(3)) && file.Commit();
}

TEST(FileReplacement, ReplacesOrCreatesKeepingThePermissionBits) {
  testsupport::ScenarioDir dir;
  const std::string target = dir.File("data").string();
  const mode_t umask_was = ::umask(022);
  ASSERT_TRUE(Replace(dos::SystemFileOps(), target, "first"));
  EXPECT_EQ(Bits(target), 0644u);  // 0666 less the umask
  for (const unsigned bits : {0600u, 0640u, 0755u}) {
    SCOPED_TRACE(bits);
    ASSERT_EQ(::chmod(target.c_str(), bits), 0);
    ASSERT_TRUE(Replace(dos::SystemFileOps(), target, "second"));
    EXPECT_EQ(Text(dir, "data"), "second");
    EXPECT_EQ(Bits(target), bits);
  }
  ::umask(umask_was);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"data"});

  // A short write is completed, not taken for a failure.
  FaultyFileOps ops(dos::SystemFileOps());
  ops.FailOn(Call::Write, 1, 0);
  ASSERT_TRUE(Replace(ops, target, "third, whole"));
  EXPECT_EQ(Text(dir, "data"), "third, whole");
  // One that makes no progress at all is (half of one byte is none).
  dos::FileReplacement file(ops, target);
  ASSERT_TRUE(file.Begin());
  ops.FailOn(Call::Write, 1, 0);
  EXPECT_FALSE(file.Write("x"));
  EXPECT_EQ(file.FailedStep(), ReplaceStep::Write);
  EXPECT_EQ(file.Error(), 0);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"data"});
}

// Whichever step fails, the target is as it was and nothing else is left.
TEST(FileReplacement, EveryFailingStepLeavesTheTargetAsItWas) {
  const struct {
    const char* name;
    Call call;
    int nth;
    int err;
    ReplaceStep step;
  } cases[] = {
      {"target's status", Call::Status, 1, EIO, ReplaceStep::Target},
      {"create", Call::Open, 1, EACCES, ReplaceStep::Create},
      {"write", Call::Write, 2, ENOSPC, ReplaceStep::Write},
      {"mode", Call::Chmod, 1, EPERM, ReplaceStep::Mode},
      {"flush", Call::Sync, 1, EIO, ReplaceStep::Flush},
      {"close", Call::Close, 1, EDQUOT, ReplaceStep::Close},
      {"rename", Call::Rename, 1, EXDEV, ReplaceStep::Rename},
  };
  for (const bool existing : {true, false}) {
    for (const auto& c : cases) {
      if (!existing && c.call == Call::Chmod) continue;  // a new target has no bits to carry
      SCOPED_TRACE(std::string(c.name) + (existing ? ", existing target" : ", new target"));
      testsupport::ScenarioDir dir;
      if (existing) {
        dir.WriteFile("data", "before");
        ASSERT_EQ(::chmod(dir.File("data").c_str(), 0640), 0);
      }
      const std::vector<std::string> before = Names(dir);
      FaultyFileOps ops(dos::SystemFileOps());
      ops.FailOn(c.call, c.nth, c.err);
      {
        dos::FileReplacement file(ops, dir.File("data").string());
        const bool done = file.Begin() && file.Write("after, ") && file.Write("in two") && file.Commit();
        EXPECT_FALSE(done);
        EXPECT_EQ(file.FailedStep(), c.step);
        EXPECT_EQ(file.Error(), c.err);
        // Gone at the failure already, not only with the object.
        EXPECT_EQ(Names(dir), before);
        EXPECT_FALSE(file.Write("more"));
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(file.FailedStep(), c.step);
      }
      EXPECT_EQ(Names(dir), before);
      if (existing) {
        EXPECT_EQ(Text(dir, "data"), "before");
        EXPECT_EQ(Bits(dir.File("data")), 0640u);
      }
      EXPECT_GE(ops.Calls(c.call), c.nth) << "the fault was never reached";
    }
  }
}

TEST(FileReplacement, WhatFollowsTheRenameCannotFailIt) {
  testsupport::ScenarioDir dir;
  dir.WriteFile("data", "before");
  ASSERT_EQ(::chmod(dir.File("data").c_str(), 0640), 0);
  FaultyFileOps ops(dos::SystemFileOps());
  ops.FailOn(Call::Sync, 2, EIO);  // the directory's flush
  ASSERT_TRUE(Replace(ops, dir.File("data").string(), "after"));
  EXPECT_EQ(Text(dir, "data"), "after");

  // Bits that cannot be carried over fail the replacement only when they must.
  ops.FailOn(Call::Chmod, 1, EPERM);
  ASSERT_TRUE(Replace(ops, dir.File("data").string(), "private", {.mode = dos::ModeCarry::BestEffort}));
  EXPECT_EQ(Text(dir, "data"), "private");
  EXPECT_EQ(Bits(dir.File("data")), 0600u);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"data"});
}

TEST(FileReplacement, UncommittedGoesWithTheObject) {
  testsupport::ScenarioDir dir;
  dir.WriteFile("data", "before");
  {
    dos::FileReplacement file(dos::SystemFileOps(), dir.File("data").string());
    ASSERT_TRUE(file.Begin());
    ASSERT_TRUE(file.Write("half"));
    EXPECT_EQ(Names(dir).size(), 2u);
  }
  EXPECT_EQ(Names(dir), std::vector<std::string>{"data"});
  EXPECT_EQ(Text(dir, "data"), "before");
}

std::uint64_t Inode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

// Asked for, the target itself is rewritten where its folder refuses the new file or
// where it has a second name; its steps fail as plainly as a replacement's.
TEST(FileReplacement, RewriteInPlace) {
  const dos::ReplaceOptions in_place{.in_place = dos::InPlaceRewrite::WhenNeeded};
  const struct {
    const char* name;
    bool second_name;
    std::vector<std::pair<Call, int>> faults;  // each failing with EACCES, but Truncate with EIO
    dos::ReplaceOptions options;
    bool rewritten;  // in place, the same file
    std::optional<ReplaceStep> failed;
  } cases[] = {
      {"folder refuses", false, {{Call::Open, 1}}, in_place, true, std::nullopt},
      {"second name", true, {}, in_place, true, std::nullopt},
      {"folder refuses, not asked", false, {{Call::Open, 1}}, {}, false, ReplaceStep::Create},
      {"second name, not asked: split", true, {}, {}, false, std::nullopt},
      {"folder and target refuse", false, {{Call::Open, 1}, {Call::Open, 2}}, in_place, false, ReplaceStep::Create},
      {"cutting to size fails", true, {{Call::Truncate, 1}}, in_place, false, ReplaceStep::Truncate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScenarioDir dir, other;
    dir.WriteFile("data", "the old and longer text");
    ASSERT_EQ(::chmod(dir.File("data").c_str(), 0640), 0);
    if (c.second_name) {
      ASSERT_EQ(::link(dir.File("data").c_str(), other.File("data").c_str()), 0);
    }
    const std::uint64_t inode = Inode(dir.File("data"));
    FaultyFileOps ops(dos::SystemFileOps());
    for (const auto& [call, nth] : c.faults) ops.FailOn(call, nth, call == Call::Truncate ? EIO : EACCES);
    dos::FileReplacement file(ops, dir.File("data").string(), c.options);
    const bool done = file.Begin() && file.Write("new") && file.Commit();
    EXPECT_EQ(done, !c.failed);
    if (c.failed) {
      EXPECT_EQ(file.FailedStep(), *c.failed);
    } else {
      EXPECT_EQ(Text(dir, "data"), "new");
      EXPECT_EQ(file.RewritesInPlace(), c.rewritten);
      EXPECT_EQ(Inode(dir.File("data")) == inode, c.rewritten);
      EXPECT_EQ(Bits(dir.File("data")), 0640u);
      if (c.second_name) {
        EXPECT_EQ(Text(other, "data"), c.rewritten ? "new" : "the old and longer text");
      }
    }
    EXPECT_EQ(Names(dir), std::vector<std::string>{"data"});
  }
}

// Only a regular file is replaced, and the cause says what the name really is.
TEST(FileReplacement, RefusesAnythingButARegularFile) {
  testsupport::ScenarioDir dir;
  fs::create_directory(dir.File("folder"));
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  dir.WriteFile("plain", "kept");
  fs::create_symlink(dir.File("folder"), dir.File("to-folder"));
  fs::create_symlink("/dev/null", dir.File("to-null"));
  fs::create_symlink(dir.File("missing/data"), dir.File("to-nothing"));
  fs::create_symlink(dir.File("plain"), dir.File("to-plain"));  // the caller resolves links
  const struct {
    const char* name;
    int err;
  } cases[] = {
      {"folder", EISDIR},
      {"fifo", dos::kErrorNotRegularFile},
      {"to-folder", EISDIR},
      {"to-null", dos::kErrorNotRegularFile},
      {"to-nothing", ENOENT},
      {"to-plain", dos::kErrorNotRegularFile},
  };
  const std::vector<std::string> before = Names(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dos::FileReplacement file(dos::SystemFileOps(), dir.File(c.name).string());
    EXPECT_FALSE(file.Begin());
    EXPECT_EQ(file.FailedStep(), ReplaceStep::Target);
    EXPECT_EQ(file.Error(), c.err);
  }
  EXPECT_EQ(Names(dir), before);
  EXPECT_TRUE(fs::is_symlink(dir.File("to-plain")));
  EXPECT_EQ(Text(dir, "plain"), "kept");
}

TEST(FileReplacement, NewFileNamesFitAndAreKnownAgain) {
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(dos::ReplacementName("d/CLASS25", 0), "d/.CLASS25." + pid + ".new");
  EXPECT_EQ(dos::ReplacementName("CLASS25", 2), "./.CLASS25." + pid + ".2.new");

  // A name of the greatest length still gets a new file beside it; its name is cut,
  // never inside a character, and is known for what it is.
  testsupport::ScenarioDir dir;
  const std::string e_acute = "\xC3\xA9";
  std::string longest;
  while (longest.size() + 2 <= dos::kNameMax) longest += e_acute;
  longest.resize(dos::kNameMax, 'x');
  dir.WriteFile(longest, "before");
  ASSERT_TRUE(Replace(dos::SystemFileOps(), dir.File(longest).string(), "after"));
  EXPECT_EQ(Names(dir), std::vector<std::string>{longest});
  for (const int attempt : {0, 1, 12}) {
    const std::string name = dos::BaseName(dos::ReplacementName(dir.File(longest).string(), attempt));
    EXPECT_LE(name.size(), dos::kNameMax);
    EXPECT_EQ(name.substr(1, 4), e_acute + e_acute);
    EXPECT_TRUE(dos::IsReplacementName(name, longest)) << name;
    EXPECT_FALSE(dos::IsReplacementName(name, "other")) << name;
  }

  // A leftover of an earlier run with our pid is stepped over and kept.
  const std::string leftover = dos::BaseName(dos::ReplacementName(dir.File("data").string(), 0));
  dir.WriteFile(leftover, "someone's");
  ASSERT_TRUE(Replace(dos::SystemFileOps(), dir.File("data").string(), "new"));
  EXPECT_EQ(Text(dir, "data"), "new");
  EXPECT_EQ(Text(dir, leftover.c_str()), "someone's");
}

}  // namespace
