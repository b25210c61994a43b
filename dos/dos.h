// The platform layer: the date and time, files of fixed-size records with
// DOS-numbered I/O results, the critical-error capture, the one way a file is replaced,
// the exit steps that run on every way out, and the one option parser.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "seam_names.h"  // dos/posix/ or dos/windows/, whichever is built for

namespace dos {

// ---------------------------------------------------------------- date and time

struct Date {
  int year = 1980;
  int month = 1;       // 1-12
  int day = 1;         // 1-31
  int day_of_week = 2; // 0 = Sunday
};

struct TimeOfDay {
  int hour = 0;  // 0-23
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// The source of time. The terminal runs on the system clock; tests run on a virtual one.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date Today() = 0;
  virtual TimeOfDay Now() = 0;
  // Monotonic time since an arbitrary start.
  virtual std::chrono::milliseconds Monotonic() = 0;
};

class SystemClock final : public Clock {
 public:
  Date Today() override;
  TimeOfDay Now() override;
  std::chrono::milliseconds Monotonic() override;

 private:
  // The local time of the last whole second read, where working it out costs more
  // than reading the clock (the menu reads it several times a key).
  struct LastSecond {
    long long seconds = -1;
    Date date;
    TimeOfDay time;
  };
  LastSecond last_;
  // Brings last_ to the present second; the hundredths within it.
  int Read();
};

// Day of week (0 = Sunday) of a Gregorian date.
int DayOfWeek(int year, int month, int day);

// ---------------------------------------------------------------- I/O results

// I/O results, numbered like the DOS error codes.
namespace io {
inline constexpr std::uint8_t kOk = 0;
inline constexpr std::uint8_t kFileNotFound = 2;
inline constexpr std::uint8_t kPathNotFound = 3;
inline constexpr std::uint8_t kTooManyOpenFiles = 4;
inline constexpr std::uint8_t kAccessDenied = 5;
inline constexpr std::uint8_t kInvalidHandle = 6;
inline constexpr std::uint8_t kSharingViolation = 32;
inline constexpr std::uint8_t kLockViolation = 33;
inline constexpr std::uint8_t kReadPastEnd = 100;
inline constexpr std::uint8_t kWriteIncomplete = 101;
inline constexpr std::uint8_t kFailedByCriticalError = 83;  // "fail on INT 24"
inline constexpr std::uint8_t kFileNotOpen = 103;
}  // namespace io

// DOS critical-error codes (what INT 24h would have been told).
namespace critical {
inline constexpr std::uint8_t kWriteProtected = 0;
inline constexpr std::uint8_t kUnknownUnit = 1;
inline constexpr std::uint8_t kDriveNotReady = 2;
inline constexpr std::uint8_t kCrcError = 4;
inline constexpr std::uint8_t kSeekError = 6;
inline constexpr std::uint8_t kUnknownMedia = 7;
inline constexpr std::uint8_t kSectorNotFound = 8;
inline constexpr std::uint8_t kWriteFault = 10;
inline constexpr std::uint8_t kReadFault = 11;
inline constexpr std::uint8_t kGeneralFailure = 12;
}  // namespace critical

// What the critical-error hook recorded: set by the file layer when a call fails at
// the device level, read and cleared by the status check.
struct CriticalCapture {
  bool installed = false;  // capture in force (between install and its exit step)
  std::uint8_t flag = 0;   // 1 after a device-level failure
  std::uint8_t code = 0;   // the critical-error code
};

// The errnos of failures that are no system call's: the file is not a regular file;
// the folder held since the start is no longer where the file is.
inline constexpr int kErrorNotRegularFile = -1;
inline constexpr int kErrorHoldMoved = -2;

// A failure that the system reported by its DOS error code rather than as an errno:
// Windows numbers its errors as DOS did (3 path not found, 19-31 the device errors of
// the critical-error handler, 32 a sharing and 33 a lock violation), and where no
// errno says as much the code travels in the errno's place as DosError(code), clear
// of every errno.
inline constexpr int kDosErrorBase = 0x10000;
constexpr int DosError(int code) { return kDosErrorBase + code; }

// The I/O result of the last file call plus the capture; one per program.
struct DiskState {
  std::uint8_t io_result = 0;
  CriticalCapture capture;
  // Why the last failing call failed: its errno, kErrorNotRegularFile, or 0 when the
  // system gave no reason (a read past the end). Cleared with the status.
  int error = 0;
};

// The reason of a failure in the system's own words ("Is a directory"); for one the
// system gave no errno, from the I/O result ("Read past the end of the file").
std::string FailureReason(int error, std::uint8_t io_result);

// The kind of call that failed: unknown errors map to 5 for opening (and the other
// directory calls: rename, unlink, chmod), 100 for reading and 101 for writing.
enum class IoOp { Open, Read, Write };

// Maps an errno value to the DOS I/O result a file call leaves.
std::uint8_t IoResultFromErrno(int err, bool writing);
std::uint8_t IoResultFromErrno(int err, IoOp op);
// For device-level failures (read-only file system, I/O error, no medium or
// device), the critical-error code; nullopt for ordinary errors.
std::optional<std::uint8_t> CriticalCodeFromErrno(int err, bool writing);

// Leaves the I/O result of a failed call in disk and, for a device-level failure,
// records it in the capture when the capture is installed. For calls made on FileOps
// directly (rename, chmod) that must be checked like record-file calls.
void NoteFailure(DiskState& disk, int err, IoOp op);

// ---------------------------------------------------------------- system-call seam

// What stat(2) tells of a file.
struct FileStatus {
  unsigned mode = 0;  // st_mode: the file's type and permission bits
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;  // the names the file has
  long size = 0;
};

// Whether a status is of a symbolic link itself (lstat) or of what it leads to (stat).
enum class LinkFollow { Follow, NoFollow };

// The system calls behind files, so that tests can make any of them fail.
// Each returns what POSIX returns (-1 with errno set on failure).
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int Open(const std::string& path, int flags, unsigned mode) = 0;
  virtual long Read(int fd, void* buf, std::size_t n) = 0;
  virtual long Write(int fd, const void* buf, std::size_t n) = 0;
  virtual long Seek(int fd, long offset, int whence) = 0;
  virtual long Size(int fd) = 0;  // fstat's st_size
  virtual long ModeOf(int fd) = 0;  // fstat's st_mode
  virtual int Sync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;
  virtual int Chmod(const std::string& path, unsigned mode) = 0;
  // stat's st_mode, or -1 with errno.
  virtual long Mode(const std::string& path) = 0;
  // flock(2).
  virtual int Flock(int fd, int operation) = 0;
  virtual int Status(const std::string& path, LinkFollow follow, FileStatus& status) = 0;
  // ftruncate(2).
  virtual int Truncate(int fd, long size) = 0;
};

// The real calls of the system built for: POSIX, or Win32 behind the same POSIX names
// and errno values.
FileOps& SystemFileOps();

// A seam for tests: forwards to another FileOps and makes chosen calls fail.
class FaultyFileOps final : public FileOps {
 public:
  enum class Call { Open, Read, Write, Seek, Size, Sync, Close, Rename, Unlink, Chmod, Mode, Flock, Status, Truncate, ModeOf, kCount };
  explicit FaultyFileOps(FileOps& inner) : inner_(inner) {}
  // The nth call (1-based, counted from now) of that kind fails with err. For Read
  // and Write, err 0 means a short transfer (half of what was asked) instead.
  void FailOn(Call call, int nth, int err);
  int Calls(Call call) const;

  int Open(const std::string& path, int flags, unsigned mode) override;
  long Read(int fd, void* buf, std::size_t n) override;
  long Write(int fd, const void* buf, std::size_t n) override;
  long Seek(int fd, long offset, int whence) override;
  long Size(int fd) override;
  long ModeOf(int fd) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int Chmod(const std::string& path, unsigned mode) override;
  long Mode(const std::string& path) override;
  int Flock(int fd, int operation) override;
  int Status(const std::string& path, LinkFollow follow, FileStatus& status) override;
  int Truncate(int fd, long size) override;

 private:
  struct Fault {
    Call call;
    int at;  // absolute call number
    int err;
  };
  std::optional<int> Due(Call call);  // counts the call; the errno to fail with
  FileOps& inner_;
  int counts_[static_cast<int>(Call::kCount)] = {};
  std::vector<Fault> faults_;
};

// ---------------------------------------------------------------- record files

// A file of fixed-size records, opened for reading and writing as DOS programs do.
// Every call leaves an I/O result in DiskState (0 on success); device-level failures
// are also recorded in the critical capture when it is installed. Calls on a file
// that is not open leave 103.
class RecordFile {
 public:
  RecordFile(FileOps& ops, DiskState& disk, std::size_t record_size);
  ~RecordFile();  // closes quietly
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void Assign(std::string path);
  const std::string& Path() const { return path_; }
  // Opens the existing file for reading and writing. Anything but a regular file (or
  // a link to one) is refused with 5 and never waits to be opened: a FIFO, a socket, a
  // device or a directory.
  void Reset();
  // Opens the existing file for reading only (for a program that never writes it).
  void ResetReadOnly();
  // Creates the file, or truncates an existing one, for reading and writing.
  void Rewrite();
  // Creates a file that must not exist yet (O_EXCL), for reading and writing; mode
  // goes through the umask.
  void CreateNew(unsigned mode = 0666);
  // Reads one record; a file that ends before the record does leaves 100.
  void Read(std::span<std::uint8_t> record);
  // From now until the next Seek, Write or Close, Read takes up to `records` records
  // from the file at a time and hands them out one by one: one system call for many
  // records when a whole file is read in order. A failed read is reported by the
  // Read that needed it.
  void ReadAhead(std::size_t records);
  // Writes one record; a short write leaves 101.
  void Write(std::span<const std::uint8_t> record);
  // Positions at a record number (0-based).
  void Seek(long record);
  // Size in whole records; -1 on failure.
  long Size();
  // Size in bytes; -1 on failure.
  long ByteSize();
  // Flushes the file's data to the device.
  void Sync();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  void Fail(int err, IoOp op);
  void OpenWith(int flags, unsigned mode);
  // Reads into buf until `filled` reaches `need`, asking each time for all the room
  // left; false, with the I/O result left, on an error or the end of the file.
  bool Fill(std::uint8_t* buf, std::size_t need, std::size_t room, std::size_t& filled);
  void ReadBuffered(std::span<std::uint8_t> record);
  void DropReadAhead();
  // Ends the read-ahead; false when the file position could not be put back to the
  // next record not yet handed out.
  bool EndReadAhead();
  FileOps& ops_;
  DiskState& disk_;
  std::size_t record_size_;
  std::string path_;
  int fd_ = -1;
  // Bytes read ahead of the records handed out: [ahead_pos_, ahead_end_) of a buffer
  // of ahead_size_ bytes, left uninitialised so that a small file touches little of it.
  std::unique_ptr<std::uint8_t[]> ahead_;
  std::size_t ahead_size_ = 0, ahead_pos_ = 0, ahead_end_ = 0;
};

// ---------------------------------------------------------------- paths

// "dir/name"; name alone for an empty directory.
std::string JoinPath(const std::string& directory, std::string_view name);
// The system's separators of a path's parts: '/' (on Windows '\\' too).
bool IsPathSeparator(char c);
// The directory part of a path: "." for a bare name, "/" for a name in the root.
std::string DirectoryOf(const std::string& path);
// The last part of a path.
std::string BaseName(const std::string& path);

// ---------------------------------------------------------------- replacing a file

// The longest name one directory entry takes.
inline constexpr std::size_t kNameMax = 255;

// The id of this process, as the system numbers processes.
long ProcessId();

// The new file a replacement of target writes beside it: ".<name>.<pid>.new", or
// ".<name>.<pid>.<attempt>.new" once that is taken. A long name is cut so that the
// whole fits in one directory entry.
std::string ReplacementName(const std::string& target, int attempt);
// The name is one ReplacementName gives for a target called base (any pid, any attempt).
bool IsReplacementName(std::string_view name, std::string_view base);

// The steps of a replacement, in order; Truncate only in a rewrite in place.
enum class ReplaceStep { Target, Create, Write, Mode, Truncate, Flush, Close, Rename };
// The kind of call a step is, for its DOS I/O result.
IoOp IoOpOf(ReplaceStep step);

// When the new file cannot be given the target's permission bits: the replacement
// fails, or it goes on with the new file as private as it was made (owner only).
enum class ModeCarry { Required, BestEffort };

// When the target is rewritten in place rather than replaced. A rewrite in place
// cannot be undone: from its first write until Commit, a failure or a crash leaves
// the target part new and part old, so whoever asks for it keeps the data elsewhere.
enum class InPlaceRewrite {
  Never,
  // When the target has more than one name (a replacement would split them apart),
  // and when its folder refuses the new file but the target itself may be written.
  WhenNeeded,
};

struct ReplaceOptions {
  ModeCarry mode = ModeCarry::Required;
  InPlaceRewrite in_place = InPlaceRewrite::Never;
};

// The one way a whole file is replaced. A new file is created beside the target under
// a name of its own, exclusively; it is written, given the target's permission bits,
// flushed to the device, and renamed over the target; then the directory is flushed
// so that the rename lasts. Until Commit has renamed it, the target is as it was, and
// the new file goes with this object.
//
//   dos::FileReplacement file(ops, "dir/CLASS25");
//   if (!file.Begin() || !file.Write(bytes) || !file.Commit()) report(file.Error());
class FileReplacement {
 public:
  // target: the file itself, its symbolic links resolved by the caller.
  FileReplacement(FileOps& ops, std::string target, ReplaceOptions options = {});
  ~FileReplacement();  // removes the new file unless committed
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Checks the target and creates the new file (or, as the options allow, opens the
  // target itself for its rewrite in place). An existing target must be a regular
  // file: a directory, a device, a FIFO or a symbolic link (one left unresolved leads
  // nowhere) is never replaced. A new target gets 0666 less the umask.
  bool Begin();
  // Writes all of bytes, completing short writes.
  bool Write(std::span<const std::uint8_t> bytes);
  bool Write(std::string_view bytes);
  // Gives the new file the target's bits, flushes, closes and renames it into place;
  // in place, cuts the target to what was written, flushes and closes it.
  bool Commit();
  // After Begin: the target itself is being rewritten (ReplaceOptions::in_place).
  bool RewritesInPlace() const { return in_place_; }

  // After a false: the step that failed and its errno (kErrorNotRegularFile for a
  // target that is no regular file, 0 for a write that made no progress).
  ReplaceStep FailedStep() const { return failed_step_; }
  int Error() const { return error_; }
  const std::string& Target() const { return target_; }

 private:
  bool Fail(ReplaceStep step, int error);
  void Discard();
  bool OpenInPlace();
  FileOps& ops_;
  std::string target_;
  ReplaceOptions options_;
  std::optional<unsigned> target_bits_;  // the permission bits of an existing target
  std::string new_path_;                 // empty once renamed (or never made)
  int fd_ = -1;
  bool in_place_ = false;
  long written_ = 0;
  bool failed_ = false;
  ReplaceStep failed_step_ = ReplaceStep::Target;
  int error_ = 0;
};

// ---------------------------------------------------------------- exit steps

// Undo actions that run newest first on every way out of the program. Destruction
// runs whatever has not run yet.
class ExitSteps {
 public:
  ExitSteps() = default;
  ~ExitSteps();
  ExitSteps(const ExitSteps&) = delete;
  ExitSteps& operator=(const ExitSteps&) = delete;

  // Registers a step; the handle removes it again (for a service that undoes itself
  // early).
  int Push(std::function<void()> step);
  void Remove(int handle);
  // Runs every registered step, newest first, and forgets them.
  void RunAll();
  std::size_t Count() const { return steps_.size(); }

 private:
  std::vector<std::pair<int, std::function<void()>>> steps_;
  int next_handle_ = 1;
};

// ---------------------------------------------------------------- command line

// How an option takes a value.
enum class OptionKind {
  Flag,   // --replace
  Value,  // --format csv, --format=csv, -C DIR, -CDIR
  Final,  // answers on its own and ends the parse there: --help, --version
};

// One option a program answers. Long options are GNU-style: --name value or
// --name=value, and any unambiguous prefix of the name; letters may be grouped (-ab)
// and take their value attached or as the next argument.
struct Option {
  std::string_view name;  // the long name without its dashes; empty for a letter alone
  char letter = 0;        // the short form; 0 for none
  OptionKind kind = OptionKind::Flag;
};

// Known to every parse.
inline constexpr Option kHelpOption{"help", 'h', OptionKind::Final};
inline constexpr Option kVersionOption{"version", 0, OptionKind::Final};

struct ParsedOptions {
  struct Given {
    std::string name;  // the option's long name, or its letter when it has none
    std::string value;
  };
  // Every option given, in the order given.
  std::vector<Given> given;
  // The arguments that are no options.
  std::vector<std::string> operands;
  // With commands: where the command word stands in the arguments; it and all after
  // it are the command's, untouched.
  std::optional<std::size_t> command;
  // Empty, or what is wrong, in one wording wherever it comes from:
  // "unrecognized option '--force'", "option '--target' requires an argument".
  std::string error;

  bool Has(std::string_view name) const;
  // The value given last.
  std::string Get(std::string_view name, std::string fallback) const;
};

// Parses args against options (--help and -h always among them). Options count
// wherever they stand up to "--", as getopt permutes them; with commands, only up to
// the first operand, which must be one of the commands ("unknown command 'x'
// (report, export or import)"). The parse ends at the first error or Final option.
//
//   const auto parsed = dos::ParseOptions(args, kOptions);
//   if (!parsed.error.empty()) return Complain(parsed.error);
ParsedOptions ParseOptions(std::span<const std::string_view> args, std::span<const Option> options,
                           std::span<const std::string_view> commands = {});

// "datalift: <error>" and the pointer to --help, on err; gives the exit code 1.
int WriteUsageError(std::ostream& err, std::string_view program, std::string_view error);

// A program that takes no operands and no options but --help and --version: prints
// the usage or the version line on out, or the error on err. Returns the exit code
// when the program should stop here, nullopt when it should run.
std::optional<int> HandleStandardOptions(std::string_view program, std::string_view usage,
                                         std::string_view version_line,
                                         std::span<const std::string_view> args, std::ostream& out,
                                         std::ostream& err);

// Ends the program with an exit code: thrown by the disk-error end and caught by the
// program's main, which lets the exit steps run as the stack unwinds.
struct ProgramExit {
  int code;
  // A message that must stay visible after the screen is put back (the disk-error
  // end writes it to standard error as one line).
  std::string message;
  // What failed, for that line: "CLASS25: Is a directory"; empty when unknown.
  std::string cause;
  // That line: the message, then the cause in brackets.
  std::string Line() const { return cause.empty() ? message : message + " (" + cause + ")"; }
};

}  // namespace dos
