// pelvar import: classes from CSV or JSON as export writes them, every row checked
// before anything is written.
#include <algorithm>
#include <cerrno>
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
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a whole character
  return formats::JsonString(text.substr(0, cut)) + "...";
}

// The rows of a CSV file with the export's header.
std::vector<ImportedRow> RowsFromCsv(std::string_view text, std::vector<RowProblem>& problems) {
  std::vector<ImportedRow> rows;
  formats::CsvParse csv = formats::ParseCsv(text);
  if (!csv.error.empty()) {
    problems.push_back({csv.error_line, csv.error});
    return rows;
  }
  std::string header;
  for (std::string_view f : kFields) header += (header.empty() ? "" : ",") + std::string(f);
  if (csv.records.empty() ||
      !std::equal(csv.records.front().fields.begin(), csv.records.front().fields.end(), kFields.begin(),
                  kFields.end())) {
    problems.push_back({csv.records.empty() ? 1 : csv.records.front().line, "the header must be " + header});
    return rows;
  }
  for (auto it = std::next(csv.records.begin()); it != csv.records.end(); ++it) {
    if (it->fields.size() != kFields.size()) {
      problems.push_back({it->line, std::to_string(kFields.size()) + " fields expected, " +
                                        std::to_string(it->fields.size()) + " found"});
      continue;
    }
    ImportedRow row;
    row.line = it->line;
    row.fields = std::move(it->fields);  // the parse's strings, not copies of them
    rows.push_back(std::move(row));
  }
  return rows;
}

// The rows of export's JSON: {"classes": [{every field}, ...]}.
std::vector<ImportedRow> RowsFromJson(std::string_view text, std::vector<RowProblem>& problems) {
  std::vector<ImportedRow> rows;
  const formats::JsonParse json = formats::ParseJson(text);
  if (!json.value) {
    problems.push_back({json.error_line, json.error});
    return rows;
  }
  const formats::JsonValue& root = *json.value;
  if (root.kind != formats::JsonValue::Kind::Object || root.members.size() != 1 || root.members[0].key != "classes" ||
      root.members[0].value.kind != formats::JsonValue::Kind::Array) {
    problems.push_back({root.line, "the JSON must be an object with one member, \"classes\", a list"});
    return rows;
  }
  for (const formats::JsonValue& item : root.members[0].value.items) {
    if (item.kind != formats::JsonValue::Kind::Object) {
      problems.push_back({item.line, "a class must be a JSON object"});
      continue;
    }
    ImportedRow row;
    row.line = item.line;
    std::string wrong;
    std::array<bool, 7> seen{};
    for (const formats::JsonMember& m : item.members) {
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
      row.fields[k] = m.value.text;
    }
    for (std::size_t k = 0; k < kFields.size() && wrong.empty(); ++k) {
      if (!seen[k]) wrong = "the field \"" + std::string(kFields[k]) + "\" is missing";
    }
    if (!wrong.empty()) {
      problems.push_back({item.line, wrong});
      continue;
    }
    rows.push_back(std::move(row));
  }
  return rows;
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

std::optional<classdb::ClassRecord> CheckRow(const ImportedRow& row, std::string& problems) {
  classdb::ClassRecord r;
  std::vector<std::string> wrong;
  TakeText(row.fields[0], kFields[0], r.Semester, wrong);
  TakeText(row.fields[1], kFields[1], r.SectionName, wrong);
  const std::string& course_number = row.fields[2];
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
  TakeText(row.fields[3], kFields[3], r.TeacherName, wrong);
  const std::string& credits = row.fields[4];
  if (credits.size() != 1 || credits[0] < '0' || credits[0] > '9') {
    wrong.push_back("credits: " + Echo(credits) + " is not a whole number from 0 to 9");
  } else {
    r.Credits = static_cast<std::uint8_t>(credits[0] - '0');
  }
  // Grades are kept in upper case, as the screens store them.
  TakeText(ui::UpperCase(row.fields[5]), kFields[5], r.Grade, wrong);
  TakeText(row.fields[6], kFields[6], r.CourseName, wrong);
  if (!wrong.empty()) {
    for (const std::string& w : wrong) problems += (problems.empty() ? "" : "; ") + w;
    return std::nullopt;
  }
  return r;
}

void WriteProblems(std::ostream& err, const std::vector<RowProblem>& problems, const std::string& path,
                   std::string_view label, std::string_view units) {
  constexpr std::size_t kProblemsShown = 5;
  // The file's name and its bytes never speak to the terminal.
  const std::string shown_path = text::EscapeControls(path);
  for (std::size_t i = 0; i < problems.size() && i < kProblemsShown; ++i) {
    err << shown_path << label << problems[i].line << ": " << text::EscapeControls(problems[i].what) << "\n";
  }
  if (problems.size() > kProblemsShown) {
    err << shown_path << ": " << problems.size() - kProblemsShown << " more " << units << " are wrong\n";
  }
}

namespace {

std::string ReadWholeFile(dos::FileOps& ops, const std::string& path, std::istream* in) {
  // Far beyond any class list, and the most whose rows fit in memory everywhere (a
  // row of short fields takes some fifty times its bytes once read).
  constexpr std::size_t kLimit = 16u << 20;
  std::string data;
  if (path == "-") {
    if (in == nullptr) throw Failure{"no standard input to read"};
    // In blocks, stopping past the limit: an endless input ends here too.
    char buf[65536];
    while (data.size() <= kLimit && in->read(buf, sizeof buf).gcount() > 0) {
      data.append(buf, static_cast<std::size_t>(in->gcount()));
    }
    if (in->bad()) throw Failure{"cannot read standard input"};
  } else {
    // Through the file seam: binary on every system, never waiting on a FIFO.
    const auto cannot = [&](int err) { return Failure{"cannot read " + path + ": " + dos::FailureReason(err, 0)}; };
    const int fd = ops.Open(path, O_RDONLY | O_NONBLOCK, 0);
    if (fd < 0) throw cannot(errno);
    const long mode = ops.ModeOf(fd);
    if (mode < 0 || !S_ISREG(static_cast<mode_t>(mode))) {
      ops.Close(fd);
      throw Failure{"cannot read " + path + ": not a regular file"};
    }
    char buf[65536];
    for (;;) {
      const long n = ops.Read(fd, buf, sizeof buf);
      if (n < 0) {
        const int err = errno;
        ops.Close(fd);
        throw cannot(err);
      }
      if (n == 0) break;
      data.append(buf, static_cast<std::size_t>(n));
      if (data.size() > kLimit) break;
    }
    ops.Close(fd);
  }
  if (data.size() > kLimit) throw Failure{path + " is too large for a class list"};
  return data;
}

constexpr const char* kImportUsage =
    "Usage: pelvar [-C DIR] import FILE [--replace]\n"
    "Adds the classes of FILE (CSV or JSON as export writes them; - reads standard\n"
    "input) to CLASS25, creating it when missing. Every row is checked first: on any\n"
    "bad row nothing is written.\n"
    "  --replace       replace all classes instead of adding to them\n";

constexpr std::array<dos::Option, 1> kImportOptions{{{"replace", 0, dos::OptionKind::Flag}}};

int Import(const Arguments& args, const Context& context) {
  if (args.operands.size() != 1) {
    throw Failure{args.operands.empty() ? "a FILE to import is needed"
                                        : "unexpected argument '" + args.operands[1] + "'"};
  }
  const std::string& path = args.operands.front();
  std::string text = ReadWholeFile(context.file_ops, path, context.options.in);
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // a byte-order mark
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  const bool json = first != std::string::npos && (text[first] == '{' || text[first] == '[');

  std::vector<RowProblem> problems;
  std::vector<classdb::ClassRecord> records;
  {
    const std::vector<ImportedRow> rows = json ? RowsFromJson(text, problems) : RowsFromCsv(text, problems);
    text = std::string();  // the rows hold what is needed of it
    records.reserve(rows.size());
    for (const ImportedRow& row : rows) {
      std::string wrong;
      if (auto r = CheckRow(row, wrong)) {
        records.push_back(std::move(*r));
      } else {
        problems.push_back({row.line, wrong});
      }
    }
  }
  if (!problems.empty()) {
    std::stable_sort(problems.begin(), problems.end(),
              [](const RowProblem& a, const RowProblem& b) { return a.line < b.line; });
    WriteProblems(context.err, problems, path, ":", "rows");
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
  if (args.Has("replace")) session.store.classes.MakePlaceholderHead();
  for (classdb::ClassRecord& r : records) session.store.classes.LinkClass(std::move(r));
  session.store.Save();
  context.out << records.size() << (records.size() == 1 ? " class" : " classes") << " added"
      << (args.Has("replace") ? ", replacing the classes before\n" : "\n");
  return 0;
}

}  // namespace

const Command kImportCommand{"import", kImportUsage, kImportOptions, Import};

}  // namespace cli
