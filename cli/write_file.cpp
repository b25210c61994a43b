// The chart's file, replaced whole as CLASS25 is saved.
#include <string>

#include "cli/command.h"

namespace cli {

void WriteFileAtomically(dos::FileOps& ops, const std::string& path, std::string_view bytes) {
  // Through symbolic links, as CLASS25 is saved; a directory, device or FIFO is never
  // renamed over, and an existing file keeps its mode.
  dos::FileReplacement file(ops, classdb::ResolveLinks(path));
  if (!file.Begin() || !file.Write(bytes) || !file.Commit()) {
    throw Failure{"cannot write " + path + ": " + dos::FailureReason(file.Error(), dos::io::kWriteIncomplete)};
  }
}

}  // namespace cli
