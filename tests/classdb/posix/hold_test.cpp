// One writer per database: the hold on the directory of CLASS25 and on the file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classdb/classdb.h"
#include "support/support.h"

namespace {

using Call = dos::FaultyFileOps::Call;

// The holder's command name decides how the refusal names it; the directory is left
// as it was, and the hold ends with its process, however it ends.
TEST(HoldDatabase, SecondHolderIsRefusedUntilTheFirstIsGone) {
  const struct {
    const char* holder;
    const char* named;
  } cases[] = {
      {"pelvar", "another pelvar"},
      {"datalift", "datalift"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holder);
    testsupport::ScenarioDir dir;
    std::optional<classdb::DatabaseHold> hold;  // lives on in the child
    std::ostringstream child_err;
    testsupport::ChildProcess child(c.holder, [&] {
      hold = classdb::HoldDatabase(dir.path().string(), c.holder, child_err);
      return hold && hold->Held();
    });
    ASSERT_TRUE(child.Ready());

    std::ostringstream err;
    EXPECT_FALSE(classdb::HoldDatabase(dir.path().string(), "pelvar", err));
    EXPECT_EQ(err.str(), "pelvar: CLASS25 is in use by " + std::string(c.named) + " (process " +
                             std::to_string(child.pid()) + ")\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    child.Kill();
    std::ostringstream after;
    const auto mine = classdb::HoldDatabase(dir.path().string(), "pelvar", after);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->Held());
    EXPECT_EQ(after.str(), "");
  }
}

// A linked CLASS25 is held in the directory of the file it leads to, where its saves
// are written.
TEST(HoldDatabase, LinkedDatabaseIsHeldWhereItsFileIs) {
  testsupport::ScenarioDir data, other;
  data.WriteFile("CLASS25", "");
  std::filesystem::create_symlink(data.File("CLASS25"), other.File("CLASS25"));
  std::ostringstream err;
  const auto first = classdb::HoldDatabase(data.path().string(), "pelvar", err);
  ASSERT_TRUE(first && first->Held());
  EXPECT_FALSE(classdb::HoldDatabase(other.path().string(), "pelvar", err));
  EXPECT_NE(err.str().find("(process " + std::to_string(::getpid()) + ")\n"), std::string::npos) << err.str();
}

// A link to a CLASS25 not yet made is held where the file will be made, whichever
// directory a pelvar starts in; a link whose directory is missing is held beside itself.
TEST(HoldDatabase, LinkToAFileYetToBeMadeIsHeldWhereItWillBe) {
  testsupport::ScenarioDir data, other;
  std::filesystem::create_symlink(std::filesystem::relative(data.File("CLASS25"), other.path()),
                                  other.File("CLASS25"));
  std::ostringstream err;
  const auto first = classdb::HoldDatabase(other.path().string(), "pelvar", err);
  ASSERT_TRUE(first && first->Held());
  EXPECT_FALSE(classdb::HoldDatabase(data.path().string(), "pelvar", err));
  EXPECT_FALSE(data.Exists("CLASS25")) << "holding creates nothing";

  testsupport::ScenarioDir lone;
  std::filesystem::create_symlink(lone.File("missing/CLASS25"), lone.File("CLASS25"));
  const auto beside = classdb::HoldDatabase(lone.path().string(), "pelvar", err);
  EXPECT_TRUE(beside && beside->Held()) << err.str();
}

// Save files that a killed writer left go when the hold is taken; a live writer's
// (it holds the database) and every other name stay.
TEST(HoldDatabase, LeftoverSaveFilesGoOnlyWithTheHold) {
  enum class Situation { Free, HeldByAnother, NoLocks };
  const struct {
    const char* name;
    Situation situation;
    bool removed;
  } cases[] = {
      {"nobody holds it", Situation::Free, true},
      {"a live writer holds it", Situation::HeldByAnother, false},
      {"no lock support", Situation::NoLocks, false},
  };
  const std::vector<std::string> saves = {".CLASS25.4242.new", ".CLASS25.4242.3.new"};
  const std::vector<std::string> others = {"CLASS25", ".CLASS25.new", ".CLASS25.x1.new", ".CLASS25.1.2.3.new",
                                           ".CLASS2.77.new", "a.CLASS25.77.new", ".CLASS25.77.new.old"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScenarioDir dir;
    std::optional<classdb::DatabaseHold> hold;  // lives on in the child
    std::ostringstream sink;
    std::optional<testsupport::ChildProcess> writer;
    if (c.situation == Situation::HeldByAnother) {
      writer.emplace("pelvar", [&] {
        hold = classdb::HoldDatabase(dir.path().string(), "pelvar", sink);
        return hold && hold->Held();
      });
      ASSERT_TRUE(writer->Ready());
    }
    // Written after a live writer took its hold: its own save files.
    for (const auto& name : saves) dir.WriteFile(name, "half a save");
    for (const auto& name : others) dir.WriteFile(name, "keep");
    std::filesystem::create_directory(dir.File(".CLASS25.99.new"));  // not a file we write
    dos::FaultyFileOps ops(dos::SystemFileOps());
    if (c.situation == Situation::NoLocks) ops.FailOn(Call::Flock, 1, EOPNOTSUPP);
    std::ostringstream err;
    classdb::HoldDatabase(dir.path().string(), "pelvar", err, ops);

    for (const auto& name : saves) EXPECT_EQ(dir.Exists(name), !c.removed) << name;
    for (const auto& name : others) EXPECT_TRUE(dir.Exists(name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir.File(".CLASS25.99.new")));
  }
}

// A process may give itself any name; the refusal shows it, but never lets it
// speak to the terminal.
TEST(HoldDatabase, HoldersNameIsShownEscaped) {
  testsupport::ScenarioDir dir;
  std::optional<classdb::DatabaseHold> hold;
  std::ostringstream child_err;
  testsupport::ChildProcess child("\x1b]2;x\x07\x9b\\", [&] {
    hold = classdb::HoldDatabase(dir.path().string(), "pelvar", child_err);
    return hold && hold->Held();
  });
  ASSERT_TRUE(child.Ready());
  std::ostringstream err;
  EXPECT_FALSE(classdb::HoldDatabase(dir.path().string(), "pelvar", err));
  EXPECT_EQ(err.str(), "pelvar: CLASS25 is in use by \\u001B]2;x\\u0007\\x9B\\ (process " +
                           std::to_string(child.pid()) + ")\n");
}

// The file is held as well as its folder: one writer for a CLASS25 with a name in two
// folders, and a hold in a folder that may be written but not read (it cannot be
// opened), where a missing CLASS25 is made to be locked.
TEST(HoldDatabase, TheFileItselfIsHeld) {
  testsupport::ScenarioDir a, b;
  a.WriteFile("CLASS25", "");
  ASSERT_EQ(::link(a.File("CLASS25").c_str(), b.File("CLASS25").c_str()), 0);
  std::ostringstream err;
  const auto first = classdb::HoldDatabase(a.path().string(), "pelvar", err);
  ASSERT_TRUE(first && first->Held());
  EXPECT_FALSE(classdb::HoldDatabase(b.path().string(), "pelvar", err));
  const std::string by_us = " (process " + std::to_string(::getpid()) + ")\n";
  EXPECT_TRUE(err.str().starts_with("pelvar: CLASS25 is in use by ") && err.str().ends_with(by_us)) << err.str();

  testsupport::ScenarioDir unread;
  dos::FaultyFileOps ops(dos::SystemFileOps());
  ops.FailOn(Call::Open, 1, EACCES);  // the folder, as in mode 0333
  std::ostringstream quiet;
  const auto held = classdb::HoldDatabase(unread.path().string(), "pelvar", quiet, ops);
  ASSERT_TRUE(held && held->Held()) << quiet.str();
  EXPECT_EQ(quiet.str(), "");
  EXPECT_EQ(unread.ReadFile("CLASS25"), std::vector<std::uint8_t>{});
  ops.FailOn(Call::Open, 1, EACCES);
  EXPECT_FALSE(classdb::HoldDatabase(unread.path().string(), "pelvar", quiet, ops));
  EXPECT_TRUE(quiet.str().ends_with(by_us)) << quiet.str();
}

TEST(HoldDatabase, WithoutLockSupportGoesOnAndSaysSo) {
  testsupport::ScenarioDir dir;
  dos::FaultyFileOps ops(dos::SystemFileOps());
  ops.FailOn(Call::Flock, 1, ENOLCK);
  std::ostringstream err;
  const auto hold = classdb::HoldDatabase(dir.path().string(), "pelvar", err, ops);
  ASSERT_TRUE(hold);
  EXPECT_FALSE(hold->Held());
  EXPECT_EQ(err.str(),
            "pelvar: cannot lock CLASS25 (No locks available); going on without protection against a second "
            "program using it\n");
  EXPECT_EQ(hold->UnheldCause(), "No locks available");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
