// One writer per database: the hold on the directory of CLASS25.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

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

TEST(HoldDatabase, WithoutLockSupportGoesOnAndSaysSo) {
  testsupport::ScenarioDir dir;
  dos::FaultyFileOps ops(dos::PosixFileOps());
  ops.FailOn(Call::Flock, 1, ENOLCK);
  std::ostringstream err;
  const auto hold = classdb::HoldDatabase(dir.path().string(), "pelvar", err, ops);
  ASSERT_TRUE(hold);
  EXPECT_FALSE(hold->Held());
  EXPECT_EQ(err.str(),
            "pelvar: cannot lock CLASS25 (No locks available); going on without protection against a second "
            "program using it\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
