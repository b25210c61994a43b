// The journal on Windows: the state folder under %LOCALAPPDATA%, made with every
// missing folder, and one database path for a folder however it is written.
#include <windows.h>

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "console/headless.h"
#include "journal/journal.h"
#include "support/support.h"

namespace {

TEST(StateFolderWindows, LocalAppDataWhenItIsAbsolute) {
  struct Row {
    const char* local;
    std::optional<std::string> folder;
  };
  const Row rows[] = {
      {"C:\\Users\\ann\\AppData\\Local", "C:\\Users\\ann\\AppData\\Local/pelvar"},
      {"C:\\Users\\ann\\AppData\\Local\\", "C:\\Users\\ann\\AppData\\Local\\pelvar"},
      {"\\\\server\\home\\ann", "\\\\server\\home\\ann/pelvar"},
      {"AppData", std::nullopt},
      {"C:AppData", std::nullopt},
      {"", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Row& row : rows) {
    const std::map<std::string, const char*> env{{"LOCALAPPDATA", row.local}};
    EXPECT_EQ(journal::StateFolder([&](const char* name) { return env.at(name); }), row.folder)
        << (row.local ? row.local : "unset");
  }
}

TEST(StateFolderWindows, TheProcessEnvironmentIsReadInUtf8) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\Users\\Zo\u00eb\\AppData\\Local"));
  EXPECT_EQ(journal::StateFolder(), "C:\\Users\\Zo\xc3\xab\\AppData\\Local/pelvar");
}

TEST(JournalWindows, MakesEveryMissingFolderOfABackslashedPath) {
  testsupport::ScenarioDir dir;
  console::VirtualClock clock;
  const std::string folder = (dir.path() / "Local" / "pelvar").string();
  ASSERT_NE(folder.find('\\'), std::string::npos);
  journal::Journal j(dos::SystemFileOps(), clock, folder, "C:\\grades/CLASS25");
  ASSERT_TRUE(j.Prepare()) << j.Error();
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(j.Prepare());  // and finds it there the next time
  // Nothing is left of the check that files can be made there.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(JournalWindows, OneFolderIsOneDatabaseHoweverItIsWritten) {
  testsupport::ScenarioDir dir;
  std::filesystem::create_directory(dir.File("Grades"));
  const std::string path = journal::DatabasePath(dir.File("Grades").string());
  EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
  EXPECT_EQ(std::filesystem::path(path).filename(), "CLASS25");
  EXPECT_EQ(journal::DatabasePath(dir.File("GRADES").string()), path);
  EXPECT_EQ(journal::DatabasePath((dir.path() / "Grades" / ".." / "Grades").string()), path);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(journal::DatabasePath("grades"), path);
  EXPECT_EQ(journal::DatabasePath("Grades\\"), path);
  std::filesystem::current_path(before);  // a folder in use cannot be removed
}

}  // namespace
