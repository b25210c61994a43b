// The database's name on Windows, whose file names are found whatever their case.
#include <string>

#include "classdb/classdb.h"

namespace classdb {

std::string ResolveDosName(const std::string& /*directory*/, std::string_view name) { return std::string(name); }

// Links are left as they are: a save replaces the link itself, as Windows' own
// programs do.
std::string ResolveLinks(const std::string& path) { return path; }

}  // namespace classdb
