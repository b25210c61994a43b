// The report as JSON: the terms with their classes and figures, and the totals.
#include <ostream>

#include "cli/report_writers.h"
#include "formats/formats.h"

namespace cli {
namespace {

using Layout = formats::JsonWriter::Layout;

// Builds the whole JSON document in a string through a JsonWriter and sends it to the stream at
// the end. The helpers write into whichever object the caller has open, so each key must be
// followed by its value and each Begin matched by its End. Averages and quality points go through
// the shared two-decimal text, so they agree with the other reports.
void Gpa(formats::JsonWriter& json, const gpa::GpaFigures& f) {
  const std::string text = GpaText(f);
  // A missing average is written as null, so a reader can tell it from 0.00 and the key is still
  // present.
  if (text.empty()) {
    json.Null();
  } else {
    json.Number(text);
  }
}

// The counted figures: credits, quality points and the G.P.A. under gpa_key.
void Figures(formats::JsonWriter& json, const gpa::GpaFigures& f, std::string_view gpa_key) {
  // Adds three members to the object already open; it neither begins nor ends one.
  json.Key("credits");
  json.Number(f.credits);
  json.Key("quality_points");
  json.Number(Fixed2(f.points));
  json.Key(gpa_key);
  Gpa(json, f);
}

}  // namespace

void WriteJson(std::ostream& out, const gpa::TermReport& report) {
  std::string text;
  formats::JsonWriter json(text);
  json.BeginObject();
  json.Key("terms");
  json.BeginArray();
  for (const gpa::TermFigures& t : report.terms) {
    json.BeginObject();
    json.Key("semester");
    json.String(Shown(t.semester));
    json.Key("classes");
    json.BeginArray();
    for (const classdb::ClassRecord* r : t.classes) {
      json.BeginObject(Layout::OneLine);
      json.Key("section");
      json.String(Shown(r->SectionName.str()));
      json.Key("course_number");
      json.Number(r->CourseNumber.ShortestDecimal());
      json.Key("course_name");
      json.String(Shown(r->CourseName.str()));
      json.Key("grade");
      json.String(Shown(r->Grade.str()));
      json.Key("credits");
      json.Number(std::int64_t{r->Credits});
      json.EndObject();
    }
    json.EndArray();
    Figures(json, t.term, "term_gpa");
    // Cumulative figures are written by hand below, not through Figures, whose "credits" and
    // "quality_points" keys would then appear twice in this object.
    json.Key("cumulative_credits");
    json.Number(t.cumulative.credits);
    json.Key("cumulative_gpa");
    Gpa(json, t.cumulative);
    json.EndObject();
  }
  json.EndArray();
  json.Key("total");
  json.BeginObject(Layout::OneLine);
  Figures(json, report.total, "gpa");
  json.EndObject();
  json.EndObject();
  // Nothing reaches the stream before the outermost object is closed.
  out << text;
}

}  // namespace cli
