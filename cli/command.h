// What every command shares (internal to cli): its arguments, its error, the session
// on the database, and the table the dispatch runs them from.
#pragma once

#include <array>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classdb/classdb.h"
#include "cli/cli.h"

namespace cli {

// The error line of a command; the caller returns 1.
struct Failure {
  std::string message;
};

// ---------------------------------------------------------------- arguments

// A command's options and operands, parsed as pelvar's own are.
using Arguments = dos::ParsedOptions;
void NoOperands(const Arguments& args);

// ---------------------------------------------------------------- the session

// The database as a command holds it: the program's store with no screen to show its
// messages on (a disk error's end is told by the dos::ProgramExit), the exit steps last.
struct Session {
  Session(const std::string& directory, dos::FileOps& ops) : store(messages, ops, directory) {
    store.Open(exit_steps);
  }
  classdb::NoDiskMessages messages;
  classdb::Store store;
  dos::ExitSteps exit_steps;
};

// A command that only reads: the file is opened for reading only, and a missing
// CLASS25 is an empty database; nothing is created.
inline constexpr classdb::LoadMode kReadOnly{.read_only = true, .create_when_missing = false};

// The fields of a class in the order of the CSV header (export's and import's).
inline constexpr std::array<std::string_view, 7> kFields{"semester", "section",  "course_number", "teacher",
                                                         "credits",  "grade",    "course_name"};

// A class's fields as export writes them, in the order of kFields.
std::array<std::string, 7> ExportedFields(const classdb::ClassRecord& r);

// One class as import takes it: the fields in header order, numbers as written.
struct ImportedRow {
  std::size_t line = 0;
  std::vector<std::string> fields = std::vector<std::string>(7);
};
struct RowProblem {
  std::size_t line;
  std::string what;
};
// The class of a row, or what is wrong with it (added to problems).
std::optional<classdb::ClassRecord> CheckRow(const ImportedRow& row, std::string& problems);
// The first problems, each on a line of its own ("FILE:12: ..." with label ":"), and
// how many more there are.
void WriteProblems(std::ostream& err, const std::vector<RowProblem>& problems, const std::string& path,
                   std::string_view label, std::string_view units);

// Writes a new file beside path and renames it into place, so that path is either
// as it was or complete.
void WriteFileAtomically(dos::FileOps& ops, const std::string& path, std::string_view bytes);

// ---------------------------------------------------------------- the commands

// What a command is run with.
struct Context {
  const std::string& directory;
  dos::FileOps& file_ops;
  std::ostream& out;
  std::ostream& err;
  const CommandOptions& options;
};

struct Command {
  std::string_view name;
  const char* usage;
  std::span<const dos::Option> options;
  int (*run)(const Arguments& args, const Context& context);
};

// Each in the file of its name.
extern const Command kReportCommand;
extern const Command kExportCommand;
extern const Command kImportCommand;
extern const Command kWhatIfCommand;
extern const Command kRecoverCommand;

}  // namespace cli
