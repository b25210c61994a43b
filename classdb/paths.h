// The path pieces of the platform layer, as the database file and its hold name them
// (internal to classdb).
#pragma once

#include "dos/paths.h"

namespace classdb {

using dos::BaseName;
using dos::DirectoryOf;
using dos::JoinPath;

}  // namespace classdb
