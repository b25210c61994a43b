// The recovery journal: every completed change of a session's class list, kept durable
// in the per-user state folder until the list is saved or the user quits, so that a
// session that ends any other way can be restored at the next start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classdb/classdb.h"
#include "dos/dos.h"

namespace journal {

// ---------------------------------------------------------------- where it lives

// Looks up an environment variable: its value, or nullptr when unset.
using Environment = std::function<const char*(const char*)>;

// The per-user folder of pelvar's journals: $XDG_STATE_HOME/pelvar, else
// $HOME/.local/state/pelvar (a relative or empty XDG_STATE_HOME counts as unset);
// nullopt when neither can be told.
std::optional<std::string> StateFolder(const Environment& env);

// The absolute path of the file that a save of the database in directory replaces
// (CLASS25 or its case variant, through its links): what a journal belongs to.
std::string DatabasePath(const std::string& directory);

// The live journal's file name for a database: its folder's name and a hash of its
// whole path, so that two grades folders never share one ("grades-<16 hex>.journal").
std::string JournalFileName(const std::string& database_path);

// ---------------------------------------------------------------- contents

// A local date and time as the clock gave it.
struct Stamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};
Stamp StampNow(dos::Clock& clock);

struct Counts {
  std::size_t added = 0, changed = 0, deleted = 0;
  friend bool operator==(const Counts&, const Counts&) = default;
};

// A class as the journal holds it: the record image with the list position cleared
// (positions follow from the order) and the chain marker of a record with a successor.
using Image = classdb::RecordImage;
std::vector<Image> Images(const classdb::ClassList& list);
// The list of those images, numbered from 1, the last record ending the chain.
classdb::ClassList ToClassList(const std::vector<Image>& images);

// The classes of the CLASS25 in directory as it is on disk (read only, a missing one
// the empty database); nullopt when it cannot be read.
std::optional<std::vector<Image>> ReadDatabaseImages(dos::FileOps& ops, const std::string& directory);

// What a journal holds once read.
struct Contents {
  std::string database;      // the CLASS25 it belongs to
  Stamp began;               // the first change
  Stamp last;                // the last complete change
  std::vector<Image> base;   // the list when the journal began
  std::vector<Image> list;   // the list after the last complete change
  Counts counts;             // list against base
  std::size_t changes = 0;   // complete changes read
  std::size_t torn_bytes = 0;  // an unfinished last write, ignored
};

struct ReadResult {
  std::optional<Contents> contents;  // recovered
  std::string refusal;               // why not: not a journal, or damaged
  bool foreign = false;              // a whole journal, of another database
};
// Any bytes: the contents up to the last complete change, or a refusal.
ReadResult ReadJournal(std::span<const std::uint8_t> bytes);

// Classes of a list as the journal counts them: none for the empty database.
std::size_t ClassCount(const std::vector<Image>& images);

// ---------------------------------------------------------------- the writer

class Journal {
 public:
  // The journal of database in folder; nothing is touched until Prepare.
  Journal(dos::FileOps& ops, dos::Clock& clock, std::string folder, std::string database);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::string& Folder() const { return folder_; }
  const std::string& Database() const { return database_; }
  // The live journal: <folder>/<JournalFileName>.
  const std::string& Path() const { return path_; }

  // Makes the state folder (owner-only) when it is missing; false when no journal can
  // be written there, with the reason in Error().
  bool Prepare();
  bool Usable() const { return usable_; }
  const std::string& Error() const { return error_; }

  // Whether a live journal lies there, and what reading it gave; a journal of another
  // database is refused.
  bool Look(ReadResult& result);

  // Renames the live journal to <name>.<date>.journal with the stamp's date (its last
  // change), or the time now; the new path, or nullopt when it could not be renamed.
  std::optional<std::string> SetAside(std::optional<Stamp> stamp);

  // The session's start. The journal starts from the list that base gives (CLASS25 read
  // again) when it is first written, so that nothing is copied until a change is made;
  // nullopt when it cannot be read.
  using BaseLoader = std::function<std::optional<std::vector<Image>>()>;
  void Begin(BaseLoader base);
  // After a restore: the journal is written anew from CLASS25 to the restored list,
  // keeping the first change's date.
  bool Resume(const Contents& restored, const classdb::ClassList& now);
  // After each completed change: writes what differs from the last call and makes it
  // durable. The first change makes the file. False when it could not be written
  // (Error() says why; the next call writes the whole journal again).
  bool Record(const classdb::ClassList& list);
  // Makes sure the journal holds the list, even one CLASS25 holds as it is (before
  // CLASS25 itself is rewritten in place).
  bool Keep(const classdb::ClassList& list);
  // This session's journal is on disk.
  bool Written() const { return written_; }
  // The last write failed: the next Record writes it whole.
  bool Broken() const { return broken_; }
  // Removes it (after a save, or a quit the user confirmed).
  void Remove();
  // Removes the live journal found at start-up, whose changes the database holds.
  void Discard();

 private:
  bool Rewrite(const std::vector<Image>& list, const std::vector<Image>& base);
  std::vector<Image> LoadBase() const;
  bool Append(std::size_t pos, std::size_t removed, std::span<const Image> inserted);
  void Fail(std::string_view what, int err);
  void CloseFile();

  dos::FileOps& ops_;
  dos::Clock& clock_;
  std::string folder_, database_, path_;
  bool usable_ = false;
  bool written_ = false;
  bool broken_ = false;  // the file on disk may end in a failed write
  std::string error_;
  int fd_ = -1;
  Stamp began_;
  std::uint32_t sequence_ = 0;  // entries in the file
  BaseLoader load_base_;
  std::vector<Image> mirror_;   // the list as the file leaves it, once written
};

// ---------------------------------------------------------------- kept journals

// The journals set aside in folder (by SetAside): paths, oldest first.
std::vector<std::string> KeptJournals(const std::string& folder);

// A file's bytes, at most limit of them; nullopt with the reason when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::string& reason,
                                                       std::size_t limit = 64u << 20);

}  // namespace journal
