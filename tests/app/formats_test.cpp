// The commands' CSV and JSON, each written and read back, and what the readers refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/formats.h"

namespace {

TEST(Csv, FieldsRoundTripThroughQuoting) {
  // The fields cover what can force quoting: a comma, a quote, and CR LF, LF or CR inside a field.
  // Empty fields stand in the middle, at the end and alone.
  const std::vector<std::vector<std::string>> records = {
      {"plain", "", "x"},
      {"a,b", "say \"hi\"", "\"", ""},
      {"two\r\nlines", "lf\nonly", "cr\ronly"},
      {""},
  };
  std::string text;
  // All the records are joined into one text before parsing, so the reader must also find where
  // each one ends.
  for (const auto& r : records) text += app::CsvRecordLine(r);
  // A quote inside a field is doubled and the field is wrapped in quotes, so a field of one quote
  // becomes four. The empty last field is written as nothing after its comma.
  EXPECT_EQ(app::CsvRecordLine(records[1]), "\"a,b\",\"say \"\"hi\"\"\",\"\"\"\",\r\n");
  const app::CsvParse parsed = app::ParseCsv(text);
  ASSERT_EQ(parsed.error, "");
  // The last record, one empty field, is an empty line: skipped.
  ASSERT_EQ(parsed.records.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(parsed.records[i].fields, records[i]);
  // A record's line is the one it starts on, so the breaks inside the third record do not move its
  // own number.
  EXPECT_EQ(parsed.records[1].line, 2u);
  EXPECT_EQ(parsed.records[2].line, 3u);

  // Lines are counted through quoted line breaks; LF and CR alone end records too.
  const app::CsvParse lines = app::ParseCsv("a\n\"b\nc\"\rd\r\n\ne");
  ASSERT_EQ(lines.records.size(), 4u);
  EXPECT_EQ(lines.records[2].fields, std::vector<std::string>{"d"});
  EXPECT_EQ(lines.records[2].line, 4u);
  EXPECT_EQ(lines.records[3].line, 6u);
}

TEST(Json, StringsEscapeAndParseBack) {
  // The NUL is added as a separate string of one character, because a literal converted to
  // std::string would end at it.
  const std::string text = std::string("q\" b\\ nl\n tab\t bell\x07 nul") + std::string(1, '\0') + " é";
  const std::string literal = app::JsonString(text);
  EXPECT_EQ(literal, "\"q\\\" b\\\\ nl\\n tab\\t bell\\u0007 nul\\u0000 é\"");
  const app::JsonParse parsed = app::ParseJson(literal);
  ASSERT_TRUE(parsed.value) << parsed.error;
  EXPECT_EQ(parsed.value->text, text);

  const app::JsonParse escapes = app::ParseJson("[\"\\u00e9\\ud83d\\ude00\\/\", -0.5e+3, true, null, {}]");
  ASSERT_TRUE(escapes.value) << escapes.error;
  // The surrogate pair d83d de00 joins to U+1F600, which is the four bytes F0 9F 98 80 in UTF-8.
  EXPECT_EQ(escapes.value->items[0].text, "é\xF0\x9F\x98\x80/");
  // A number keeps its spelling from the source, so the sign, point and exponent come back
  // unchanged.
  EXPECT_EQ(escapes.value->items[1].text, "-0.5e+3");
  EXPECT_EQ(escapes.value->items[2].kind, app::JsonValue::Kind::Boolean);
  EXPECT_EQ(escapes.value->items[3].kind, app::JsonValue::Kind::Null);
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
    SCOPED_TRACE(c.name);
    const app::JsonParse parsed = app::ParseJson(c.text);
    EXPECT_FALSE(parsed.value.has_value());
    // Message and line are compared exactly, so rewording an error in the parser means changing
    // this table as well.
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.error_line, c.line);
  }
}

TEST(Xml, EscapesMarkupInTextAndAttributes) {
  // The ampersands of the inserted entities must not be escaped again: < gives &lt; and not
  // &amp;lt;.
  EXPECT_EQ(app::XmlEscape("R&D <\"1\"> 'x'"), "R&amp;D &lt;&quot;1&quot;&gt; &apos;x&apos;");
}

}  // namespace
