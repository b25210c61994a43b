// The CLASS25 file: binding, loading and the replace-on-save.
#include <memory>
#include <string>
#include <utility>

#include "classdb/classdb.h"

namespace classdb {

namespace {

using dos::BaseName;
using dos::DirectoryOf;
using dos::JoinPath;

// The status of the step just made, with its cause under the database's name,
// whichever file of the save failed.
DiskStatus TakeStep(Database& db) { return TakeDiskStatus(db.disk, BaseName(db.file.Path())); }

void Report(Database& db, DiskStatus step) { ReportDiskError(db.messages, step.status, std::move(step.cause)); }

// Takes the status of the step just made and ends the program on a failure.
void Check(Database& db) { Report(db, TakeStep(db)); }

}  // namespace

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
  // What was held, not what CLASS25's links lead to by now: another folder's file may
  // have another writer. A held folder that has moved away is not written at all.
  const bool held = db.hold != nullptr && !db.hold->Target().empty();
  if (held && !db.hold->HoldsFolderOfTarget()) {
    dos::NoteFailure(db.disk, dos::kErrorHoldMoved, dos::IoOp::Open);
    Check(db);
  }
  const std::string target = held ? db.hold->Target() : ResolveLinks(db.file.Path());
  // The classes matter more than the bits: when the permission bits cannot be carried
  // over, the new file stays as private as it was made rather than losing the save.
  dos::FileReplacement out(db.ops, target,
                           {.mode = dos::ModeCarry::BestEffort, .in_place = dos::InPlaceRewrite::WhenNeeded});
  // A failure removes the new file before its message; a replaced CLASS25 is as it was.
  auto check = [&](bool done) {
    if (done) return;
    dos::NoteFailure(db.disk, out.Error(), dos::IoOpOf(out.FailedStep()));
    Check(db);
  };
  check(out.Begin());
  if (out.RewritesInPlace() && db.on_rewrite_in_place) db.on_rewrite_in_place();
  list.RenumberClasses();
  for (auto it = list.begin(); it != list.end(); ++it) {
    const bool has_next = std::next(it) != list.end();
    check(out.Write(it->Encode(has_next)));
    it->NextMarker = has_next ? (it->NextMarker != 0 ? it->NextMarker : 1u) : 0u;
  }
  check(out.Commit());
}

}  // namespace classdb
