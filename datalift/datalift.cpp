#include "datalift/datalift.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <utility>
#include <vector>


namespace datalift {
namespace {

using classdb::ClassRecord;

template <std::size_t Offset, std::size_t Capacity>
classdb::ShortString<Capacity> StringAt(OldImage old) {
  return classdb::ShortString<Capacity>::Decode(old.subspan<Offset, Capacity + 1>());
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// The whole chain of the old file, converted; nullopt on any file error, including a
// chain that promises a record the file does not hold, with its cause ("CLASS2: No
// such file or directory").
std::optional<std::vector<ClassRecord>> ReadOldChain(dos::FileOps& ops, const std::string& path,
                                                     const std::string& name, std::string& cause) {
  dos::DiskState disk;
  dos::RecordFile file(ops, disk, classdb::kRecordSize);
  auto failed = [&] {
    classdb::DiskStatus taken = classdb::TakeDiskStatus(disk, name);
    cause = std::move(taken.cause);
    return taken.status != 0;
  };
  file.Assign(path);
  file.Reset();
  if (failed()) return std::nullopt;
  // A file without one whole record fails at the first read anyway.
  const long size = file.ByteSize();
  if (failed()) return std::nullopt;
  if (size < static_cast<long>(classdb::kRecordSize)) {
    cause = name + ": " + dos::FailureReason(0, dos::io::kReadPastEnd);
    return std::nullopt;
  }

  std::vector<ClassRecord> records;
  classdb::RecordImage image{};
  for (;;) {
    file.Read(image);
    if (failed()) return std::nullopt;
    records.push_back(ConvertRecord(image, static_cast<std::uint32_t>(records.size() + 1)));
    if (!HasSuccessor(image)) break;
  }
  file.Close();
  if (failed()) return std::nullopt;
  return records;
}

// The new CLASS25, written beside the old one under a name of its own and renamed
// into place by Commit. Until then the old file is untouched, and whatever happens
// the half-written file goes away with this object.
class PendingFile {
 public:
  explicit PendingFile(dos::FileOps& ops) : ops_(ops) {}
  ~PendingFile() {
    if (fd_ >= 0) ops_.Close(fd_);
    if (!path_.empty()) ops_.Unlink(path_);
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  bool Create(const std::string& target, unsigned mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path = classdb::SaveFileName(target, attempt);
      int fd = ops_.Open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd >= 0) {
        fd_ = fd;
        path_ = std::move(path);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  bool Write(const classdb::RecordImage& image) {
    errno = 0;  // a short write sets none
    return ops_.Write(fd_, image.data(), image.size()) == static_cast<long>(image.size());
  }

  bool Chmod(unsigned mode) { return ops_.Chmod(path_, mode) == 0; }

  // Flushes, closes and renames into place; afterwards the file is no longer ours
  // to remove.
  bool Commit(const std::string& target) {
    if (ops_.Sync(fd_) != 0) return false;
    const int fd = std::exchange(fd_, -1);
    if (ops_.Close(fd) != 0) return false;
    if (ops_.Rename(path_, target) != 0) return false;
    path_.clear();
    return true;
  }

 private:
  dos::FileOps& ops_;
  int fd_ = -1;
  std::string path_;
};

bool WriteDatabase(dos::FileOps& ops, const std::string& target, const std::string& name,
                   const std::vector<ClassRecord>& records, std::string& cause) {
  auto fail = [&](int error) {
    cause = name + ": " + dos::FailureReason(error, dos::io::kWriteIncomplete);
    return false;
  };
  // A replaced CLASS25 keeps its permission bits; a new one gets the usual ones. Only
  // a regular file is replaced: a FIFO, a device or a directory stays as it is.
  std::optional<unsigned> keep_mode;
  errno = 0;
  const long old_mode = ops.Mode(target);
  if (old_mode >= 0) {
    if (S_ISDIR(static_cast<mode_t>(old_mode))) return fail(EISDIR);
    if (!S_ISREG(static_cast<mode_t>(old_mode))) return fail(dos::kErrorNotRegularFile);
    keep_mode = static_cast<unsigned>(old_mode) & 07777U;
  } else if (errno != ENOENT) {
    return fail(errno);
  }

  PendingFile file(ops);
  if (!file.Create(target, keep_mode ? 0600U : 0666U)) return fail(errno);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!file.Write(records[i].Encode(i + 1 < records.size()))) return fail(errno);
  }
  if (keep_mode && !file.Chmod(*keep_mode)) return fail(errno);
  return file.Commit(target) || fail(errno);
}

// The conversion; false with the cause of the failure.
bool Convert(dos::FileOps& ops, const std::string& directory, std::string& cause) {
  const std::string source_name = classdb::ResolveDosName(directory, kOldFileName);
  const auto records = ReadOldChain(ops, JoinPath(directory, source_name), source_name, cause);
  if (!records) return false;
  const std::string target_name = classdb::ResolveDosName(directory, classdb::kDatabaseName);
  const std::string target = classdb::ResolveLinks(JoinPath(directory, target_name));
  return WriteDatabase(ops, target, target_name, *records, cause);
}

constexpr std::string_view kUsage =
    "Usage: datalift [OPTION]\n"
    "Convert the class file of the previous version of Pelvar, CLASS2, in the\n"
    "current directory into the Pelvar database file CLASS25.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "An existing CLASS25 is replaced only when the whole conversion has succeeded.\n"
    "Exit status is 0 after \"Done...\", 1 after a file error.\n";

}  // namespace

ClassRecord ConvertRecord(OldImage old, std::uint32_t index) {
  ClassRecord record;
  record.Reserved = StringAt<0, 7>(old);
  record.SectionName = StringAt<8, 4>(old);
  classdb::Real48::Bytes number{};
  for (std::size_t i = 0; i < number.size(); ++i) number[i] = old[13 + i];
  record.CourseNumber = classdb::Real48::FromBytes(number);
  record.TeacherName = StringAt<19, 25>(old);
  // Byte 45 of the old record is not used; the credits are a digit character.
  record.Credits = static_cast<std::uint8_t>(old[46] - 48);
  record.Grade = StringAt<47, 2>(old);
  record.CourseName = StringAt<50, 40>(old);
  record.Semester = StringAt<91, 11>(old);
  record.ListIndex = index;
  record.NextMarker = 0;
  return record;
}

bool HasSuccessor(OldImage old) {
  return (old[103] | old[104] | old[105] | old[106]) != 0;
}

int RunDatalift(dos::FileOps& ops, const std::string& directory, std::ostream& out, std::ostream& err) {
  const auto hold = classdb::HoldDatabase(directory, "datalift", err, ops);
  std::string cause;
  if (hold && Convert(ops, directory, cause)) {
    out << kDoneLine << '\n' << std::flush;
    return kExitDone;
  }
  out << kErrorLine << '\n' << std::flush;
  // A refused hold has said why already.
  if (hold) err << "datalift: " << kErrorLine << " (" << cause << ")\n" << std::flush;
  return kExitFailure;
}

std::string VersionLine() { return std::string("datalift (Pelvar) ") + PELVAR_VERSION; }

std::optional<int> HandleArguments(std::span<const std::string_view> args, std::ostream& out,
                                   std::ostream& err) {
  return dos::HandleStandardOptions("datalift", kUsage, VersionLine(), args, out, err);
}

}  // namespace datalift
