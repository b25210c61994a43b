// The database on POSIX itself: permission bits, letter cases, hard and symbolic links
// of a case-sensitive file system, FIFOs, sockets and devices by the name, and real
// read-only and full file systems (a tmpfs mounted for the test).
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "classdb/database_fixture.h"

namespace {

using namespace classdb_test;

// Checks what a save does to the file itself, beyond its bytes: mode, links, inode, and what else
// is left in the folder. A replacement is a new file that must take over the old one's mode and
// place, while a rewrite in place keeps the inode, and the tests tell the two apart by these
// marks. The DatabaseTest cases load first, then change the surroundings or make one call fail,
// then save. DeviceTest instead works on a mounted tmpfs with the system's own file calls, so its
// errors come from the kernel.
TEST_F(DatabaseTest, SaveKeepsPermissionBits) {
  Write(Join({Image(101, 1, 0)}));
  ASSERT_EQ(::chmod(dir.File("CLASS25").c_str(), 0640), 0);
  ASSERT_FALSE(Load());
  ASSERT_FALSE(Save());
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("CLASS25").c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits. 0640 differs from the 0600 a new
  // save file has, so it shows only if the old mode was carried over.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A refused chmod keeps the save (private bits) rather than losing it.
  list.AppendClass(list.Head());
  ops.FailOn(Call::Chmod, 1, EPERM);
  ASSERT_FALSE(Save());
  EXPECT_EQ(File().size(), 2 * kRec);
  ASSERT_EQ(::stat(dir.File("CLASS25").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(DatabaseTest, CaseVariantIsTheDatabase) {
  const Bytes file = Join({Image(101, 1, 1), Image(102, 2, 0)});
  dir.WriteFile("class25", file);
  ASSERT_FALSE(Load());
  EXPECT_EQ(list.Size(), 2u);
  ASSERT_FALSE(Save());
  // A save under the name CLASS25 would leave two files, and later loads would take the exact name
  // over this one.
  EXPECT_EQ(Entries(), std::vector<std::string>{"class25"});
  EXPECT_EQ(dir.ReadFile("class25"), file);
}

// A linked database stays linked and its file takes the save.
TEST_F(DatabaseTest, LinkedDatabaseStaysLinked) {
  std::filesystem::create_directory(dir.File("data"));
  dir.WriteFile("data/target", Join({Image(101, 1, 0)}));
  // The target is relative, so it has to be resolved from the link's own directory and not from
  // the one the test runs in.
  std::filesystem::create_symlink("data/target", dir.File("CLASS25"));
  ASSERT_FALSE(Load());
  EXPECT_EQ(list.Size(), 1u);
  EXPECT_FALSE(list.IsEmptyDatabase());
  list.AppendClass(list.Head());
  ASSERT_FALSE(Save());
  // A rename onto CLASS25 itself would have put a regular file in place of the link and left the
  // target with the old record.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("CLASS25")));
  EXPECT_EQ(dir.ReadFile("data/target")->size(), 2 * kRec);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"CLASS25", "data"}));
  // The save file is made beside the target, so this is the folder where a stray one would show.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("data")), {}), 1);
}

// A replaced file has another inode, so equal numbers before and after a save show a rewrite in
// place. The result is 0 if the file cannot be examined.
std::uint64_t Inode(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

// Follows links and gives 0 on failure, which a file of mode 0 would give too.
unsigned Bits(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
}

// CLASS25 itself is rewritten, cut to the new size, where a replacement cannot be
// made (its folder takes no new file) or would split its names apart; the journal's
// hook hears of it first.
TEST_F(DatabaseTest, SavedInPlaceWhereItCannotBeReplaced) {
  enum class Why { FolderRefuses, TwoNames };
  for (const Why why : {Why::FolderRefuses, Why::TwoNames}) {
    SCOPED_TRACE(why == Why::FolderRefuses ? "the folder refuses a new file" : "two names");
    testsupport::ScenarioDir here, elsewhere;
    here.WriteFile("CLASS25", Join({Image(101, 1, 1), Image(102, 2, 1), Image(103, 3, 0)}));
    ASSERT_EQ(::chmod(here.File("CLASS25").c_str(), 0640), 0);
    if (why == Why::TwoNames) {
      // A rename would give CLASS25 a new inode here and leave the other name on the old one, with
      // the old records.
      ASSERT_EQ(::link(here.File("CLASS25").c_str(), elsewhere.File("CLASS25").c_str()), 0);
    }
    const std::uint64_t inode = Inode(here.File("CLASS25"));
    // Built on the fixture's ops, so a fault set there reaches this database too.
    classdb::Database there{messages, ops, disk, here.path().string()};
    int told = 0;
    there.on_rewrite_in_place = [&] { ++told; };
    ClassList classes;
    ASSERT_FALSE(Run([&] {
      classdb::BindDatabase(there);
      classdb::LoadDatabase(there, classes);
    }));
    // Records 101 and 103 remain. Writing them over the old three without a cut would leave a
    // third record's bytes at the end.
    classes.Erase(std::next(classes.begin()));  // one record less than the file holds
    // Only the first open is refused, the one for a new file; the next, on CLASS25 itself,
    // succeeds. The file with two names needs no fault, as its link count is reason enough.
    if (why == Why::FolderRefuses) ops.FailOn(Call::Open, 1, EACCES);
    ASSERT_FALSE(Run([&] { classdb::SaveDatabase(there, classes); }));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Inode(here.File("CLASS25")), inode);
    const Bytes saved = here.ReadFile("CLASS25").value_or(Bytes{});
    ASSERT_EQ(saved.size(), 2 * kRec);
    // Course 103 was third in the file and is now renumbered as second.
    EXPECT_EQ(saved[kRec + 102], 2);
    EXPECT_EQ(Marker(saved, 1), 0u);
    EXPECT_EQ(Bits(here.File("CLASS25")), 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(here.path()), {}), 1);
    if (why == Why::TwoNames) {
      // Both names still lead to one inode, so the other folder sees the new records without a
      // write of its own.
      EXPECT_EQ(elsewhere.ReadFile("CLASS25"), saved);
    }
  }
}

// The save goes to the file that was held, whatever CLASS25's link leads to by then;
// a held folder that has moved away is not written at all.
TEST_F(DatabaseTest, SaveGoesToWhatWasHeld) {
  testsupport::ScenarioDir mine, theirs;
  const Bytes their_file = Join({Image(201, 1, 0)});
  mine.WriteFile("CLASS25", Join({Image(101, 1, 0)}));
  theirs.WriteFile("CLASS25", their_file);
  std::filesystem::create_symlink(mine.File("CLASS25"), dir.File("CLASS25"));
  std::ostringstream err;
  const auto hold = classdb::HoldDatabase(dir.path().string(), "pelvar", err);
  ASSERT_TRUE(hold && hold->Held()) << err.str();
  // The database only points at the hold, which must therefore outlive the saves below.
  db.hold = &*hold;
  ASSERT_FALSE(Load());
  list.AppendClass(list.Head());
  // From here the link leads to another database. A save that followed it again would overwrite
  // their file with records loaded from ours.
  std::filesystem::remove(dir.File("CLASS25"));
  std::filesystem::create_symlink(theirs.File("CLASS25"), dir.File("CLASS25"));
  ASSERT_FALSE(Save());
  EXPECT_EQ(mine.ReadFile("CLASS25")->size(), 2 * kRec);
  EXPECT_EQ(theirs.ReadFile("CLASS25"), their_file);

  std::filesystem::rename(mine.path(), mine.path().string() + ".moved");
  // The old path now leads to a new folder with a CLASS25 of its own. By name nothing has changed,
  // so the save can notice only by comparing the folder with the one held.
  std::filesystem::create_directory(mine.path());
  mine.WriteFile("CLASS25", their_file);
  const auto exit = Save();
  // Done before the assertions, because a failed ASSERT leaves the test at once and the moved
  // folder no longer has the name its ScenarioDir knows.
  std::filesystem::remove_all(mine.path().string() + ".moved");
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->message, "Disk Error has occurred!!!");
  EXPECT_EQ(exit->cause, "CLASS25: Its folder has moved since the start");
  EXPECT_EQ(mine.ReadFile("CLASS25"), their_file);
  EXPECT_EQ(theirs.ReadFile("CLASS25"), their_file);
}

// Anything but a regular file (or a link to one) named CLASS25 is reported at once,
// never waited on, never replaced.
TEST_F(DatabaseTest, OnlyRegularFilesAreDatabases) {
  enum class Kind { Fifo, LinkToFifo, Socket, LinkToDevice, Directory };
  const struct {
    const char* name;
    Kind kind;
    const char* cause;
  } cases[] = {
      {"FIFO", Kind::Fifo, "CLASS25: Not a regular file"},
      {"link to a FIFO", Kind::LinkToFifo, "CLASS25: Not a regular file"},
      {"socket", Kind::Socket, "CLASS25: Not a regular file"},
      {"link to a device", Kind::LinkToDevice, "CLASS25: Not a regular file"},
      {"directory", Kind::Directory, "CLASS25: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScenarioDir here;
    const std::string path = here.File("CLASS25").string();
    switch (c.kind) {
      // A plain open of a FIFO for reading waits until some process opens it for writing, and here
      // none does, so a load that opened it that way would hang.
      case Kind::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
      case Kind::LinkToFifo:
        ASSERT_EQ(::mkfifo(here.File("fifo").c_str(), 0644), 0);
        std::filesystem::create_symlink("fifo", path);
        break;
      case Kind::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must be shorter than the array, so that the zeros from the initialiser end it.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        // Binding makes the socket's directory entry, which stays after the descriptor is closed.
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        break;
      }
      // Reading the null device ends at once, so by length alone it would pass for a file shorter
      // than a record, which is the case that leads to creation.
      case Kind::LinkToDevice: std::filesystem::create_symlink("/dev/null", path); break;
      case Kind::Directory: std::filesystem::create_directory(path); break;
    }
    // The link itself is examined, not its target, so a link replaced by a regular file shows as a
    // changed type.
    const auto type_before = std::filesystem::symlink_status(path).type();
    classdb::Database there{messages, ops, disk, here.path().string()};
    ClassList classes;
    const auto exit = Run([&] {
      classdb::BindDatabase(there);
      classdb::LoadDatabase(there, classes);
    });
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, dos::io::kAccessDenied);
    EXPECT_EQ(exit->message, "Disk Error has occurred!!!");
    EXPECT_EQ(exit->cause, c.cause);
    EXPECT_EQ(Screen(12, 25, 26), "Disk Error has occurred!!!");
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), type_before);
    // The link to a FIFO has its target in the same folder, hence 2 entries; a further one would
    // be a file the load had made.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(here.path()), {}),
              c.kind == Kind::LinkToFifo ? 2 : 1);
  }
}

// An exact match wins over variants, and a single variant is taken as it is spelled. With two
// variants and no exact match there is no choice to make, so the name comes back as asked. CLASS2
// shows that a mere prefix does not match.
TEST(ResolveDosName, PicksTheOneMatch) {
  struct Case {
    const char* name;
    std::vector<const char*> files;
    const char* resolved;
  } cases[] = {
      {"none", {}, "CLASS25"},
      {"exact", {"CLASS25", "class25"}, "CLASS25"},
      {"one variant", {"Class25", "CLASS2"}, "Class25"},
      {"two variants", {"class25", "Class25"}, "CLASS25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScenarioDir dir;
    for (const char* f : c.files) dir.WriteFile(f, "");
    EXPECT_EQ(classdb::ResolveDosName(dir.path().string(), "CLASS25"), c.resolved);
  }
}

TEST_F(DatabaseTest, UnreadableFileIsReportedAndKept) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their mode";
  const Bytes file = Join({Image(101, 1, 0)});
  Write(file);
  // Mode 0 shuts out even the owner. It is lifted again right after the load, since File() below
  // has to read the file as the same user.
  ASSERT_EQ(::chmod(dir.File("CLASS25").c_str(), 0), 0);
  const auto exit = Load();
  ::chmod(dir.File("CLASS25").c_str(), 0644);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, dos::io::kAccessDenied);
  EXPECT_EQ(File(), file);
}

// ---------------------------------------------------------------- real devices

// A small tmpfs mounted inside the scenario directory; tests skip where mounting is
// not allowed.
class Tmpfs {
 public:
  // A refused mount does not throw. The directory is then an ordinary one, so a user of the class
  // has to ask Mounted() before relying on the size limit.
  explicit Tmpfs(const std::filesystem::path& at) : path_(at) {
    std::filesystem::create_directory(path_);
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
  }
  ~Tmpfs() {
    // A detached unmount succeeds even while a file in it is still open, so the directory is free
    // for removal afterwards.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  bool RemountReadOnly() {
    // The contents survive a remount. The kernel refuses to go read-only while a file is open for
    // writing, so the database file must be closed by then.
    return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

// SetUp writes and loads a good database while the file system still takes writes, so a test
// starts with a filled list and then spoils the device before it saves.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!fs.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    classdb::InstallCriticalErrorHandler(disk, exit_steps);
    const Bytes file = Join({Image(101, 1, 0)});
    std::FILE* f = std::fopen((fs.Path() / "CLASS25").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    before = file;
    classdb::BindDatabase(db);
    classdb::LoadDatabase(db, list);
    // With the loaded one this makes 101 records.
    for (int i = 0; i < 100; ++i) list.AppendClass(list.Head());  // 10 KB to write
  }
  std::optional<dos::ProgramExit> Save() {
    try {
      classdb::SaveDatabase(db, list);
    } catch (const dos::ProgramExit& e) {
      return e;
    }
    return std::nullopt;
  }
  Bytes Contents() const {
    std::FILE* f = std::fopen((fs.Path() / "CLASS25").c_str(), "rb");
    Bytes out;
    if (f == nullptr) return out;
    // An int, so that a 0xFF byte in a record is not taken for EOF.
    int ch;
    while ((ch = std::fgetc(f)) != EOF) out.push_back(static_cast<std::uint8_t>(ch));
    std::fclose(f);
    return out;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(fs.Path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::ScenarioDir dir;
  // Declared after dir and so destroyed before it: the tmpfs is unmounted before the scenario
  // directory goes.
  Tmpfs fs{dir.File("mnt")};
  console::HeadlessBackend backend;
  console::Console con{backend};
  ops::ScreenDiskMessages messages{con};
  dos::DiskState disk;
  dos::ExitSteps exit_steps;
  classdb::Database db{messages, dos::SystemFileOps(), disk, fs.Path().string()};
  ClassList list;
  Bytes before;
};

TEST_F(DeviceTest, ReadOnlyFileSystem) {
  ASSERT_TRUE(fs.RemountReadOnly());
  const auto exit = Save();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->message, "Attempt to write to write-protected Disk!!!!");
  EXPECT_EQ(exit->cause, "CLASS25: Read-only file system");
  EXPECT_EQ(exit->code & 0xFF, 83);
  EXPECT_EQ(Contents(), before);
}

TEST_F(DeviceTest, FullFileSystem) {
  {
    std::FILE* f = std::fopen((fs.Path() / "filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::vector<char> block(4096, 'x');
    // The flush hands each block to the kernel, so a full device shows at once and not at the
    // close. 64 KB is 16 blocks of 4096 bytes and CLASS25 takes part of it, so the loop ends
    // before the sixteenth.
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
  const auto exit = Save();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->message, "Disk Error has occurred!!!");
  EXPECT_EQ(exit->cause, "CLASS25: No space left on device");
  EXPECT_EQ(exit->code, 101);
  EXPECT_EQ(Contents(), before);
  // The unfinished save file is gone, while the filler, which is not the save's own, stays.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"CLASS25", "filler"}));
}

}  // namespace
