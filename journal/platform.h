// What the journal asks of the system it runs on, one file per system in posix/ and
// windows/: the state folder made owner-only, a folder's names, a folder's real path.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace journal::platform {

// Makes every missing folder of path, private to the user, and checks that files can
// be made in it: 0, or the errno (or dos::DosError) of what failed.
int MakeFolders(const std::string& path);

// The names of the entries in folder, "." and ".." left out; none when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);

// The absolute path of an existing folder, its links resolved; nullopt when it cannot
// be told.
std::optional<std::string> RealFolder(const std::string& folder);

}  // namespace journal::platform
