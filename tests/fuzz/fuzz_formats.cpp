// import on any file, through standard input into an empty scratch directory, and the
// CSV and JSON readers on the same bytes: import either adds every row (and export
// then writes what it added back the same) or refuses with exit 1 and writes nothing;
// what the writers write, the readers read back.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "formats/formats.h"
#include "fuzz_support.h"

namespace {

// Every record the reader found, written again and read back, gives the same fields.
void CheckCsvRoundTrip(const formats::CsvParse& csv) {
  if (!csv.error.empty()) return;
  for (const formats::CsvRecord& record : csv.records) {
    if (record.fields.size() == 1 && record.fields[0].empty()) continue;  // written as an empty line
    const formats::CsvParse again = formats::ParseCsv(formats::CsvRecordLine(record.fields));
    FUZZ_CHECK(again.error.empty() && again.records.size() == 1);
    FUZZ_CHECK(again.records[0].fields == record.fields);
  }
}

// Every string of the value, written as JSON and read back, is the same text.
void CheckJsonStrings(const formats::JsonValue& value) {
  if (value.kind == formats::JsonValue::Kind::String) {
    const formats::JsonParse again = formats::ParseJson(formats::JsonString(value.text));
    FUZZ_CHECK(again.value && again.value->text == value.text);
  }
  for (const formats::JsonValue& item : value.items) CheckJsonStrings(item);
  for (const formats::JsonMember& m : value.members) CheckJsonStrings(m.value);
}

int Run(const fuzzsupport::ScratchDir& dir, std::vector<std::string_view> args, const std::string& input,
        std::string& out, std::string& err) {
  std::istringstream in(input);
  std::ostringstream o, e;
  cli::CommandOptions options;
  options.in = &in;
  const int code = cli::RunCommand(args, dir.Path(), o, e, options);
  out = o.str();
  err = e.str();
  return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckCsvRoundTrip(formats::ParseCsv(text));
  if (const formats::JsonParse json = formats::ParseJson(text); json.value) CheckJsonStrings(*json.value);

  const fuzzsupport::ScratchDir& dir = fuzzsupport::ScratchDir::Get();
  dir.Clear();
  std::string out, err;
  const int code = Run(dir, {"import", "-"}, text, out, err);
  FUZZ_CHECK(code == 0 || code == 1);
  if (code == 1) {
    // Refused: nothing written, one line at least, each ending in a line break.
    int entries = 0;
    dir.Clear([&](const std::string&) { ++entries; });
    FUZZ_CHECK(entries == 0);
    FUZZ_CHECK(!err.empty() && err.back() == '\n');
    return 0;
  }
  // Imported: what export writes now imports into the same stored classes.
  const std::vector<std::uint8_t> stored = dir.Read("CLASS25");
  std::string csv, json;
  FUZZ_CHECK(Run(dir, {"export"}, "", csv, err) == 0);
  FUZZ_CHECK(Run(dir, {"export", "--format", "json"}, "", json, err) == 0);
  for (const std::string* file : {&csv, &json}) {
    dir.Clear();
    FUZZ_CHECK(Run(dir, {"import", "-"}, *file, out, err) == 0);
    FUZZ_CHECK(dir.Read("CLASS25") == stored);
  }
  return 0;
}
