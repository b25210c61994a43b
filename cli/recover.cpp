// pelvar recover: the recovery journals kept aside, and putting one's classes back into
// CLASS25 after the checks import makes.
#include <cstdio>
#include <ostream>

#include "cli/command.h"
#include "journal/journal.h"

namespace cli {
namespace {

// Lists the recovery journals kept aside, or puts the final class list of one of them into
// CLASS25. A restore runs from cheap refusals to the single write: the journal is read, its
// database path compared, its classes checked, and only then is CLASS25 held, loaded and compared
// with the journal's lists. Save comes last, so a refusal on the way leaves the stored classes as
// they were. --force lifts the two refusals about which CLASS25 it is and what it holds now, but
// not the check of the classes.
constexpr const char* kRecoverUsage =
    "Usage: pelvar [-C DIR] recover --list\n"
    "  or:  pelvar [-C DIR] recover FILE [--force]\n"
    "--list names the recovery journals kept aside (by the answer N at start-up, or\n"
    "as damaged), each with its CLASS25, its last change and what it changed.\n"
    "FILE puts the classes as they were after that journal's last change into this\n"
    "folder's CLASS25, in place of its classes. Every class is checked as import\n"
    "checks it: on any problem nothing is written. A journal of another CLASS25, or\n"
    "one this CLASS25 was changed after, is refused unless --force is given.\n";

constexpr std::array<dos::Option, 2> kRecoverOptions{
    {{"list", 0, dos::OptionKind::Flag}, {"force", 0, dos::OptionKind::Flag}}};

// Only the first count carries the noun, so only it needs a singular: 1, 2 and 0 give "1 class
// added, 2 changed, 0 deleted".
std::string CountsText(const journal::Counts& c) {
  return std::to_string(c.added) + (c.added == 1 ? " class" : " classes") + " added, " + std::to_string(c.changed) +
         " changed, " + std::to_string(c.deleted) + " deleted";
}

// "1989-09-05 14:02".
std::string StampText(const journal::Stamp& s) {
  char text[32];
  // The remainders bound the width whatever the journal holds: a year of 12024 prints as 2024. The
  // usual text is 16 characters, and even a minus sign on each number would fit in the buffer.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", s.year % 10000, s.month % 100, s.day % 100,
                s.hour % 100, s.minute % 100);
  return text;
}

int ListKept(const Context& context) {
  if (!context.options.state_folder) throw Failure{"no state folder: neither XDG_STATE_HOME nor HOME is set"};
  for (const std::string& path : journal::KeptJournals(*context.options.state_folder)) {
    std::string reason;
    const auto bytes = journal::ReadFileBytes(path, reason);
    // Stays without contents when the file could not be read, so an unreadable file and a refused
    // journal both take the branch below. Either gets its reason under its path, and the listing
    // goes on to the next one.
    journal::ReadResult read;
    if (bytes) read = journal::ReadJournal(*bytes);
    context.out << path << "\n";
    if (!read.contents) {
      context.out << "  " << (bytes ? read.refusal : "cannot be read (" + reason + ")") << "\n";
      continue;
    }
    const journal::Contents& c = *read.contents;
    context.out << "  " << c.database << ", last change " << StampText(c.last) << ": " << CountsText(c.counts)
                << "\n";
  }
  return 0;
}

int Recover(const Arguments& args, const Context& context) {
  // --list is looked at first, so a --force given with it has no effect.
  if (args.Has("list")) {
    NoOperands(args);
    return ListKept(context);
  }
  if (args.operands.size() != 1) {
    throw Failure{args.operands.empty() ? "a journal FILE to recover, or --list, is needed"
                                        : "unexpected argument '" + args.operands[1] + "'"};
  }
  const std::string& path = args.operands.front();
  std::string reason;
  const auto bytes = journal::ReadFileBytes(path, reason);
  if (!bytes) throw Failure{"cannot read " + path + ": " + reason};
  const journal::ReadResult read = journal::ReadJournal(*bytes);
  if (!read.contents) throw Failure{path + ": " + read.refusal};
  const journal::Contents& c = *read.contents;
  const bool force = args.Has("force");
  const std::string here = journal::DatabasePath(context.directory);
  // The two paths are compared as text. A journal made for another folder's CLASS25 stops here
  // unless forced.
  if (c.database != here && !force) {
    throw Failure{path + " is the journal of " + c.database + ", not of " + here + " (--force restores it here)"};
  }

  // Every class as import would take it; the record itself is what goes back.
  std::vector<RowProblem> problems;
  // An empty list may still hold a placeholder image, whose course number of 0 CheckRow would
  // refuse. Skipping the checks lets a journal that ends with no classes be restored.
  if (journal::ClassCount(c.list) != 0) {
    for (std::size_t i = 0; i < c.list.size(); ++i) {
      ImportedRow row;
      // The class's place in the list, counted from 1, stands in for a line number: the image at
      // index 2 is reported as "FILE: class 3: ...".
      row.line = i + 1;
      const std::array<std::string, 7> fields = ExportedFields(classdb::ClassRecord::Decode(c.list[i]));
      row.fields.assign(fields.begin(), fields.end());
      std::string wrong;
      // Only the verdict of CheckRow is used. Its rebuilt record is dropped, and the journal's own
      // image is what gets restored.
      if (!CheckRow(row, wrong)) problems.push_back({row.line, wrong});
    }
  }
  if (!problems.empty()) {
    WriteProblems(context.err, problems, path, ": class ", "classes");
    context.err << "pelvar: recover: nothing restored; CLASS25 is unchanged\n";
    return 1;
  }

  const auto hold = classdb::HoldDatabase(context.directory, "pelvar", context.err, context.file_ops);
  if (!hold) return 1;
  Session session(context.directory, context.file_ops);
  session.store.Load(classdb::LoadMode{.read_only = false, .create_when_missing = false});
  const std::vector<journal::Image> now = journal::Images(session.store.classes);
  // Comes before the test against c.base, so that restoring the same journal twice succeeds
  // without --force and without another write.
  if (now == c.list) {
    context.out << "CLASS25 holds these classes already\n";
    return 0;
  }
  // c.base is the list the journal's changes started from. If that was A and the journal ends at
  // B, a CLASS25 holding A is replaced, one holding B has ended above, and one holding C needs
  // --force.
  if (now != c.base && !force) {
    throw Failure{"CLASS25 was changed after the changes in " + path +
                  " were made; --force puts them in place of its classes"};
  }
  // Replaces the whole list in memory, merging nothing; the file changes with Save.
  session.store.classes = journal::ToClassList(c.list);
  session.store.Save();
  const std::size_t classes = journal::ClassCount(c.list);
  // The first number counts the classes now in the list, while the counts in brackets come from
  // the journal: 12 classes may be restored from a session that added 1.
  context.out << classes << (classes == 1 ? " class" : " classes") << " restored from " << path << " ("
              << CountsText(c.counts) << " in that session)\n";
  return 0;
}

}  // namespace

const Command kRecoverCommand{"recover", kRecoverUsage, kRecoverOptions, Recover};

}  // namespace cli
