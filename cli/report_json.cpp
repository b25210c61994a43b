// The report as JSON: the terms with their classes and counts, and the totals.
#include "cli/report_writers.h"
#include "formats/formats.h"

namespace cli {
namespace {

using Layout = formats::JsonWriter::Layout;

void WriteCounts(formats::JsonWriter& json, const gpa::Counts& c) {
  json.BeginObject(Layout::OneLine);
  json.Key("attempted_credits");
  json.Number(c.attempted);
  json.Key("earned_credits");
  json.Number(c.earned);
  json.Key("gpa_credits");
  json.Number(c.gpa.credits);
  json.Key("quality_points");
  json.Number(Fixed2(c.gpa.points));
  json.Key("gpa");
  const std::string gpa = GpaText(c.gpa);
  if (gpa.empty()) {
    json.Null();
  } else {
    json.Number(gpa);
  }
  json.EndObject();
}

}  // namespace

void WriteJson(std::string& out, const Report& report) {
  formats::JsonWriter json(out);
  json.BeginObject();
  json.Key("terms");
  json.BeginArray();
  for (std::size_t t = 0; t < report.transcript.terms.size(); ++t) {
    const gpa::TranscriptTerm& term = report.transcript.terms[t];
    json.BeginObject();
    json.Key("semester");
    json.String(report.semesters[t]);
    json.Key("classes");
    json.BeginArray();
    for (std::size_t k = 0; k < term.classes.size(); ++k) {
      const ReportClass& c = report.classes[t][k];
      json.BeginObject(Layout::OneLine);
      json.Key("section");
      json.String(c.section);
      json.Key("course_number");
      json.Number(c.number);
      json.Key("course_name");
      json.String(c.name);
      json.Key("grade");
      json.String(c.grade);
      json.Key("credits");
      json.Number(std::int64_t{term.classes[k].record->Credits});
      json.Key("status");
      json.String(StatusText(term.classes[k].status));
      json.EndObject();
    }
    json.EndArray();
    json.Key("term");
    WriteCounts(json, term.term);
    json.Key("cumulative");
    WriteCounts(json, term.cumulative);
    json.EndObject();
  }
  json.EndArray();
  json.Key("total");
  WriteCounts(json, report.transcript.total);
  json.EndObject();
}

}  // namespace cli
