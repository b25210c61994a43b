// pelvar report: the G.P.A. term by term, in one of four formats, and the chart.
#include <algorithm>
#include <cctype>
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
    "Usage: pelvar [-C DIR] report [--format text|csv|json|markdown] [--chart FILE.svg]\n"
    "The G.P.A. term by term: each semester's classes, counted credits, quality\n"
    "points and G.P.A., the cumulative figures through it, then the totals.\n"
    "  --format F      text (the default), csv, json or markdown\n"
    "  --chart FILE    also write an SVG line chart of the term and cumulative G.P.A.\n";

constexpr std::array<dos::Option, 2> kReportOptions{
    {{"format", 0, dos::OptionKind::Value}, {"chart", 0, dos::OptionKind::Value}}};

int Report(const Arguments& args, const Context& context) {
  NoOperands(args);
  const std::string format = args.Get("format", "text");
  if (format != "text" && format != "csv" && format != "json" && format != "markdown") {
    throw Failure{"unknown format '" + format + "' (text, csv, json or markdown)"};
  }
  if (args.Has("chart") && args.Get("chart", "").empty()) throw Failure{"--chart needs a file name"};
  if (const auto database = args.Has("chart") ? DatabaseFileAt(context.file_ops, args.Get("chart", ""), context.directory)
                                              : std::nullopt) {
    throw Failure{"--chart " + args.Get("chart", "") +
                  (*database == classdb::kDatabaseName ? " would replace the class database"
                                                       : " would replace CLASS2, the previous version's class file")};
  }
  Session session(context.directory, context.file_ops);
  session.store.Load(kReadOnly);
  const gpa::TermReport report = gpa::ComputeTermReport(session.store.classes);
  // The chart first: when it cannot be written, nothing else is.
  if (args.Has("chart")) WriteFileAtomically(context.file_ops, args.Get("chart", ""), ChartSvg(report));
  if (format == "text") WriteText(context.out, report, context.options.out_is_terminal);
  if (format == "csv") WriteCsv(context.out, report);
  if (format == "json") WriteJson(context.out, report);
  if (format == "markdown") WriteMarkdown(context.out, report);
  return 0;
}

}  // namespace

const Command kReportCommand{"report", kReportUsage, kReportOptions, Report};

}  // namespace cli
