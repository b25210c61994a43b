// Files of fixed-size records over the FileOps seam, with DOS-numbered I/O results.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "dos/dos.h"

namespace dos {

// ---------------------------------------------------------------- errno mapping

namespace {

// The DOS error code that err carries, if it carries one.
std::optional<int> DosCode(int err) {
  // The base itself carries no code: base + 21 gives 21, while the base or anything below it gives
  // nullopt.
  if (err <= kDosErrorBase) return std::nullopt;
  return err - kDosErrorBase;
}

// The device errors, 19 (write-protected) to 31 (general failure), are the critical-error
// codes 0-12 moved up by 19.
constexpr int kFirstDeviceError = 19;
constexpr int kLastDeviceError = 31;

std::string DosErrorText(int code) {
  static constexpr const char* kTexts[] = {
      "Write-protected disk", "Unknown unit",   "Drive not ready", "Unknown command",
      "Data error (CRC)",     "Bad request",    "Seek error",      "Unknown media type",
      "Sector not found",     "Out of paper",   "Write fault",     "Read fault",
      "General failure",      "Sharing violation", "Lock violation"};
  // The table starts at code 19 and runs two entries past the device errors, for 32 (sharing) and
  // 33 (lock). Code 21 reads entry 2, "Drive not ready"; 33 reads entry 14, the last one. A text
  // added or removed in the middle shifts those that follow.
  if (code >= kFirstDeviceError && code <= kLastDeviceError + 2) return kTexts[code - kFirstDeviceError];
  if (code == io::kPathNotFound) return "Path not found";
  if (code == io::kInvalidHandle) return "Invalid handle";
  return "Error " + std::to_string(code);
}

}  // namespace

std::optional<std::uint8_t> CriticalCodeFromErrno(int err, bool /*writing*/) {
  if (const auto code = DosCode(err)) {
    // Codes 32 and 33 have texts in DosErrorText but are no device errors, so they end here
    // instead of becoming 13 and 14. Code 21 becomes 2.
    if (*code < kFirstDeviceError || *code > kLastDeviceError) return std::nullopt;
    return static_cast<std::uint8_t>(*code - kFirstDeviceError);
  }
  switch (err) {
    case EROFS:
      return critical::kWriteProtected;
    case EIO:
      // The device failed without saying how; a read or write fault would claim
      // more than we know.
      return critical::kGeneralFailure;
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
    case ENXIO:
    case ENODEV:
      return critical::kDriveNotReady;
    default:
      return std::nullopt;
  }
}

std::uint8_t IoResultFromErrno(int err, IoOp op) {
  if (CriticalCodeFromErrno(err, op == IoOp::Write)) return io::kFailedByCriticalError;
  if (const auto code = DosCode(err)) {
    switch (*code) {
      case io::kFileNotFound:
      case io::kPathNotFound:
      case io::kTooManyOpenFiles:
      case io::kAccessDenied:
      case io::kInvalidHandle:
      case io::kSharingViolation:
      case io::kLockViolation:
        return static_cast<std::uint8_t>(*code);
      default:
        err = 0;  // any other: as an unknown errno
    }
  }
  switch (err) {
    case ENOENT:
      return io::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return io::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return io::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
      return io::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      // A full disk stops creating a file as much as writing one: both are writes
      // that did not complete.
      return io::kWriteIncomplete;
    default:
      // An errno with no DOS counterpart is told by what was being done: EINVAL gives
      // kAccessDenied from an open, kReadPastEnd from a read and kWriteIncomplete from a write.
      switch (op) {
        case IoOp::Open:
          return io::kAccessDenied;
        case IoOp::Read:
          return io::kReadPastEnd;
        case IoOp::Write:
          return io::kWriteIncomplete;
      }
      return io::kAccessDenied;
  }
}

std::uint8_t IoResultFromErrno(int err, bool writing) {
  return IoResultFromErrno(err, writing ? IoOp::Write : IoOp::Read);
}

// Goes from the most exact cause to the least: a DOS code, an errno, one of the two special
// values, and last the I/O result, which is all there is when error is 0, as after a read that met
// the end of the file.
std::string FailureReason(int error, std::uint8_t io_result) {
  if (const auto code = DosCode(error)) return DosErrorText(*code);
  if (error > 0) return std::strerror(error);
  if (error == kErrorNotRegularFile) return "Not a regular file";
  if (error == kErrorHoldMoved) return "Its folder has moved since the start";
  switch (io_result) {
    case io::kReadPastEnd:
      return "Read past the end of the file";
    case io::kWriteIncomplete:
      return "Write did not complete";
    case io::kFileNotOpen:
      return "File not open";
    default:
      return "I/O result " + std::to_string(io_result);
  }
}

// Keeps the raw err beside the mapped result, because the mapping loses detail: EACCES and EEXIST
// both become kAccessDenied, yet FailureReason can still name each from disk.error. A failure that
// is no critical error leaves the capture as it was.
void NoteFailure(DiskState& disk, int err, IoOp op) {
  disk.io_result = IoResultFromErrno(err, op);
  disk.error = err;
  if (const auto code = CriticalCodeFromErrno(err, op == IoOp::Write); code && disk.capture.installed) {
    disk.capture.flag = 1;
    disk.capture.code = *code;
  }
}

// ---------------------------------------------------------------- fault seam

void FaultyFileOps::FailOn(Call call, int nth, int err) {
  // nth counts from now, not from the start: after 3 reads, FailOn(Call::Read, 1, EIO) stores 4
  // and hits the next read. An nth of 0 or less never comes due, since Due counts up before it
  // compares.
  faults_.push_back(Fault{call, counts_[static_cast<int>(call)] + nth, err});
}

int FaultyFileOps::Calls(Call call) const { return counts_[static_cast<int>(call)]; }

// Must run exactly once per call of the seam, as it moves the count. Faults stay in the list after
// they hit, but the count has passed them, so none hits twice. If two are set for the same call,
// the one added first wins.
std::optional<int> FaultyFileOps::Due(Call call) {
  const int n = ++counts_[static_cast<int>(call)];
  for (const Fault& f : faults_) {
    if (f.call == call && f.at == n) return f.err;
  }
  return std::nullopt;
}

int FaultyFileOps::Open(const std::string& path, int flags, unsigned mode) {
  if (auto err = Due(Call::Open)) {
    errno = *err;
    return -1;
  }
  return inner_.Open(path, flags, mode);
}

long FaultyFileOps::Read(int fd, void* buf, std::size_t n) {
  if (auto err = Due(Call::Read)) {
    // An err of 0 stands for a short read, not a failure: half the bytes asked for, 64 of 128, so
    // that the caller must loop for the rest. Asking for 1 byte gives 0, which reads as the end of
    // the file.
    if (*err == 0) return inner_.Read(fd, buf, n / 2);
    errno = *err;
    return -1;
  }
  return inner_.Read(fd, buf, n);
}

long FaultyFileOps::Write(int fd, const void* buf, std::size_t n) {
  if (auto err = Due(Call::Write)) {
    if (*err == 0) return inner_.Write(fd, buf, n / 2);
    errno = *err;
    return -1;
  }
  return inner_.Write(fd, buf, n);
}

long FaultyFileOps::Seek(int fd, long offset, int whence) {
  if (auto err = Due(Call::Seek)) {
    errno = *err;
    return -1;
  }
  return inner_.Seek(fd, offset, whence);
}

long FaultyFileOps::Size(int fd) {
  if (auto err = Due(Call::Size)) {
    errno = *err;
    return -1;
  }
  return inner_.Size(fd);
}

long FaultyFileOps::ModeOf(int fd) {
  if (auto err = Due(Call::ModeOf)) {
    errno = *err;
    return -1;
  }
  return inner_.ModeOf(fd);
}

int FaultyFileOps::Sync(int fd) {
  if (auto err = Due(Call::Sync)) {
    errno = *err;
    return -1;
  }
  return inner_.Sync(fd);
}

int FaultyFileOps::Close(int fd) {
  if (auto err = Due(Call::Close)) {
    // A failed close still releases the descriptor, as it does on Linux.
    inner_.Close(fd);
    errno = *err;
    return -1;
  }
  return inner_.Close(fd);
}

int FaultyFileOps::Rename(const std::string& from, const std::string& to) {
  if (auto err = Due(Call::Rename)) {
    errno = *err;
    return -1;
  }
  return inner_.Rename(from, to);
}

int FaultyFileOps::Unlink(const std::string& path) {
  if (auto err = Due(Call::Unlink)) {
    errno = *err;
    return -1;
  }
  return inner_.Unlink(path);
}

int FaultyFileOps::Chmod(const std::string& path, unsigned mode) {
  if (auto err = Due(Call::Chmod)) {
    errno = *err;
    return -1;
  }
  return inner_.Chmod(path, mode);
}

long FaultyFileOps::Mode(const std::string& path) {
  if (auto err = Due(Call::Mode)) {
    errno = *err;
    return -1;
  }
  return inner_.Mode(path);
}

int FaultyFileOps::Flock(int fd, int operation) {
  if (auto err = Due(Call::Flock)) {
    errno = *err;
    return -1;
  }
  return inner_.Flock(fd, operation);
}

int FaultyFileOps::Status(const std::string& path, LinkFollow follow, FileStatus& status) {
  if (auto err = Due(Call::Status)) {
    errno = *err;
    return -1;
  }
  return inner_.Status(path, follow, status);
}

int FaultyFileOps::Truncate(int fd, long size) {
  if (auto err = Due(Call::Truncate)) {
    errno = *err;
    return -1;
  }
  return inner_.Truncate(fd, size);
}

// ---------------------------------------------------------------- record files

RecordFile::RecordFile(FileOps& ops, DiskState& disk, std::size_t record_size)
    : ops_(ops), disk_(disk), record_size_(record_size) {}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ops_.Close(fd_);
}

void RecordFile::Fail(int err, IoOp op) { NoteFailure(disk_, err, op); }

void RecordFile::Assign(std::string path) {
  if (fd_ >= 0) {
    ops_.Close(fd_);
    fd_ = -1;
  }
  DropReadAhead();
  path_ = std::move(path);
  disk_.io_result = io::kOk;
}

void RecordFile::OpenWith(int flags, unsigned mode) {
  // Opening an open file closes it first, as DOS programs expect.
  if (fd_ >= 0) {
    ops_.Close(fd_);
    // Reset at once, so that a refused or failed open below leaves the object closed, not tied to
    // the old file.
    fd_ = -1;
  }
  // Only a regular file holds records. Anything else is refused before it is opened
  // (a socket cannot be), and again after, should one have been put in its place;
  // O_NONBLOCK keeps a FIFO or a device from waiting, O_NOCTTY a terminal from
  // becoming ours.
  auto refuse = [&](long st_mode) {
    disk_.io_result = io::kAccessDenied;
    disk_.error = S_ISDIR(static_cast<mode_t>(st_mode)) ? EISDIR : kErrorNotRegularFile;
  };
  const long before = ops_.Mode(path_);
  // A negative mode is no refusal: the name may not exist yet, which Rewrite and CreateNew allow
  // for, and otherwise Open fails with its own errno.
  if (before >= 0 && !S_ISREG(static_cast<mode_t>(before))) {
    refuse(before);
    return;
  }
  DropReadAhead();
  const int fd = ops_.Open(path_, flags | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) {
    Fail(errno, IoOp::Open);
    return;
  }
  if (const long after = ops_.ModeOf(fd); after >= 0 && !S_ISREG(static_cast<mode_t>(after))) {
    ops_.Close(fd);
    refuse(after);
    return;
  }
  fd_ = fd;
  disk_.io_result = io::kOk;
}

void RecordFile::Reset() { OpenWith(O_RDWR, 0); }

// Never waits for a writer, should the name be a FIFO.
void RecordFile::ResetReadOnly() { OpenWith(O_RDONLY | O_NONBLOCK, 0); }

void RecordFile::Rewrite() { OpenWith(O_RDWR | O_CREAT | O_TRUNC, 0666); }

// O_EXCL makes an existing name fail with EEXIST, which IoResultFromErrno turns into
// kAccessDenied.
void RecordFile::CreateNew(unsigned mode) { OpenWith(O_RDWR | O_CREAT | O_EXCL, mode); }

// Call it after the open: OpenWith drops the buffer, as do Assign, Seek, Write and Close, and
// reads then go straight to the file until it is called again.
void RecordFile::ReadAhead(std::size_t records) {
  ahead_size_ = records * record_size_;
  // Left unfilled (new without ()): a small file touches one page of it.
  ahead_.reset(new std::uint8_t[ahead_size_]);
  ahead_pos_ = ahead_end_ = 0;
}

void RecordFile::DropReadAhead() {
  ahead_.reset();
  ahead_size_ = ahead_pos_ = ahead_end_ = 0;
}

// Buffered reads leave the descriptor further on than the program has read. With 1280 bytes
// buffered and 256 handed out, it seeks back 1024, so the next write lands right after the last
// record read. The count is taken first, because DropReadAhead zeroes both positions.
bool RecordFile::EndReadAhead() {
  const auto unread = static_cast<long>(ahead_end_ - ahead_pos_);
  DropReadAhead();
  return unread == 0 || ops_.Seek(fd_, -unread, SEEK_CUR) >= 0;
}

// Reads until at least need bytes are in buf, but asks for as many as room allows. filled goes in
// as the bytes already there and comes out updated even on failure. Sets disk_ only when it fails;
// the caller reports success.
bool RecordFile::Fill(std::uint8_t* buf, std::size_t need, std::size_t room, std::size_t& filled) {
  while (filled < need) {
    const long r = ops_.Read(fd_, buf + filled, room - filled);
    if (r < 0) {
      Fail(errno, IoOp::Read);
      return false;
    }
    if (r == 0) {
      disk_.io_result = io::kReadPastEnd;
      disk_.error = 0;
      return false;
    }
    filled += static_cast<std::size_t>(r);
  }
  return true;
}

void RecordFile::ReadBuffered(std::span<std::uint8_t> record) {
  // Fewer bytes than a record are left. With 100-byte records, a 400-byte buffer and 250 bytes
  // read, two records leave 50: they move to the front, and Fill needs 50 more but asks for 350.
  // Without the move a record could run off the end of the buffer.
  if (ahead_end_ - ahead_pos_ < record.size()) {
    std::copy(ahead_.get() + ahead_pos_, ahead_.get() + ahead_end_, ahead_.get());
    ahead_end_ -= ahead_pos_;
    ahead_pos_ = 0;
    // On failure record is not touched, and the partial bytes stay in the buffer because Fill has
    // advanced ahead_end_.
    if (!Fill(ahead_.get(), record.size(), ahead_size_, ahead_end_)) return;
  }
  std::copy_n(ahead_.get() + ahead_pos_, record.size(), record.begin());
  ahead_pos_ += record.size();
  disk_.io_result = io::kOk;
}

void RecordFile::Read(std::span<std::uint8_t> record) {
  if (fd_ < 0) {
    disk_.io_result = io::kFileNotOpen;
    return;
  }
  // Without read-ahead the buffer size is 0, so a record that is not empty takes the direct path
  // below, where a failure can leave it partly filled.
  if (record.size() <= ahead_size_) {
    ReadBuffered(record);
    return;
  }
  std::size_t done = 0;
  if (Fill(record.data(), record.size(), record.size(), done)) disk_.io_result = io::kOk;
}

void RecordFile::Write(std::span<const std::uint8_t> record) {
  if (fd_ < 0) {
    disk_.io_result = io::kFileNotOpen;
    return;
  }
  // Must come before the first write, since the file position may be past the record the program
  // last read.
  if (!EndReadAhead()) {
    Fail(errno, IoOp::Write);
    return;
  }
  std::size_t done = 0;
  while (done < record.size()) {
    const long r = ops_.Write(fd_, record.data() + done, record.size() - done);
    if (r < 0) {
      Fail(errno, IoOp::Write);
      return;
    }
    if (r == 0) {
      disk_.io_result = io::kWriteIncomplete;
      disk_.error = 0;
      return;
    }
    done += static_cast<std::size_t>(r);
  }
  disk_.io_result = io::kOk;
}

void RecordFile::Seek(long record) {
  if (fd_ < 0) {
    disk_.io_result = io::kFileNotOpen;
    return;
  }
  DropReadAhead();  // the seek below sets the position
  // Records count from 0: record 3 of 128 bytes starts at byte 384. A place past the end is
  // accepted, and a read there gives kReadPastEnd.
  if (ops_.Seek(fd_, record * static_cast<long>(record_size_), SEEK_SET) < 0) {
    Fail(errno, IoOp::Read);
    return;
  }
  disk_.io_result = io::kOk;
}

long RecordFile::ByteSize() {
  if (fd_ < 0) {
    disk_.io_result = io::kFileNotOpen;
    return -1;
  }
  const long size = ops_.Size(fd_);
  if (size < 0) {
    Fail(errno, IoOp::Read);
    return -1;
  }
  disk_.io_result = io::kOk;
  return size;
}

long RecordFile::Size() {
  const long bytes = ByteSize();
  // A partial record at the end does not count: 1000 bytes in records of 128 give 7. The -1 is
  // passed on by hand, as -1 / 128 is 0 and would look like an empty file.
  return bytes < 0 ? -1 : bytes / static_cast<long>(record_size_);
}

void RecordFile::Sync() {
  if (fd_ < 0) {
    disk_.io_result = io::kFileNotOpen;
    return;
  }
  if (ops_.Sync(fd_) != 0) {
    Fail(errno, IoOp::Write);
    return;
  }
  disk_.io_result = io::kOk;
}

void RecordFile::Close() {
  if (fd_ < 0) {
    disk_.io_result = io::kFileNotOpen;
    return;
  }
  const int fd = fd_;
  fd_ = -1;  // gone even when close reports an error
  DropReadAhead();
  if (ops_.Close(fd) != 0) {
    // Close reports late write errors (a full disk on a network file system).
    Fail(errno, IoOp::Write);
    return;
  }
  disk_.io_result = io::kOk;
}

}  // namespace dos
