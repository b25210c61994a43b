// What every command shares (internal to cli): its arguments, its error, the session
// on the database, and the table the dispatch runs them from.
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classdb/classdb.h"
#include "cli/cli.h"
#include "gpa/gpa.h"

namespace cli {

// The error line of a command; the caller returns 1.
struct Failure {
  std::string message;
};
// A line about a file given to a command, written as it is ("scale.txt:3: ..."); the
// caller returns 1.
struct FileProblem {
  std::string line;
};

// ---------------------------------------------------------------- arguments

// A command's options and operands, parsed as pelvar's own are.
using Arguments = dos::ParsedOptions;
void NoOperands(const Arguments& args);

// How the transcript counts, from --scale FILE, --repeats all|latest|best and --order
// entry|date; the built-in scale without --scale.
struct Rules {
  gpa::GradeScale scale = gpa::GradeScale::BuiltIn();
  gpa::Repeats repeats = gpa::Repeats::All;
  gpa::TermOrder order = gpa::TermOrder::Entry;
  gpa::TranscriptRules ForTranscript() const { return {scale, repeats, order}; }
};
Rules ReadRules(const Arguments& args);
// The options ReadRules reads, for a command's table.
inline constexpr dos::Option kScaleOption{"scale", 0, dos::OptionKind::Value};
inline constexpr dos::Option kRepeatsOption{"repeats", 0, dos::OptionKind::Value};
inline constexpr dos::Option kOrderOption{"order", 0, dos::OptionKind::Value};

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

struct RowProblem {
  std::size_t line;
  std::string what;
};
// The class of a row (its fields in header order, numbers as written), or what is
// wrong with it (added to problems).
std::optional<classdb::ClassRecord> CheckRow(std::span<const std::string, 7> fields, std::string& problems);
// The first problems, each on a line of its own ("FILE:12: ..." with label ":"), and
// how many more of total there are.
void WriteProblems(std::ostream& err, const std::vector<RowProblem>& problems, std::size_t total,
                   const std::string& path, std::string_view label, std::string_view units);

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
extern const Command kHelpCommand;
// The command of that name; nullptr for none.
const Command* FindCommand(std::string_view name);
// "report, export, import, what-if or help".
std::string CommandList();
extern const Command kRecoverCommand;

}  // namespace cli
