// pelvar report: the G.P.A. term by term, in one of four formats, and the chart.
#include <algorithm>
#include <cctype>

#include "cli/command.h"
#include "cli/report_writers.h"

namespace cli {

namespace {

// True when path would replace the class database: its very file (through links), or
// a name the programs would take for CLASS25 in its directory (any letter case).
bool IsDatabaseFile(dos::FileOps& ops, const std::string& path, const std::string& directory) {
  const std::string target = classdb::ResolveLinks(path);
  const std::string database = classdb::ResolveLinks(
      dos::JoinPath(directory.empty() ? "." : directory, classdb::ResolveDosName(directory, classdb::kDatabaseName)));
  const auto same = [&ops](const std::string& a, const std::string& b) {
    dos::FileStatus sa, sb;
    return ops.Status(a, dos::LinkFollow::Follow, sa) == 0 && ops.Status(b, dos::LinkFollow::Follow, sb) == 0 &&
           sa.device == sb.device && sa.inode == sb.inode;
  };
  const std::string name = dos::BaseName(target);
  const bool database_name = std::equal(name.begin(), name.end(), classdb::kDatabaseName.begin(),
                                        classdb::kDatabaseName.end(), [](char a, char b) {
                                          return std::toupper(static_cast<unsigned char>(a)) == b;
                                        });
  return same(target, database) || (database_name && same(dos::DirectoryOf(target), dos::DirectoryOf(database)));
}

constexpr const char* kReportUsage =
    "Usage: pelvar [-C DIR] report [--format text|csv|json|markdown] [--chart FILE.svg]\n"
    "The G.P.A. term by term: each semester's classes, counted credits, quality\n"
    "points and G.P.A., the cumulative figures through it, then the totals.\n"
    "  --format F      text (the default), csv, json or markdown\n"
    "  --chart FILE    also write an SVG line chart of the term and cumulative G.P.A.\n";

constexpr std::array<OptionSpec, 2> kReportOptions{{{"format", true}, {"chart", true}}};

int Report(const Arguments& args, const Context& context) {
  NoOperands(args);
  const std::string format = args.Get("format", "text");
  if (format != "text" && format != "csv" && format != "json" && format != "markdown") {
    throw Failure{"unknown format '" + format + "' (text, csv, json or markdown)"};
  }
  if (args.Has("chart") && args.Get("chart", "").empty()) throw Failure{"--chart needs a file name"};
  if (args.Has("chart") && IsDatabaseFile(context.file_ops, args.Get("chart", ""), context.directory)) {
    throw Failure{"--chart " + args.Get("chart", "") + " would replace the class database"};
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
