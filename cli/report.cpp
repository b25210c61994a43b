// pelvar report: the transcript term by term, in one of five formats, and the chart.
#include <algorithm>
#include <cctype>
#include <ostream>
#include <optional>

#include "cli/command.h"
#include "cli/report_writers.h"

namespace cli {

namespace {

// The database file that path would replace, if any: its very file (through links),
// or a name the programs would take for it in its directory (any letter case). For
// CLASS25 and for CLASS2, the previous version's file that datalift reads.
std::optional<std::string_view> DatabaseFileAt(dos::FileOps& ops, const std::string& path,
                                               const std::string& directory) {
  const std::string target = classdb::ResolveLinks(path);
  const auto same = [&ops](const std::string& a, const std::string& b) {
    dos::FileStatus sa, sb;
    return ops.Status(a, dos::LinkFollow::Follow, sa) == 0 && ops.Status(b, dos::LinkFollow::Follow, sb) == 0 &&
           sa.device == sb.device && sa.inode == sb.inode;
  };
  const std::string name = dos::BaseName(target);
  for (const std::string_view database_name : {classdb::kDatabaseName, classdb::kOldDatabaseName}) {
    const std::string database = classdb::ResolveLinks(
        dos::JoinPath(directory.empty() ? "." : directory, classdb::ResolveDosName(directory, database_name)));
    const bool named_so = std::equal(name.begin(), name.end(), database_name.begin(), database_name.end(),
                                     [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
    if (same(target, database) || (named_so && same(dos::DirectoryOf(target), dos::DirectoryOf(database)))) {
      return database_name;
    }
  }
  return std::nullopt;
}

constexpr const char* kReportUsage =
    "Usage: pelvar [-C DIR] report [--format text|csv|json|markdown|html] [--chart FILE.svg]\n"
    "                              [--scale FILE] [--repeats all|latest|best] [--order entry|date]\n"
    "The G.P.A. term by term: each semester's classes, the credits attempted, the\n"
    "credits earned and the G.P.A. credits with their quality points and G.P.A., the\n"
    "same counted through each term, then the totals and the classes not counted.\n"
    "  --format F      text (the default), csv, json, markdown or html (a printable\n"
    "                  transcript); csv and json name the classes not counted on\n"
    "                  standard error\n"
    "  --chart FILE    also write an SVG line chart of the term and cumulative G.P.A.\n"
    "  --scale FILE    the grades' quality points from FILE instead of the built-in\n"
    "                  table (see the manual)\n"
    "  --repeats R     of a class taken more than once (same section and course\n"
    "                  number), count all attempts (the default), the latest or the best\n"
    "  --order O       terms in entry order (the default) or by date: year and season\n";

constexpr std::array<dos::Option, 5> kReportOptions{{{"format", 0, dos::OptionKind::Value},
                                                     {"chart", 0, dos::OptionKind::Value},
                                                     kScaleOption,
                                                     kRepeatsOption,
                                                     kOrderOption}};

constexpr std::array<std::string_view, 5> kFormats{"text", "csv", "json", "markdown", "html"};

int RunReport(const Arguments& args, const Context& context) {
  NoOperands(args);
  const std::string format = args.Get("format", "text");
  if (std::find(kFormats.begin(), kFormats.end(), format) == kFormats.end()) {
    throw Failure{"unknown format '" + format + "' (text, csv, json, markdown or html)"};
  }
  if (args.Has("chart") && args.Get("chart", "").empty()) throw Failure{"--chart needs a file name"};
  if (const auto database = args.Has("chart") ? DatabaseFileAt(context.file_ops, args.Get("chart", ""), context.directory)
                                              : std::nullopt) {
    throw Failure{"--chart " + args.Get("chart", "") +
                  (*database == classdb::kDatabaseName ? " would replace the class database"
                                                       : " would replace CLASS2, the previous version's class file")};
  }
  const Rules rules = ReadRules(args);
  Session session(context.directory, context.file_ops);
  session.store.Load(kReadOnly);
  const gpa::Transcript transcript = gpa::ComputeTranscript(session.store.classes, rules.ForTranscript());
  const Report report = MakeReport(transcript, rules.scale, format == "csv" ? ClassText::None : ClassText::Made);
  // The chart first: when it cannot be written, nothing else is.
  if (args.Has("chart")) WriteFileAtomically(context.file_ops, args.Get("chart", ""), ChartSvg(report));
  std::string text;
  if (format == "text") {
    const std::size_t width = std::max<std::size_t>(80, context.options.terminal_width);
    WriteText(text, report, {.width = width, .bars = context.options.out_is_terminal});
  }
  if (format == "html") WriteHtml(text, report);
  if (format == "markdown") WriteMarkdown(text, report);
  if (format == "csv" || format == "json") {
    if (format == "csv") WriteCsv(text, report);
    if (format == "json") WriteJson(text, report);
    // Beside the machine formats, so that they stay as they are parsed.
    if (!transcript.not_counted.empty()) {
      context.err << kNotCountedHeading << "\n";
      for (const auto& place : transcript.not_counted) context.err << "  " << NotCountedLine(report, place) << "\n";
    }
  }
  context.out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return 0;
}

}  // namespace

const Command kReportCommand{"report", kReportUsage, kReportOptions, RunReport};

}  // namespace cli
