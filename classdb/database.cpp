// The CLASS25 file: binding, loading and the replace-on-save.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "classdb/classdb.h"
#include "classdb/paths.h"

namespace classdb {

namespace {

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The status of the step just made, with its cause under the database's name,
// whichever file of the save failed.
DiskStatus TakeStep(Database& db) { return TakeDiskStatus(db.disk, BaseName(db.file.Path())); }

void Report(Database& db, DiskStatus step) { ReportDiskError(db.messages, step.status, std::move(step.cause)); }

// Takes the status of the step just made and ends the program on a failure.
void Check(Database& db) { Report(db, TakeStep(db)); }

}  // namespace

std::string ResolveDosName(const std::string& directory, std::string_view name) {
  struct stat st {};
  if (::lstat(JoinPath(directory, name).c_str(), &st) == 0) return std::string(name);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.empty() ? "." : directory.c_str()), ::closedir);
  if (!dir) return std::string(name);
  std::string match;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (SameIgnoringAsciiCase(entry->d_name, name)) {
      match = entry->d_name;
      ++matches;
    }
  }
  // Two variants (class25 and Class25) leave no way to tell which one is meant.
  return matches == 1 ? match : std::string(name);
}

std::string ResolveLinks(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return path;
    const std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
    return real ? std::string(real.get()) : path;
  }
  if (errno != ENOENT) return path;
  // A link to a file yet to be made: creating through it (the load's create does)
  // makes the file where the link ends, so that is where saves go and the hold is.
  std::string at = path;
  for (int hops = 0; hops < 40 && ::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hops) {
    std::string link(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return path;
    link.resize(static_cast<std::size_t>(n));
    at = link.front() == '/' ? link : JoinPath(DirectoryOf(at), link);
  }
  const std::string dir = DirectoryOf(at);
  if (::lstat(at.c_str(), &st) == 0 || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return path;
  return at;
}

std::string SaveFileName(const std::string& target, int attempt) {
  std::string name = "." + BaseName(target) + "." + std::to_string(::getpid());
  if (attempt != 0) name += "." + std::to_string(attempt);
  return JoinPath(DirectoryOf(target), name + ".new");
}

Database::Database(DiskMessages& messages_ref, dos::FileOps& ops_ref, dos::DiskState& disk_ref, std::string dir)
    : messages(messages_ref), ops(ops_ref), disk(disk_ref), directory(std::move(dir)), file(ops_ref, disk_ref, kRecordSize) {}

Store::Store(DiskMessages& messages, dos::FileOps& ops, std::string directory)
    : db(messages, ops, disk, std::move(directory)) {}

void Store::Open(dos::ExitSteps& exit_steps) {
  InstallCriticalErrorHandler(disk, exit_steps);
  BindDatabase(db);
}

void BindDatabase(Database& db) {
  db.file.Assign(JoinPath(db.directory, ResolveDosName(db.directory, kDatabaseName)));
  TakeDiskStatus(db.disk);  // binding touches no disk
}

void LoadDatabase(Database& db, ClassList& list, LoadMode mode) {
  list.MakePlaceholderHead();
  if (mode.read_only) {
    db.file.ResetReadOnly();
  } else {
    db.file.Reset();
  }
  DiskStatus opened = TakeStep(db);
  bool create = false;
  if ((opened.status & 0xFF) == dos::io::kFileNotFound) {
    create = true;
  } else {
    // An existing file that cannot be opened (no permission, a directory, a FIFO or
    // other non-regular file, a device error) is reported, never replaced by an empty
    // one.
    Report(db, std::move(opened));
    const long size = db.file.ByteSize();
    Check(db);
    create = size < static_cast<long>(kRecordSize);
  }

  if (create && !mode.create_when_missing) {
    if (db.file.IsOpen()) db.file.Close();
    TakeDiskStatus(db.disk);  // nothing was written through it
    return;
  }
  if (create) {
    db.messages.Creating();
    db.file.Rewrite();
    Check(db);
    list.MakePlaceholderHead();
    db.messages.Created();
    return;  // the new empty file stays open until the save
  }

  // The file is read from start to end: some 32 KiB a system call.
  db.file.ReadAhead(300);
  RecordImage image{};
  db.file.Read(image);
  Check(db);
  list.Head() = ClassRecord::Decode(image);
  while (list.All().back().NextMarker != 0) {
    // A chain longer than the file ends in a read past its end (100).
    db.file.Read(image);
    Check(db);
    list.All().push_back(ClassRecord::Decode(image));
  }
  db.file.Close();
  Check(db);
  list.RenumberClasses();
}

void SaveDatabase(Database& db, ClassList& list) {
  // The file from the load (open only after it was created empty) goes first, so that
  // nothing keeps pointing at the file the rename replaces. Nothing was written
  // through it, so how its close went does not matter.
  if (db.file.IsOpen()) {
    db.file.Close();
    TakeDiskStatus(db.disk);
  }
  if (db.file.Path().empty()) BindDatabase(db);
  const std::string target = ResolveLinks(db.file.Path());
  const std::string dir = DirectoryOf(target);

  // The replaced file's permission bits carry over; a new file gets what creating
  // it would have given (0666 less the umask).
  const long old_mode = db.ops.Mode(target);
  if (old_mode < 0 && errno != ENOENT) {
    dos::NoteFailure(db.disk, errno, dos::IoOp::Open);
    Check(db);
  }

  // A name of our own beside the target; a leftover with our pid is skipped rather
  // than removed.
  std::string temp = SaveFileName(target, 0);
  for (int n = 1; n < 100 && db.ops.Mode(temp) >= 0; ++n) temp = SaveFileName(target, n);

  dos::RecordFile out(db.ops, db.disk, kRecordSize);
  out.Assign(temp);
  out.CreateNew(old_mode >= 0 ? 0600 : 0666);
  Check(db);  // nothing of ours to remove when the create failed

  // Every later failure removes the new file before the message; CLASS25 is as it was.
  auto step = [&] {
    DiskStatus taken = TakeStep(db);
    if (taken.status == 0) return;
    if (out.IsOpen()) out.Close();
    db.ops.Unlink(temp);
    db.disk.io_result = 0;
    Report(db, std::move(taken));
  };

  out.Seek(0);
  step();
  list.RenumberClasses();
  for (auto it = list.begin(); it != list.end(); ++it) {
    const bool has_next = std::next(it) != list.end();
    const RecordImage image = it->Encode(has_next);
    out.Write(image);
    step();
    it->NextMarker = has_next ? (it->NextMarker != 0 ? it->NextMarker : 1u) : 0u;
  }
  out.Sync();
  step();
  out.Close();
  step();
  if (old_mode >= 0 && db.ops.Chmod(temp, static_cast<unsigned>(old_mode) & 07777) != 0) {
    // The classes matter more than the bits: the new file stays as private as it
    // was created (0600) rather than losing the save.
    db.disk.io_result = 0;
  }
  if (db.ops.Rename(temp, target) != 0) {
    dos::NoteFailure(db.disk, errno, dos::IoOp::Open);
    step();
  }
  // Make the rename itself durable; the new file is in place whether or not this
  // succeeds, so it is not a failure of the save.
  const int dir_fd = db.ops.Open(dir, O_RDONLY | O_DIRECTORY, 0);
  if (dir_fd >= 0) {
    db.ops.Sync(dir_fd);
    db.ops.Close(dir_fd);
  }
}

}  // namespace classdb
