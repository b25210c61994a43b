// The journal's file: where it lives, writing each change durably, setting it aside.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <utility>

#include "journal/format.h"
#include "journal/journal.h"
#include "journal/platform.h"
#include "text/text.h"

namespace journal {

namespace {

constexpr std::string_view kSuffix = ".journal";

std::string Two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v % 100);
  return buf;
}

// "2024-05-01-100233", as a kept journal's name carries it.
std::string StampText(const Stamp& s) {
  return std::to_string(s.year) + "-" + Two(s.month) + "-" + Two(s.day) + "-" + Two(s.hour) + Two(s.minute) +
         Two(s.second);
}

// Where the lists part: a run of records in the old replaced by a run in the new.
struct Splice {
  std::size_t pos = 0, removed = 0, inserted = 0;
  bool Empty() const { return removed == 0 && inserted == 0; }
};

// The shortest run that turns `from` into `to` (the images that image(*it) gives
// along [first, last), computed as read): what both start with and end with stays.
template <typename It, typename ImageOf>
Splice Diff(const std::vector<Image>& from, It first, It last, std::size_t to_size, ImageOf image) {
  Splice s;
  for (It it = first; s.pos < from.size() && s.pos < to_size && image(*it) == from[s.pos]; ++it) ++s.pos;
  std::size_t same_end = 0;
  It back = last;
  while (same_end < from.size() - s.pos && same_end < to_size - s.pos) {
    --back;
    if (image(*back) != from[from.size() - 1 - same_end]) break;
    ++same_end;
  }
  s.removed = from.size() - s.pos - same_end;
  s.inserted = to_size - s.pos - same_end;
  return s;
}

void Apply(std::vector<Image>& list, const Splice& s, std::span<const Image> inserted) {
  const auto at = list.begin() + static_cast<std::ptrdiff_t>(s.pos);
  list.erase(at, at + static_cast<std::ptrdiff_t>(s.removed));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(s.pos), inserted.begin(), inserted.end());
}

std::string Reason(int err) { return dos::FailureReason(err, dos::io::kOk); }

}  // namespace

// ---------------------------------------------------------------- where it lives

std::string DatabasePath(const std::string& directory) {
  const std::string target = classdb::DatabaseTarget(directory);
  const std::string folder = dos::DirectoryOf(target);
  return dos::JoinPath(platform::RealFolder(folder).value_or(folder), dos::BaseName(target));
}

std::string JournalFileName(const std::string& database_path) {
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (char c : database_path) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  std::string folder = dos::BaseName(dos::DirectoryOf(database_path));
  // No dot: a kept journal's date is the only one before the suffix.
  for (char& c : folder) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  if (folder.size() > 40) folder.resize(40);
  if (folder.empty() || folder == "_") folder = "root";
  // (Not printf: start-up would bring in its whole formatter for these 16 digits.)
  folder += '-';
  text::AppendHex(folder, hash, 16, text::HexCase::Lower);
  return folder + std::string(kSuffix);
}

std::optional<std::vector<Image>> ReadDatabaseImages(dos::FileOps& ops, const std::string& directory) {
  classdb::NoDiskMessages quiet;
  dos::DiskState disk;
  classdb::Database db(quiet, ops, disk, directory);
  classdb::BindDatabase(db);
  classdb::ClassList list;
  try {
    classdb::LoadDatabase(db, list, classdb::LoadMode{.read_only = true, .create_when_missing = false});
  } catch (const dos::ProgramExit&) {
    return std::nullopt;
  }
  return Images(list);
}

Stamp StampNow(dos::Clock& clock) {
  const dos::Date d = clock.Today();
  const dos::TimeOfDay t = clock.Now();
  return Stamp{d.year, d.month, d.day, t.hour, t.minute, t.second};
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::string& reason,
                                                       std::size_t limit) {
  dos::FileOps& ops = dos::SystemFileOps();
  const int fd = ops.Open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
  if (fd < 0) {
    reason = Reason(errno);
    return std::nullopt;
  }
  const long mode = ops.ModeOf(fd);
  if (mode < 0 || !S_ISREG(static_cast<unsigned>(mode))) {
    ops.Close(fd);
    reason = "not a regular file";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> buf(65536);
  for (;;) {
    const long n = ops.Read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = Reason(errno);
      ops.Close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf.begin(), buf.begin() + n);
    if (bytes.size() > limit) {
      ops.Close(fd);
      reason = "too large for a journal";
      return std::nullopt;
    }
  }
  ops.Close(fd);
  return bytes;
}

std::vector<std::string> KeptJournals(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> found;  // (date, path)
  for (const std::string& name : platform::FolderNames(folder)) {
    if (name.starts_with(".") || !name.ends_with(kSuffix)) continue;
    const std::string stem = name.substr(0, name.size() - kSuffix.size());
    const auto dot = stem.find('.');
    if (dot == std::string::npos || stem.find('.', dot + 1) != std::string::npos) continue;
    found.emplace_back(stem.substr(dot + 1), dos::JoinPath(folder, name));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& f : found) paths.push_back(std::move(f.second));
  return paths;
}

// ---------------------------------------------------------------- the writer

Journal::Journal(dos::FileOps& ops, dos::Clock& clock, std::string folder, std::string database)
    : ops_(ops),
      clock_(clock),
      folder_(std::move(folder)),
      database_(std::move(database)),
      path_(dos::JoinPath(folder_, JournalFileName(database_))) {}

Journal::~Journal() { CloseFile(); }

void Journal::CloseFile() {
  if (fd_ >= 0) ops_.Close(fd_);
  fd_ = -1;
}

void Journal::Fail(std::string_view what, int err) {
  error_ = std::string(what) + ": " + Reason(err);
  broken_ = true;
  CloseFile();
}

bool Journal::Prepare() {
  const int err = platform::MakeFolders(folder_);
  usable_ = err == 0;
  if (!usable_) {
    error_ = folder_ + ": " + Reason(err);
    return false;
  }
  // A whole journal being written when its program was killed. One program at a time
  // holds a database, so no other writer of this journal is at work.
  const std::string prefix = "." + JournalFileName(database_) + ".";
  for (const std::string& name : platform::FolderNames(folder_)) {
    if (name.starts_with(prefix) && name.ends_with(".new")) ops_.Unlink(dos::JoinPath(folder_, name));
  }
  return true;
}

bool Journal::Look(ReadResult& result) {
  if (!usable_) return false;
  // No journal, the usual start: nothing to read, and no reason to put in words.
  if (ops_.Mode(path_) < 0 && errno == ENOENT) return false;
  std::string reason;
  const auto bytes = ReadFileBytes(path_, reason);
  if (!bytes) {
    if (ops_.Mode(path_) < 0 && errno == ENOENT) return false;
    result.contents.reset();
    result.refusal = "cannot be read (" + reason + ")";
    return true;
  }
  result = ReadJournal(*bytes);
  if (result.contents && result.contents->database != database_) {
    result.refusal = "the journal of another CLASS25 (" + result.contents->database + ")";
    result.contents.reset();
    result.foreign = true;
  }
  return true;
}

std::optional<std::string> Journal::SetAside(std::optional<Stamp> stamp) {
  CloseFile();
  const std::string stem = path_.substr(0, path_.size() - kSuffix.size());
  const std::string date = StampText(stamp ? *stamp : StampNow(clock_));
  std::string kept = stem + "." + date + std::string(kSuffix);
  for (int n = 2; ops_.Mode(kept) >= 0 && n < 1000; ++n) kept = stem + "." + date + "-" + std::to_string(n) + std::string(kSuffix);
  if (ops_.Rename(path_, kept) != 0) {
    Fail("cannot set " + path_ + " aside", errno);
    return std::nullopt;
  }
  written_ = false;
  return kept;
}

void Journal::Begin(BaseLoader base) {
  load_base_ = std::move(base);
  mirror_.clear();
  began_ = Stamp{};
  sequence_ = 0;
  written_ = false;
}

bool Journal::Resume(const Contents& restored, const classdb::ClassList& now) {
  began_ = restored.began;
  written_ = true;  // the journal restored from is this session's now
  if (!usable_) return false;
  return Rewrite(Images(now), LoadBase());
}

std::vector<Image> Journal::LoadBase() const {
  std::optional<std::vector<Image>> base = load_base_ ? load_base_() : std::nullopt;
  // CLASS25 cannot be read now: the journal starts from the empty database, and its
  // first change puts the whole list in place.
  if (!base || base->empty()) return Images(classdb::ClassList{});
  return std::move(*base);
}

bool Journal::Rewrite(const std::vector<Image>& list, const std::vector<Image>& base) {
  CloseFile();
  const Stamp now = StampNow(clock_);
  if (began_ == Stamp{}) began_ = now;
  Bytes bytes = EncodeHeader(database_, began_, base);
  const Splice s = Diff(base, list.begin(), list.end(), list.size(), [](const Image& i) -> const Image& { return i; });
  const std::span<const Image> inserted = std::span<const Image>(list).subspan(s.pos, s.inserted);
  std::uint32_t sequence = 0;
  if (!s.Empty()) {
    const Bytes entry = EncodeEntry(++sequence, now, s.pos, s.removed, inserted);
    bytes.insert(bytes.end(), entry.begin(), entry.end());
  }
  // Written whole beside the live name and renamed over it: there is always one whole
  // journal, the old or the new.
  const std::string temp = dos::JoinPath(folder_, "." + JournalFileName(database_) + "." + std::to_string(dos::ProcessId()) + ".new");
  ops_.Unlink(temp);
  const int fd = ops_.Open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) {
    Fail("cannot write " + path_, errno);
    return false;
  }
  const long n = ops_.Write(fd, bytes.data(), bytes.size());
  const int write_error = n < 0 ? errno : ENOSPC;
  if (n != static_cast<long>(bytes.size()) || ops_.Sync(fd) != 0) {
    const int err = n == static_cast<long>(bytes.size()) ? errno : write_error;
    ops_.Close(fd);
    ops_.Unlink(temp);
    Fail("cannot write " + path_, err);
    return false;
  }
  ops_.Close(fd);
  if (ops_.Rename(temp, path_) != 0) {
    const int err = errno;
    ops_.Unlink(temp);
    Fail("cannot write " + path_, err);
    return false;
  }
  const int dir_fd = ops_.Open(folder_, O_RDONLY | O_DIRECTORY, 0);
  if (dir_fd >= 0) {
    ops_.Sync(dir_fd);
    ops_.Close(dir_fd);
  }
  written_ = true;
  broken_ = false;
  sequence_ = sequence;
  mirror_ = list;
  fd_ = ops_.Open(path_, O_WRONLY | O_APPEND | O_NOFOLLOW, 0);
  if (fd_ < 0) Fail("cannot open " + path_, errno);  // the next change writes it whole again
  return true;
}

bool Journal::Append(std::size_t pos, std::size_t removed, std::span<const Image> inserted) {
  const Bytes entry = EncodeEntry(sequence_ + 1, StampNow(clock_), pos, removed, inserted);
  // One write: a crash can only cut it short, which the reader ignores.
  const long n = ops_.Write(fd_, entry.data(), entry.size());
  if (n != static_cast<long>(entry.size())) {
    Fail("cannot write " + path_, n < 0 ? errno : ENOSPC);
    return false;
  }
  if (ops_.Sync(fd_) != 0) {
    Fail("cannot write " + path_, errno);
    return false;
  }
  ++sequence_;
  Apply(mirror_, Splice{pos, removed, inserted.size()}, inserted);
  return true;
}

bool Journal::Record(const classdb::ClassList& list) {
  if (!usable_) return false;
  if (!written_) {
    // The first change: from CLASS25 as it is now, unless the list is still the same.
    std::vector<Image> images = Images(list);
    const std::vector<Image> base = LoadBase();
    if (images == base) return true;
    return Rewrite(images, base);
  }
  if (broken_ || fd_ < 0) return Rewrite(Images(list), LoadBase());
  const Splice s = Diff(mirror_, list.begin(), list.end(), list.Size(), JournalImage);
  if (s.Empty()) return true;
  std::vector<Image> inserted;
  inserted.reserve(s.inserted);
  auto it = std::next(list.begin(), static_cast<std::ptrdiff_t>(s.pos));
  for (std::size_t i = 0; i < s.inserted; ++i, ++it) inserted.push_back(JournalImage(*it));
  return Append(s.pos, s.removed, inserted);
}

bool Journal::Keep(const classdb::ClassList& list) {
  if (!usable_) return false;
  if (!written_ || broken_ || fd_ < 0) return Rewrite(Images(list), LoadBase());
  return Record(list);
}

void Journal::Discard() {
  CloseFile();
  ops_.Unlink(path_);
  written_ = false;
}

void Journal::Remove() {
  CloseFile();
  if (written_) ops_.Unlink(path_);
  written_ = false;
  broken_ = false;
}

}  // namespace journal
