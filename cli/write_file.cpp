// A file of the commands' own (the chart), replaced whole.
#include <cerrno>
#include <cstring>

#include "cli/command.h"

namespace cli {

void WriteFileWhole(dos::FileOps& ops, const std::string& path, std::string_view bytes) {
  dos::FileReplacement file(ops, classdb::ResolveLinks(path));
  if (file.Begin() && file.Write(bytes) && file.Commit()) return;
  const int error = file.Error();
  throw Failure{"cannot write " + path + ": " +
                (error == dos::kErrorNotRegularFile ? std::string("not a regular file")
                 : error == 0                       ? std::string(std::strerror(ENOSPC))
                                                    : std::string(std::strerror(error)))};
}

}  // namespace cli
