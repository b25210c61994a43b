// The journal on POSIX: its folders and file owner-only by their mode bits, the XDG
// state folder, and the database's path through its symbolic links.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "console/headless.h"
#include "journal/journal.h"
#include "support/support.h"

namespace {

// Checks the parts of the journal that rest on POSIX: mode bits, environment variables and
// symbolic links. The first test prepares a journal, records one class so that the file exists,
// and reads the modes with stat. The other two call StateFolder with a made-up environment and
// DatabasePath with a linked folder.
TEST(JournalPosix, TheStateFolderAndTheJournalAreTheOwnersAlone) {
  testsupport::ScenarioDir dir;
  console::VirtualClock clock;
  const std::string folder = (dir.path() / "state" / "pelvar").string();
  journal::Journal j(dos::SystemFileOps(), clock, folder, "/home/ann/grades/CLASS25");
  ASSERT_TRUE(j.Prepare());
  classdb::ClassList list;
  // The base is an empty list, so the single class recorded below is a change and makes the
  // journal write its file.
  j.Begin([] { return std::optional(journal::Images(classdb::ClassList{})); });
  classdb::ClassRecord r;
  r.CourseName = "Algebra";
  list.ReplaceHead(r);
  ASSERT_TRUE(j.Record(list)) << j.Error();
  // The parent folder is in the list because Prepare had to make it as well.
  for (const auto& [path, mode] : {std::pair{folder, 0700u}, {(dir.path() / "state").string(), 0700u}, {j.Path(), 0600u}}) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(st.st_mode & 0777, mode) << path;
  }
}

TEST(StateFolder, XdgStateHomeElseHomeLocalState) {
  struct Row {
    const char* xdg;
    const char* home;
    std::optional<std::string> folder;
  };
  // An empty or relative XDG_STATE_HOME counts as unset, and a trailing slash is not doubled. With
  // HOME unset or empty too there is no folder.
  const Row rows[] = {
      {"/s", "/h", "/s/pelvar"},
      {"/s/", "/h", "/s/pelvar"},
      {nullptr, "/h", "/h/.local/state/pelvar"},
      {"", "/h", "/h/.local/state/pelvar"},
      {"relative", "/h", "/h/.local/state/pelvar"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const Row& row : rows) {
    // A null pointer stands for an unset variable. Asking for a variable other than these two
    // would throw from at().
    const std::map<std::string, const char*> env{{"XDG_STATE_HOME", row.xdg}, {"HOME", row.home}};
    EXPECT_EQ(journal::StateFolder([&](const char* name) { return env.at(name); }), row.folder)
        << (row.xdg ? row.xdg : "unset") << " " << (row.home ? row.home : "unset");
  }
}

TEST(StateFolder, TheDatabasePathGoesThroughLinksToTheFileASaveReplaces) {
  testsupport::ScenarioDir dir;
  std::filesystem::create_directory(dir.File("real"));
  dir.WriteFile("real/class25", "");
  std::filesystem::create_directory_symlink(dir.File("real"), dir.File("link"));
  // The test's own folder may itself lie behind a link, so the expected path is resolved too.
  const std::string real = std::filesystem::canonical(dir.File("real")).string();
  // The folder goes in and the file's path comes out, with the name spelled in lower case as it is
  // on disk.
  EXPECT_EQ(journal::DatabasePath(dir.File("link").string()), real + "/class25");
}

}  // namespace
