// CSV and JSON, each written and read back, what the readers refuse, and XML escaping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"

namespace {

// All records go into one text that is parsed once, so the test covers where a record ends as well
// as how its fields are quoted.
TEST(Csv, FieldsRoundTripThroughQuoting) {
  const std::vector<std::vector<std::string>> records = {
      {"plain", "", "x"},
      {"a,b", "say \"hi\"", "\"", ""},
      {"two\r\nlines", "lf\nonly", "cr\ronly"},
      {""},
  };
  std::string text;
  for (const auto& r : records) text += formats::CsvRecordLine(r);
  // Only fields that need quotes get them, and a quote inside is doubled: the field holding one
  // quote becomes four. The empty last field is just the comma before the CR LF.
  EXPECT_EQ(formats::CsvRecordLine(records[1]), "\"a,b\",\"say \"\"hi\"\"\",\"\"\"\",\r\n");
  const formats::CsvParse parsed = formats::ParseCsv(text);
  ASSERT_EQ(parsed.error, "");
  // The last record, one empty field, is an empty line: skipped.
  ASSERT_EQ(parsed.records.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(parsed.records[i].fields, records[i]);
  // A record's line is the one it starts on, counted from 1: the third record holds line breaks of
  // its own but still reports 3.
  EXPECT_EQ(parsed.records[1].line, 2u);
  EXPECT_EQ(parsed.records[2].line, 3u);

  // Lines are counted through quoted line breaks; LF and CR alone end records too.
  const formats::CsvParse lines = formats::ParseCsv("a\n\"b\nc\"\rd\r\n\ne");
  ASSERT_EQ(lines.records.size(), 4u);
  EXPECT_EQ(lines.records[2].fields, std::vector<std::string>{"d"});
  EXPECT_EQ(lines.records[2].line, 4u);
  EXPECT_EQ(lines.records[3].line, 6u);
}

TEST(Json, StringsEscapeAndParseBack) {
  // The NUL is added as a string of its own, because a literal converted to std::string stops at
  // its first NUL.
  const std::string text = std::string("q\" b\\ nl\n tab\t bell\x07 nul") + std::string(1, '\0') + " é";
  const std::string literal = formats::JsonString(text);
  EXPECT_EQ(literal, "\"q\\\" b\\\\ nl\\n tab\\t bell\\u0007 nul\\u0000 é\"");
  const formats::JsonParse parsed = formats::ParseJson(literal);
  ASSERT_TRUE(parsed.value) << parsed.error;
  EXPECT_EQ(parsed.value->text, text);

  const formats::JsonParse escapes = formats::ParseJson("[\"\\u00e9\\ud83d\\ude00\\/\", -0.5e+3, true, null, {}]");
  ASSERT_TRUE(escapes.value) << escapes.error;
  // The surrogate pair d83d, de00 joins into U+1F600, four bytes in UTF-8.
  EXPECT_EQ(escapes.value->items[0].text, "é\xF0\x9F\x98\x80/");
  // A number keeps its spelling in text, exponent sign included.
  EXPECT_EQ(escapes.value->items[1].text, "-0.5e+3");
  EXPECT_EQ(escapes.value->items[2].kind, formats::JsonValue::Kind::Boolean);
  EXPECT_EQ(escapes.value->items[3].kind, formats::JsonValue::Kind::Null);
}

// An object of n keys "k\n0", "k\n1", ..., not yet closed.
std::string ManyKeys(int n) {
  std::string text = "{";
  for (int i = 0; i < n; ++i) text += (i == 0 ? "\"k\\n" : ", \"k\\n") + std::to_string(i) + "\": 0";
  return text;
}

TEST(Json, StrictAboutWhatIsNoJson) {
  const struct {
    const char* name;
    std::string text;
    std::string error;
    std::size_t line;
  } cases[] = {
      {"empty", "", "a JSON value is missing at the end of the text", 1},
      {"trailing comma in an array", "[1,\n2,\n]", "not a JSON value", 3},
      {"trailing comma in an object", "{\"a\": 1,}", "an object key (a string) is expected", 1},
      {"a repeated key", "{\"a\": 1,\n \"a\": 2}", "the key \"a\" appears twice", 2},
      {"a repeated key after many, escaped", ManyKeys(50000) + ",\n\"k\\n7\": 0}",
       "the key \"k\\n7\" appears twice", 2},
      {"leading zero", "[01]", "a number with a leading zero", 1},
      {"a bare point", "[1.]", "a number needs digits after its point", 1},
      {"plus sign", "[+1]", "not a JSON value", 1},
      {"lone high surrogate", "\"\\ud83d\"", "a lone high surrogate in a \\u escape", 1},
      {"lone low surrogate", "\"\\ude00\"", "a lone low surrogate in a \\u escape", 1},
      {"unknown escape", "\"\\x41\"", "an unknown escape \\x in a string", 1},
      {"raw line break in a string", "\"a\nb\"", "a control character inside a string", 1},
      {"string not closed", "\"abc", "a string is not closed", 1},
      {"two values", "{} {}", "text after the end of the JSON value", 1},
      {"a comment", "// x\n{}", "not a JSON value", 1},
      {"single quotes", "{'a': 1}", "an object key (a string) is expected", 1},
      {"nested too deeply", std::string(100, '[') + std::string(100, ']'), "JSON nested too deeply", 1},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message; the EXPECTs below let the remaining cases run.
    SCOPED_TRACE(c.name);
    const formats::JsonParse parsed = formats::ParseJson(c.text);
    EXPECT_FALSE(parsed.value.has_value());
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.error_line, c.line);
  }
}

// The layouts the reports use: blocks a member a line, one-line objects inside them
// (with everything inside those on the line too), empty containers closed at once.
TEST(JsonWriter, LinesAndOneLineLayoutsParseBack) {
  using Layout = formats::JsonWriter::Layout;
  std::string text;
  formats::JsonWriter json(text);
  json.BeginObject();
  json.Key("none");
  json.BeginArray();
  json.EndArray();
  json.Key("rows");
  json.BeginArray();
  for (int i = 1; i <= 2; ++i) {
    json.BeginObject(Layout::OneLine);
    json.Key("n");
    json.Number(std::int64_t{i});
    json.Key("tags");
    json.BeginArray();  // inside a one-line object: one line too
    json.String("a\"b");
    json.Null();
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.Key("total");
  // A number passed as text is written as it stands, so the trailing zero of -3.70 survives.
  json.Number("-3.70");
  json.EndObject();
  EXPECT_EQ(text,
            "{\n"
            "  \"none\": [],\n"
            "  \"rows\": [\n"
            "    {\"n\": 1, \"tags\": [\"a\\\"b\", null]},\n"
            "    {\"n\": 2, \"tags\": [\"a\\\"b\", null]}\n"
            "  ],\n"
            "  \"total\": -3.70\n"
            "}\n");
  EXPECT_TRUE(formats::ParseJson(text).value.has_value());
}

TEST(Xml, EscapesMarkupInTextAndAttributes) {
  // The ampersands that the replacements bring in are not escaped again.
  EXPECT_EQ(formats::XmlEscape("R&D <\"1\"> 'x'"), "R&amp;D &lt;&quot;1&quot;&gt; &apos;x&apos;");
  // Each channel takes two lowercase hex digits, zero padded, so 0x00 gives 00.
  EXPECT_EQ(formats::HexColour(0xAA, 0x55, 0x00), "#aa5500");
}

}  // namespace
