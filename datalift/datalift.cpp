// The conversion of CLASS2 into CLASS25 and datalift's command line.
#include "datalift/datalift.h"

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

// Replaces CLASS25 only once every record is written; a FIFO, a device or a directory
// by its name stays as it is.
bool WriteDatabase(dos::FileOps& ops, const std::string& target, const std::string& name,
                   const std::vector<ClassRecord>& records, std::string& cause) {
  dos::FileReplacement file(ops, target);
  bool written = file.Begin();
  for (std::size_t i = 0; written && i < records.size(); ++i) {
    written = file.Write(records[i].Encode(i + 1 < records.size()));
  }
  if (written && file.Commit()) return true;
  cause = name + ": " + dos::FailureReason(file.Error(), dos::io::kWriteIncomplete);
  return false;
}

// The conversion; false with the cause of the failure.
bool Convert(dos::FileOps& ops, const std::string& directory, std::string& cause) {
  const std::string source_name = classdb::ResolveDosName(directory, kOldFileName);
  const auto records = ReadOldChain(ops, dos::JoinPath(directory, source_name), source_name, cause);
  if (!records) return false;
  const std::string target_name = classdb::ResolveDosName(directory, classdb::kDatabaseName);
  const std::string target = classdb::ResolveLinks(dos::JoinPath(directory, target_name));
  return WriteDatabase(ops, target, target_name, *records, cause);
}

constexpr std::string_view kUsage =
    "Usage: datalift [OPTION]\n"
    "Convert the class file of the previous version of Pelvar, CLASS2, in the\n"
    "current directory into the Pelvar database file CLASS25.\n"
    "\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "An existing CLASS25 is replaced only when the whole conversion has succeeded.\n"
    "Exit status is 0 after \"Done...\", 1 after a file error.\n";

}  // namespace

ClassRecord ConvertRecord(OldImage old, std::uint32_t index) {
  ClassRecord record;
  record.Reserved = StringAt<0, 7>(old);
  record.SectionName = StringAt<8, 4>(old);
  numbers::Real48::Bytes number{};
  for (std::size_t i = 0; i < number.size(); ++i) number[i] = old[13 + i];
  record.CourseNumber = numbers::Real48::FromBytes(number);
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
