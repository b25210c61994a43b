// DATALIFT: turns the class file of the previous version, CLASS2, into the
// database file CLASS25 that pelvar reads.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "classdb/classdb.h"
#include "dos/dos.h"

namespace datalift {

inline constexpr std::string_view kOldFileName = classdb::kOldDatabaseName;
inline constexpr std::string_view kDoneLine = "Done...";
inline constexpr std::string_view kErrorLine = "A File Error occured!!!...Program aborted.....";

// Exit codes: 0 after "Done...", 1 after the error line or a bad command line.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailure = 1;

using OldImage = std::span<const std::uint8_t, classdb::kRecordSize>;

// One record of the previous layout as a current record numbered index. The chain
// marker is left for the writer.
classdb::ClassRecord ConvertRecord(OldImage old, std::uint32_t index);
// The old record's chain marker (bytes 103-106) says another record follows.
bool HasSuccessor(OldImage old);

// Converts CLASS2 (or its one case variant) in directory into CLASS25 (likewise),
// writing one result line to out. CLASS25 is replaced only once the whole
// conversion has succeeded; on any failure it is left as it was and nothing else is
// left behind. A failure also goes to err, with the file and the system's reason:
// "datalift: A File Error occured!!!...Program aborted..... (CLASS2: No such file or
// directory)". While a pelvar holds the database nothing is read or written, and err
// says so instead. Returns the exit code.
int RunDatalift(dos::FileOps& ops, const std::string& directory, std::ostream& out, std::ostream& err);

// "datalift (Pelvar) 2.51".
std::string VersionLine();
// The GNU-style command line: --help and --version print to out and give 0, any
// other argument gives an error on err and 1; nullopt when the conversion should run.
std::optional<int> HandleArguments(std::span<const std::string_view> args, std::ostream& out,
                                   std::ostream& err);

}  // namespace datalift
