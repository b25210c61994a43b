// The class database: the 107-byte class record, the in-memory class list, the
// CLASS25 file, and the disk-status check with its messages, which the program that
// holds the database shows (the database itself draws nothing).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "numbers/numbers.h"

namespace classdb {

// The number type of course numbers and of every figure computed from the records.
using numbers::Real48;

// ---------------------------------------------------------------- ShortString

// A string of at most N characters, stored as a length byte and N character bytes.
// The bytes behind the length are kept as read, so that a record read and written
// again is unchanged.
template <std::size_t N>
class ShortString {
  static_assert(N >= 1 && N <= 255);

 public:
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kEncodedSize = N + 1;

  ShortString() = default;
  // Cuts to the capacity.
  ShortString(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose
  ShortString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  void Assign(std::string_view text) {
    len_ = static_cast<std::uint8_t>(text.size() < N ? text.size() : N);
    chars_.fill(0);
    for (std::size_t i = 0; i < len_; ++i) chars_[i] = static_cast<std::uint8_t>(text[i]);
  }

  std::size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  std::string str() const { return std::string(reinterpret_cast<const char*>(chars_.data()), len_); }
  operator std::string() const { return str(); }  // NOLINT: implicit on purpose

  void Encode(std::span<std::uint8_t, kEncodedSize> out) const {
    out[0] = len_;
    for (std::size_t i = 0; i < N; ++i) out[i + 1] = chars_[i];
  }
  // A length byte above the capacity is cut to the capacity.
  static ShortString Decode(std::span<const std::uint8_t, kEncodedSize> in) {
    ShortString s;
    s.len_ = static_cast<std::uint8_t>(in[0] < N ? in[0] : N);
    for (std::size_t i = 0; i < N; ++i) s.chars_[i] = in[i + 1];
    return s;
  }

  friend bool operator==(const ShortString& a, const ShortString& b) { return a.str() == b.str(); }

 private:
  std::uint8_t len_ = 0;
  std::array<std::uint8_t, N> chars_{};
};

// ---------------------------------------------------------------- ClassRecord

inline constexpr std::size_t kRecordSize = 107;
using RecordImage = std::array<std::uint8_t, kRecordSize>;

// One class. In memory the list holds the links; ListIndex is full width here and
// only its low byte reaches the file.
struct ClassRecord {
  ShortString<7> Reserved;      // offset 0: never set or read; the converter copies it
  ShortString<4> SectionName;   // offset 8: department code as typed
  Real48 CourseNumber;          // offset 13: 0 marks the empty placeholder
  ShortString<25> TeacherName;  // offset 19
  std::uint8_t Credits = 0;     // offset 45: the number itself, 0-9
  ShortString<2> Grade;         // offset 46: upper case; "?" unknown, "P" pass
  ShortString<40> CourseName;   // offset 49
  ShortString<11> Semester;     // offset 90
  std::uint32_t ListIndex = 1;  // offset 102 (one byte in the file): 1-based position
  std::uint32_t NextMarker = 0; // offset 103: the chain marker as last read or written

  // The 107-byte image; the chain marker is non-zero when has_next.
  RecordImage Encode(bool has_next) const;
  static ClassRecord Decode(std::span<const std::uint8_t, kRecordSize> image);
};

// ---------------------------------------------------------------- ClassList

// All classes in entry order. The first record, the head, always exists; a head
// whose CourseNumber is 0 is the placeholder of an empty database.
class ClassList {
 public:
  using Records = std::list<ClassRecord>;
  ClassList();  // one placeholder head

  ClassRecord& Head() { return records_.front(); }
  const ClassRecord& Head() const { return records_.front(); }
  // The head is the placeholder (CourseNumber 0): nothing to show.
  bool IsEmptyDatabase() const { return Head().CourseNumber.IsZero(); }

  // Placeholder defaults on the head: CourseNumber 0, Grade "K", Credits 0, no Next.
  void MakePlaceholderHead();
  // The first class of an empty database takes the placeholder's place.
  void ReplaceHead(ClassRecord record);
  // Links a record at the end and numbers it (last ListIndex + 1).
  void AppendClass(ClassRecord record);
  // Links a finished class at the end of the list, or in the place of the placeholder.
  void LinkClass(ClassRecord record);
  // ListIndex 1, 2, 3 ... from the head.
  void RenumberClasses();
  // Unlinks and releases a record that is not the only one.
  Records::iterator Erase(Records::iterator it);

  std::size_t Size() const { return records_.size(); }
  Records& All() { return records_; }
  const Records& All() const { return records_; }
  Records::iterator begin() { return records_.begin(); }
  Records::iterator end() { return records_.end(); }
  Records::const_iterator begin() const { return records_.begin(); }
  Records::const_iterator end() const { return records_.end(); }

 private:
  Records records_;
};

// ---------------------------------------------------------------- disk status

// Starts capturing device-level failures for the whole run and registers the exit
// step that stops it again.
void InstallCriticalErrorHandler(dos::DiskState& disk, dos::ExitSteps& exit_steps);
// Low byte the I/O result of the last file call, high byte the captured critical
// code (write-protected reported as 13); taking it clears both.
std::uint16_t TakeDiskStatus(dos::DiskState& disk);
// The same, with the cause of a failure for the line that stays after the screen is
// put back: "CLASS25: Is a directory" (file, then the system's reason); empty for 0.
struct DiskStatus {
  std::uint16_t status = 0;
  std::string cause;
};
DiskStatus TakeDiskStatus(dos::DiskState& disk, std::string_view file);
// The message for a status, by its high byte.
std::string_view DiskErrorMessage(std::uint16_t status);

// What the database has to say while it works, shown by the program that holds it:
// the screen program draws it; a command shows nothing, and says what ended it from
// the dos::ProgramExit that follows a disk error.
class DiskMessages {
 public:
  virtual ~DiskMessages() = default;
  // CLASS25 is missing or holds no whole record: told before it is made anew...
  virtual void Creating() = 0;
  // ...and once it is made.
  virtual void Created() = 0;
  // A disk error's message, just before the program ends on it.
  virtual void DiskError(std::string_view message) = 0;
};

// Shows nothing.
class NoDiskMessages final : public DiskMessages {
 public:
  void Creating() override {}
  void Created() override {}
  void DiskError(std::string_view) override {}
};

// Returns for 0; otherwise shows the message for the status and ends the program with
// the status as exit code (throws dos::ProgramExit, carrying the message and the
// cause, "CLASS25: Is a directory").
void ReportDiskError(DiskMessages& messages, std::uint16_t status, std::string cause = {});

// ---------------------------------------------------------------- database file

inline constexpr std::string_view kDatabaseName = "CLASS25";
// The class file of the previous version, which datalift converts: as much a database
// as CLASS25 for anything that would write over it. DOS wrote it "CLASS2." (no
// extension).
inline constexpr std::string_view kOldDatabaseName = "CLASS2";

// The name of a DOS file in a directory: the name itself when it exists, else the one
// file whose name matches it in another letter case, else the name itself.
std::string ResolveDosName(const std::string& directory, std::string_view name);

// The file a save to path replaces: through symbolic links to the plain file they
// lead to, so that a linked database stays linked, or to the name in an existing
// directory where a link to a missing file ends (the file a create through it makes);
// path itself when it is no link, or leads nowhere or to anything but a plain file (a
// device is never replaced).
std::string ResolveLinks(const std::string& path);
// The file that the CLASS25 of directory is: its name in the letter case found there,
// its symbolic links followed. A save replaces it, and the hold is taken where it lives.
std::string DatabaseTarget(const std::string& directory);

class DatabaseHold;

struct Database {
  Database(DiskMessages& messages, dos::FileOps& ops, dos::DiskState& disk, std::string directory);
  DiskMessages& messages;
  dos::FileOps& ops;
  dos::DiskState& disk;
  std::string directory;
  dos::RecordFile file;  // DatabaseFile
  // The hold taken for this database, if any: a save goes to the file it holds, or,
  // when its directory has moved away, is refused.
  const DatabaseHold* hold = nullptr;
  // Called when a save is about to rewrite CLASS25 itself rather than replace it (its
  // folder takes no new file, or it has more than one name): from then until the save
  // has succeeded the file is part new, part old, and only the recovery journal holds
  // the whole list, so here it is to be kept until then.
  std::function<void()> on_rewrite_in_place;
};

// Binds the file to CLASS25 (or its case variant) in the directory.
void BindDatabase(Database& db);
// How a program loads the file. The screen program opens it for reading and writing
// and creates it when it is missing; a command opens it for reading only (when it
// never writes it) and takes a missing file as an empty database, creating nothing.
struct LoadMode {
  bool read_only = false;
  bool create_when_missing = true;
};
// Reads the file into the list, or creates it with its message when it is missing or
// holds no whole record (unless the mode says not to: the list is then the empty
// database and the file is left as it is). Disk errors end the program through
// ReportDiskError.
void LoadDatabase(Database& db, ClassList& list, LoadMode mode = {});
// Replaces CLASS25 with the whole list (dos::FileReplacement), into the file the hold
// holds when there is one; on failure the previous CLASS25 stays as it was. Where its
// folder takes no new file but CLASS25 may be written, and where CLASS25 has more than
// one name, it is rewritten in place instead (on_rewrite_in_place says so first).
void SaveDatabase(Database& db, ClassList& list);

// The same a class at a time, for classes that are not all in memory: CLASS25 is
// written anew as SaveDatabase writes it, and replaced (or rewritten) only by Commit.
// Disk errors end the program through ReportDiskError; a writer that goes without its
// Commit leaves CLASS25 as it was.
class DatabaseWriter {
 public:
  explicit DatabaseWriter(Database& db);
  ~DatabaseWriter();
  DatabaseWriter(const DatabaseWriter&) = delete;
  DatabaseWriter& operator=(const DatabaseWriter&) = delete;
  // The next class; numbered from 1, its chain marker set once the next one comes.
  void Add(const ClassRecord& record);
  void Commit();

 private:
  static constexpr std::size_t kBufferedRecords = 300;
  void Checked(bool done);
  void Put(const ClassRecord& record, bool has_next);
  Database& db_;
  std::optional<dos::FileReplacement> out_;
  std::vector<std::uint8_t> buffer_;
  std::optional<ClassRecord> pending_;
  std::uint32_t count_ = 0;
};

// The database as a program holds it, the screen program and a command alike: the
// disk state, the class list and the file. Its owner declares its exit steps after
// it, so that they run while it still exists.
struct Store {
  Store(DiskMessages& messages, dos::FileOps& ops, std::string directory);
  // Starts capturing device-level failures until exit_steps run, and binds the file
  // to CLASS25 (or its case variant) in the directory.
  void Open(dos::ExitSteps& exit_steps);
  void Load(LoadMode mode = {}) { LoadDatabase(db, classes, mode); }
  void Save() { SaveDatabase(db, classes); }

  dos::DiskState disk;
  ClassList classes;
  Database db;
};

// ---------------------------------------------------------------- one writer

// The hold of a database: kernel locks that end with the program on every way out, a
// kill and crashes included, so no stale lock is ever left. On POSIX, the exclusive
// lock (flock) on the directory that holds the file a save replaces, and on that file
// itself when it is there. A rename never replaces the directory; the file's own lock
// gives a file with names in two folders one writer too, and is the hold where the
// directory cannot be opened (one that may be written but not read). On Windows, which
// locks no directory, LockFileEx on a hidden file beside CLASS25 that names the holder
// and goes when the last handle to it closes. Move-only; the locks go with it.
class DatabaseHold {
 public:
  DatabaseHold() = default;  // holds nothing
  ~DatabaseHold();
  DatabaseHold(DatabaseHold&& other) noexcept;
  DatabaseHold& operator=(DatabaseHold&& other) noexcept;
  DatabaseHold(const DatabaseHold&) = delete;
  DatabaseHold& operator=(const DatabaseHold&) = delete;
  // False where nothing could be locked and the program goes on without protection.
  bool Held() const { return folder_fd_ >= 0 || file_fd_ >= 0; }
  // Why nothing is held ("No locks available"); empty when something is.
  const std::string& UnheldCause() const { return unheld_cause_; }
  // The file a save replaces, as its links were resolved when the hold was taken:
  // saves go there, wherever CLASS25's links lead by then.
  const std::string& Target() const { return target_; }
  // The directory of Target() is still the one held (true when no directory is held).
  bool HoldsFolderOfTarget() const;

 private:
  friend std::optional<DatabaseHold> HoldDatabase(const std::string&, std::string_view, std::string&,
                                                  dos::FileOps&);
  DatabaseHold(dos::FileOps& ops, std::string target) : ops_(&ops), target_(std::move(target)) {}
  void Release();
  dos::FileOps* ops_ = nullptr;
  std::string target_;
  int folder_fd_ = -1;
  std::uint64_t folder_device_ = 0, folder_inode_ = 0;
  int file_fd_ = -1;
  std::string unheld_cause_;
};

// Takes the hold of the database in directory for program ("pelvar", "datalift"), before
// anything else touches the file or the screen, and removes the save files that killed
// writers left (dos::ReplacementName's for CLASS25; nothing else: every writer holds the
// database, so once the hold is taken any such file is a leftover). While another
// program holds it, writes one line to err, "pelvar: CLASS25 is in use by another
// pelvar (process 1234)", and gives nullopt: the caller ends with status 1 and changes
// nothing. Where the directory cannot be opened, an empty CLASS25 is made to be locked
// when there is none. Where nothing can be locked, says so on err and gives a hold that
// holds nothing (and removes nothing).
std::optional<DatabaseHold> HoldDatabase(const std::string& directory, std::string_view program, std::ostream& err,
                                         dos::FileOps& ops = dos::SystemFileOps());
// The same, with what it would write on err added to message instead (for a caller
// that builds no stream: the screen program).
std::optional<DatabaseHold> HoldDatabase(const std::string& directory, std::string_view program,
                                         std::string& message, dos::FileOps& ops = dos::SystemFileOps());

}  // namespace classdb
