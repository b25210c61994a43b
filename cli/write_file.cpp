// The chart's file, replaced whole.
#include <cerrno>

#include "cli/command.h"
#include "dos/dos.h"

namespace cli {

namespace {

// Why the chart could not be written, in the words the commands use.
std::string Reason(const dos::FileReplacement& file) {
  if (file.FailedStep() == dos::ReplaceStep::Target) {
    // A missing target is no failure: one that is missing behind a link is.
    if (file.Error() == ENOENT) return "a symbolic link to no file";
    if (file.Error() == dos::kErrorNotRegularFile) return "not a regular file";
  }
  return dos::FailureReason(file.Error(), dos::io::kWriteIncomplete);
}

}  // namespace

// Writes a new file beside path and renames it into place, so that path is either
// as it was or complete: the one file replacement, through symbolic links as CLASS25
// is saved; a directory, device or FIFO is never renamed over.
void WriteFileAtomically(dos::FileOps& ops, const std::string& path, std::string_view bytes) {
  dos::FileReplacement file(ops, classdb::ResolveLinks(path));
  if (file.Begin() && file.Write(bytes) && file.Commit()) return;
  throw Failure{"cannot write " + path + ": " + Reason(file)};
}

}  // namespace cli
