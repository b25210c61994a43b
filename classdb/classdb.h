// The class database: the 107-byte class record, the in-memory class list, the
// CLASS25 file, and the disk-status check with its messages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "dos/dos.h"

namespace classdb {

// ---------------------------------------------------------------- Real48

// The 6-byte real of course numbers and all arithmetic. Byte 0 the exponent biased
// by 129 (0 means zero); bytes 1-5, least significant first, a 39-bit fraction in
// their lower 39 bits; the top bit of byte 5 the sign. Every Real48 is a double.
class Real48 {
 public:
  using Bytes = std::array<std::uint8_t, 6>;
  constexpr Real48() = default;  // zero
  static Real48 FromBytes(const Bytes& bytes);
  const Bytes& GetBytes() const { return bytes_; }

  // Exact.
  double ToDouble() const;
  // Rounded to the nearest Real48 (ties to even); nullopt when too large. Values too
  // small to represent become zero.
  static std::optional<Real48> FromDouble(double value);
  // From decimal text (sign, digits, optional point and digits, optional exponent):
  // the exact value with its fraction truncated to 39 bits, computed in integer
  // arithmetic, never through a rounded double. nullopt for malformed text or a
  // value too large. (3.7 gives 3.69999999999709...)
  static std::optional<Real48> FromDecimal(std::string_view text);
  // A value that is known to fit (program constants, small integers).
  static Real48 Of(double value) { return *FromDouble(value); }
  static Real48 Decimal(std::string_view text) { return *FromDecimal(text); }
  // The shortest decimal text (no exponent) that FromDecimal reads back to this very
  // value: a typed 101.01 gives "101.01", a stored 0.125 "0.125".
  std::string ShortestDecimal() const;

  bool IsZero() const { return bytes_[0] == 0; }
  bool IsNegative() const { return !IsZero() && (bytes_[5] & 0x80) != 0; }

  // Arithmetic rounds each result to the nearest Real48.
  friend Real48 operator+(Real48 a, Real48 b);
  friend Real48 operator-(Real48 a, Real48 b);
  friend Real48 operator*(Real48 a, Real48 b);
  friend Real48 operator/(Real48 a, Real48 b);
  // Bit-for-bit equality (every zero is the same zero).
  friend bool operator==(const Real48& a, const Real48& b);
  friend bool operator<(const Real48& a, const Real48& b) { return a.ToDouble() < b.ToDouble(); }

 private:
  Bytes bytes_{};
};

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
// Returns for 0; otherwise clears the screen, writes the message at row 12, column
// 25, and ends the program with the status as exit code (throws dos::ProgramExit,
// carrying the message and the cause, "CLASS25: Is a directory").
void ReportDiskError(console::Console& console, std::uint16_t status, std::string cause = {});

// ---------------------------------------------------------------- database file

inline constexpr std::string_view kDatabaseName = "CLASS25";

// The name of a DOS file in a directory: the name itself when it exists, else the one
// file whose name matches it in another letter case, else the name itself.
std::string ResolveDosName(const std::string& directory, std::string_view name);

// The file a save to path replaces: through symbolic links to the plain file they
// lead to, so that a linked database stays linked, or to the name in an existing
// directory where a link to a missing file ends (the file a create through it makes);
// path itself when it is no link, or leads nowhere or to anything but a plain file (a
// device is never replaced).
std::string ResolveLinks(const std::string& path);

struct Database {
  Database(console::Console& console, dos::FileOps& ops, dos::DiskState& disk, std::string directory);
  console::Console& console;
  dos::FileOps& ops;
  dos::DiskState& disk;
  std::string directory;
  dos::RecordFile file;  // DatabaseFile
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
// Replaces CLASS25 with the whole list (dos::FileReplacement); on failure the previous
// CLASS25 stays as it was.
void SaveDatabase(Database& db, ClassList& list);

// ---------------------------------------------------------------- one writer

// The hold of a database: the kernel's exclusive lock (flock) on the directory that
// holds the file a save replaces. A rename never replaces the directory, and the lock
// ends with the program on every way out, SIGKILL and crashes included, so no stale
// lock is ever left; nothing is created for it. Move-only; the lock goes with it.
class DatabaseHold {
 public:
  DatabaseHold() = default;  // holds nothing
  ~DatabaseHold();
  DatabaseHold(DatabaseHold&& other) noexcept;
  DatabaseHold& operator=(DatabaseHold&& other) noexcept;
  DatabaseHold(const DatabaseHold&) = delete;
  DatabaseHold& operator=(const DatabaseHold&) = delete;
  // False where the file system offers no lock and the program goes on without one.
  bool Held() const { return fd_ >= 0; }

 private:
  friend std::optional<DatabaseHold> HoldDatabase(const std::string&, std::string_view, std::ostream&,
                                                  dos::FileOps&);
  DatabaseHold(dos::FileOps& ops, int fd) : ops_(&ops), fd_(fd) {}
  dos::FileOps* ops_ = nullptr;
  int fd_ = -1;
};

// Takes the hold of the database in directory for program ("pelvar", "datalift"), before
// anything else touches the file or the screen, and removes the save files that killed
// writers left (dos::ReplacementName's for CLASS25; nothing else: every writer holds the
// database, so once the hold is taken any such file is a leftover). While another
// program holds it, writes one line to err, "pelvar: CLASS25 is in use by another pelvar (process 1234)", and
// gives nullopt: the caller ends with status 1 and changes nothing. Where the file
// system cannot lock, says so on err and gives a hold that holds nothing (and removes
// nothing).
std::optional<DatabaseHold> HoldDatabase(const std::string& directory, std::string_view program, std::ostream& err,
                                         dos::FileOps& ops = dos::PosixFileOps());

}  // namespace classdb
