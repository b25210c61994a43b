// pelvar export: every class with every field, as CSV or JSON.
#include <ostream>

#include "cli/command.h"
#include "formats/formats.h"
#include "gpa/gpa.h"
#include "text/text.h"

namespace cli {

// Writes the database's classes in list order as CSV or JSON, with ExportedFields turning each
// record into seven UTF-8 texts. Their order must stay that of kFields, since Export pairs texts
// and names by index and import's CheckRow reads the same positions. Credits goes through
// std::to_string, which gives digits and not a character code: 3 becomes "3". Export loads the
// store read-only, gathers the records, then renders them in the chosen format.
std::array<std::string, 7> ExportedFields(const classdb::ClassRecord& r) {
  return std::array<std::string, 7>{text::Cp437TextToUtf8(r.Semester.str()),
                                    text::Cp437TextToUtf8(r.SectionName.str()),
                                    r.CourseNumber.ShortestDecimal(),
                                    text::Cp437TextToUtf8(r.TeacherName.str()),
                                    std::to_string(r.Credits),
                                    text::Cp437TextToUtf8(r.Grade.str()),
                                    text::Cp437TextToUtf8(r.CourseName.str())};
}

namespace {

constexpr const char* kExportUsage =
    "Usage: pelvar [-C DIR] export [--format csv|json]\n"
    "Every class in list order with every field, as UTF-8 CSV (the default) or JSON.\n";

constexpr std::array<dos::Option, 1> kExportOptions{{{"format", 0, dos::OptionKind::Value}}};

int Export(const Arguments& args, const Context& context) {
  NoOperands(args);
  const std::string format = args.Get("format", "csv");
  // Tested before the session exists, so a mistyped format fails without CLASS25 being opened.
  if (format != "csv" && format != "json") throw Failure{"unknown format '" + format + "' (csv or json)"};
  Session session(context.directory, context.file_ops);
  session.store.Load(kReadOnly);
  // These point into the store's own list, so session must outlive them and the list must not
  // change while they are in use.
  std::vector<const classdb::ClassRecord*> classes;
  // An empty database can still hold a placeholder record in its list, which the loop would export
  // as a class. With none gathered, CSV is the header line alone and JSON an empty "classes" list.
  if (!gpa::HoldsNoClass(session.store.classes)) {
    for (const classdb::ClassRecord& r : session.store.classes) classes.push_back(&r);
  }
  const auto fields = ExportedFields;
  std::ostream& out = context.out;
  if (format == "csv") {
    const std::vector<std::string> header(kFields.begin(), kFields.end());
    out << formats::CsvRecordLine(header);
    for (const classdb::ClassRecord* r : classes) out << formats::CsvRecordLine(fields(*r));
    return 0;
  }
  std::string text;
  formats::JsonWriter json(text);
  json.BeginObject();
  json.Key("classes");
  json.BeginArray();
  for (const classdb::ClassRecord* r : classes) {
    const std::array<std::string, 7> f = fields(*r);
    // One line for each class keeps the JSON easy to compare line by line.
    json.BeginObject(formats::JsonWriter::Layout::OneLine);
    for (std::size_t k = 0; k < kFields.size(); ++k) {
      json.Key(kFields[k]);
      // Numbers stay numbers: the course number as its exact shortest text.
      if (kFields[k] == "course_number" || kFields[k] == "credits") {
        json.Number(f[k]);
      } else {
        json.String(f[k]);
      }
    }
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  out << text;
  return 0;
}

}  // namespace

const Command kExportCommand{"export", kExportUsage, kExportOptions, Export};

}  // namespace cli
