// pelvar import: classes from CSV or JSON as export writes them, every row checked
// before anything is written.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <vector>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>

#include "cli/command.h"
#include "formats/formats.h"
#include "text/text.h"
#include "ui/format.h"

namespace cli {
namespace {

// A field's text inside a message: quoted, its line breaks and control characters
// escaped so that each message stays one line, and cut when long.
std::string Echo(std::string_view text) {
  constexpr std::size_t kShown = 24;
  if (text.size() <= kShown) return formats::JsonString(text);
  // Whole characters only.
  std::size_t cut = 0;
  for (;;) {
    const std::size_t length = std::max<std::size_t>(1, text::DecodeUtf8(text.substr(cut)).length);
    if (cut + length > kShown) break;
    cut += length;
  }
  return formats::JsonString(text.substr(0, cut)) + "...";
}

// A text field as stored: code page 437 within the capacity; adds what is wrong.
template <std::size_t N>
void TakeText(const std::string& utf8, std::string_view field, classdb::ShortString<N>& into,
              std::vector<std::string>& wrong) {
  std::string problem;
  const std::optional<std::string> text = text::Utf8TextToCp437(utf8, &problem);
  if (!text) {
    wrong.push_back(std::string(field) + ": " + problem);
  } else if (text->size() > N) {
    wrong.push_back(std::string(field) + ": " + std::to_string(text->size()) + " characters, at most " +
                    std::to_string(N));
  } else {
    into = *text;
  }
}

}  // namespace

// The class of a row (its fields in header order, numbers as written), or what is
// wrong with it.
std::optional<classdb::ClassRecord> CheckRow(std::span<const std::string, 7> fields, std::string& problems) {
  classdb::ClassRecord r;
  std::vector<std::string> wrong;
  TakeText(fields[0], kFields[0], r.Semester, wrong);
  TakeText(fields[1], kFields[1], r.SectionName, wrong);
  const std::string& course_number = fields[2];
  const std::optional<numbers::Real48> number = numbers::Real48::FromDecimal(course_number);
  if (!number) {
    wrong.push_back("course_number: " + Echo(course_number) + " is not a number that fits");
  } else if (number->IsZero()) {
    // A written zero, or a number too small for the record that would be stored as one.
    const bool written_zero =
        course_number.substr(0, course_number.find_first_of("eE")).find_first_of("123456789") == std::string::npos;
    wrong.push_back(written_zero ? "course_number: 0 is not a course number (it marks an empty database)"
                                 : "course_number: " + Echo(course_number) + " is too small: it would be stored as 0");
  } else {
    r.CourseNumber = *number;
  }
  TakeText(fields[3], kFields[3], r.TeacherName, wrong);
  const std::string& credits = fields[4];
  if (credits.size() != 1 || credits[0] < '0' || credits[0] > '9') {
    wrong.push_back("credits: " + Echo(credits) + " is not a whole number from 0 to 9");
  } else {
    r.Credits = static_cast<std::uint8_t>(credits[0] - '0');
  }
  // Grades are kept in upper case, as the screens store them.
  TakeText(ui::UpperCase(fields[5]), kFields[5], r.Grade, wrong);
  TakeText(fields[6], kFields[6], r.CourseName, wrong);
  if (!wrong.empty()) {
    for (const std::string& w : wrong) problems += (problems.empty() ? "" : "; ") + w;
    return std::nullopt;
  }
  return r;
}

void WriteProblems(std::ostream& err, const std::vector<RowProblem>& problems, std::size_t total,
                   const std::string& path, std::string_view label, std::string_view units) {
  // The file's name and its bytes never speak to the terminal.
  const std::string shown_path = text::EscapeControls(path);
  for (const RowProblem& p : problems) {
    err << shown_path << label << p.line << ": " << text::EscapeControls(p.what) << "\n";
  }
  if (total > problems.size()) err << shown_path << ": " << total - problems.size() << " more " << units << " are wrong\n";
}

namespace {

// The bytes of FILE, or of standard input for "-", a block at a time; a file through
// the file seam, so binary on every system.
class ImportSource {
 public:
  ImportSource(dos::FileOps& ops, const std::string& path, std::istream* in) : ops_(ops), path_(path), in_(in) {
    if (path == "-") {
      if (in == nullptr) throw Failure{"no standard input to read"};
      return;
    }
    // Not waiting on a FIFO's writer: anything but a regular file is refused.
    fd_ = ops_.Open(path, O_RDONLY | O_NONBLOCK, 0);
    if (fd_ < 0) throw Cannot(errno);
    const long mode = ops_.ModeOf(fd_);
    if (mode < 0 || !S_ISREG(static_cast<mode_t>(mode))) {
      ops_.Close(fd_);
      throw Failure{"cannot read " + path + ": not a regular file"};
    }
  }
  ~ImportSource() {
    if (fd_ >= 0) ops_.Close(fd_);
  }
  ImportSource(const ImportSource&) = delete;
  ImportSource& operator=(const ImportSource&) = delete;

  std::size_t Read(char* buf, std::size_t n) {
    if (fd_ < 0) {
      in_->read(buf, static_cast<std::streamsize>(n));
      if (in_->bad()) throw Failure{"cannot read standard input"};
      return static_cast<std::size_t>(in_->gcount());
    }
    const long got = ops_.Read(fd_, buf, n);
    if (got < 0) throw Cannot(errno);
    return static_cast<std::size_t>(got);
  }

 private:
  Failure Cannot(int err) const { return Failure{"cannot read " + path_ + ": " + dos::FailureReason(err, 0)}; }
  dos::FileOps& ops_;
  std::string path_;
  std::istream* in_;
  int fd_ = -1;
};

// The checked classes of the file, kept outside memory until they are all checked: an
// unnamed scratch file that goes with this object. Where none can be made (msvcrt makes
// it in the drive's root, which a user may not write), they are kept in memory instead.
class Spool {
 public:
  Spool() : file_(std::tmpfile(), &std::fclose) {}
  void Add(const classdb::ClassRecord& r) {
    const classdb::RecordImage image = r.Encode(false);
    if (!file_) {
      kept_.push_back(image);
    } else if (std::fwrite(image.data(), 1, image.size(), file_.get()) != image.size()) {
      Fail();
    }
    ++count_;
  }
  std::size_t Count() const { return count_; }
  // Every class in the order added.
  template <typename F>
  void ForEach(F each) {
    if (!file_) {
      for (const classdb::RecordImage& image : kept_) each(classdb::ClassRecord::Decode(image));
      return;
    }
    if (std::fflush(file_.get()) != 0) Fail();
    std::rewind(file_.get());
    classdb::RecordImage image{};
    for (std::size_t i = 0; i < count_; ++i) {
      if (std::fread(image.data(), 1, image.size(), file_.get()) != image.size()) Fail();
      each(classdb::ClassRecord::Decode(image));
    }
  }

 private:
  [[noreturn]] static void Fail() {
    throw Failure{std::string("cannot use the scratch file: ") + std::strerror(errno)};
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  std::vector<classdb::RecordImage> kept_;
  std::size_t count_ = 0;
};

// The longest row or text of a field that can be a class, with room to spare.
constexpr std::size_t kLongestRow = 64 * 1024;
// An input that keeps giving wrong rows is read no further than this.
constexpr std::size_t kProblemsCounted = 10000;

// Checks the rows of the input and spools its classes; the problems in order of line.
class RowChecker {
 public:
  RowChecker(Spool& spool, std::vector<RowProblem>& shown, std::size_t& count)
      : spool_(spool), shown_(shown), count_(count) {}
  void Problem(std::size_t line, std::string what) {
    if (shown_.size() < kProblemsShown) shown_.push_back({line, std::move(what)});
    ++count_;
  }
  bool Full() const { return count_ >= kProblemsCounted; }
  void Row(std::size_t line, std::span<const std::string, 7> fields) {
    std::string wrong;
    if (auto r = CheckRow(fields, wrong)) {
      if (count_ == 0) spool_.Add(*r);  // once a row is wrong nothing will be written
    } else {
      Problem(line, wrong);
    }
  }
  static constexpr std::size_t kProblemsShown = 5;

 private:
  Spool& spool_;
  std::vector<RowProblem>& shown_;
  std::size_t& count_;
};

// The rows of a CSV file with the export's header.
void CheckCsv(formats::Input& input, RowChecker& rows) {
  formats::CsvReader reader(input, kLongestRow);
  formats::CsvRecord record;
  std::string header;
  for (std::string_view f : kFields) header += (header.empty() ? "" : ",") + std::string(f);
  if (!reader.Next(record)) {
    if (!reader.Error().empty()) return rows.Problem(reader.ErrorLine(), reader.Error());
    return rows.Problem(1, "the header must be " + header);
  }
  if (!std::equal(record.fields.begin(), record.fields.end(), kFields.begin(), kFields.end())) {
    return rows.Problem(record.line, "the header must be " + header);
  }
  while (!rows.Full() && reader.Next(record)) {
    if (record.fields.size() != kFields.size()) {
      rows.Problem(record.line, std::to_string(kFields.size()) + " fields expected, " +
                                    std::to_string(record.fields.size()) + " found");
      continue;
    }
    rows.Row(record.line, std::span<const std::string, 7>(record.fields.data(), 7));
  }
  if (!reader.Error().empty()) rows.Problem(reader.ErrorLine(), reader.Error());
}

// The rows of export's JSON: {"classes": [{every field}, ...]}.
void CheckJson(formats::Input& input, RowChecker& rows) {
  formats::JsonArrayReader reader(input, "classes", kLongestRow);
  formats::JsonValue item;
  std::array<std::string, 7> fields;
  while (!rows.Full() && reader.Next(item)) {
    if (item.kind != formats::JsonValue::Kind::Object) {
      rows.Problem(item.line, "a class must be a JSON object");
      continue;
    }
    std::string wrong;
    std::array<bool, 7> seen{};
    for (formats::JsonMember& m : item.members) {
      const auto field = std::find(kFields.begin(), kFields.end(), m.key);
      if (field == kFields.end()) {
        wrong = "unknown field " + Echo(m.key);
        break;
      }
      const auto k = static_cast<std::size_t>(field - kFields.begin());
      const bool number = *field == "course_number" || *field == "credits";
      const formats::JsonValue::Kind want = number ? formats::JsonValue::Kind::Number : formats::JsonValue::Kind::String;
      if (m.value.kind != want) {
        wrong = m.key + (number ? " must be a number" : " must be a string");
        break;
      }
      seen[k] = true;
      fields[k] = std::move(m.value.text);
    }
    for (std::size_t k = 0; k < kFields.size() && wrong.empty(); ++k) {
      if (!seen[k]) wrong = "the field \"" + std::string(kFields[k]) + "\" is missing";
    }
    if (!wrong.empty()) {
      rows.Problem(item.line, wrong);
      continue;
    }
    rows.Row(item.line, fields);
  }
  if (!reader.Error().empty()) rows.Problem(reader.ErrorLine(), reader.Error());
}

constexpr const char* kImportUsage =
    "Usage: pelvar [-C DIR] import FILE [--replace]\n"
    "Adds the classes of FILE (CSV or JSON as export writes them, of any size; - reads\n"
    "standard input) to CLASS25, creating it when missing. Every row is checked first:\n"
    "on any bad row nothing is written.\n"
    "  --replace       replace all classes instead of adding to them\n";

constexpr std::array<dos::Option, 1> kImportOptions{{{"replace", 0, dos::OptionKind::Flag}}};

int Import(const Arguments& args, const Context& context) {
  if (args.operands.size() != 1) {
    throw Failure{args.operands.empty() ? "a FILE to import is needed"
                                        : "unexpected argument '" + args.operands[1] + "'"};
  }
  const std::string& path = args.operands.front();
  ImportSource source(context.file_ops, path, context.options.in);
  formats::Input input([&source](char* buf, std::size_t n) { return source.Read(buf, n); });
  if (input.Peek(0) == '\xEF' && input.Peek(1) == '\xBB' && input.Peek(2) == '\xBF') input.Skip(3);  // a byte-order mark
  std::size_t blanks = 0;
  for (char c = input.Peek(0); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = input.Peek(blanks)) ++blanks;
  const bool json = input.Peek(blanks) == '{' || input.Peek(blanks) == '[';

  // Every row is checked, and its class kept aside, before CLASS25 is touched.
  Spool spool;
  std::vector<RowProblem> problems;
  std::size_t problem_count = 0;
  RowChecker rows(spool, problems, problem_count);
  if (json) {
    CheckJson(input, rows);
  } else {
    CheckCsv(input, rows);
  }
  if (problem_count != 0) {
    WriteProblems(context.err, problems, problem_count, path, ":", "rows");
    if (rows.Full()) context.err << text::EscapeControls(path) << ": read no further after " << kProblemsCounted << " wrong rows\n";
    context.err << "pelvar: import: nothing imported; CLASS25 is unchanged\n";
    return 1;
  }

  // One writer per database, as the screen program holds it: never a race with a
  // running pelvar's save.
  const auto hold = classdb::HoldDatabase(context.directory, "pelvar", context.err, context.file_ops);
  if (!hold) return 1;
  Session session(context.directory, context.file_ops);
  session.store.db.hold = &*hold;
  session.store.Load(classdb::LoadMode{.read_only = false, .create_when_missing = false});
  classdb::ClassList& classes = session.store.classes;
  const bool replace = args.Has("replace");
  // The classes before, then the new ones; the first new one takes the place of the
  // empty database's placeholder (a zero head), keeping any classes behind it.
  classdb::DatabaseWriter out(session.store.db);
  const bool zero_head = !replace && classes.IsEmptyDatabase() && spool.Count() != 0;
  if (!replace && !zero_head) {
    for (const classdb::ClassRecord& r : classes) out.Add(r);
  }
  bool first = true;
  spool.ForEach([&](const classdb::ClassRecord& r) {
    out.Add(r);
    if (first && zero_head) {
      for (auto it = std::next(classes.begin()); it != classes.end(); ++it) out.Add(*it);
    }
    first = false;
  });
  // Nothing left at all: the empty database's placeholder.
  if (replace && spool.Count() == 0) out.Add(classdb::ClassList{}.Head());
  out.Commit();
  const std::size_t added = spool.Count();
  context.out << added << (added == 1 ? " class" : " classes") << " added"
              << (replace ? ", replacing the classes before\n" : "\n");
  return 0;
}

}  // namespace

const Command kImportCommand{"import", kImportUsage, kImportOptions, Import};

}  // namespace cli
