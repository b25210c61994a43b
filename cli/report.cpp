// pelvar report: the G.P.A. term by term, in one of four formats, and the chart.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cli/command.h"
#include "cli/report_writers.h"

namespace cli {

namespace {

// True when path would replace the class database: its very file (through links), or
// a name the programs would take for CLASS25 in its directory (any letter case).
bool IsDatabaseFile(const std::string& path, const std::string& directory) {
  namespace fs = std::filesystem;
  const fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
  const fs::path target(classdb::ResolveLinks(path));
  const fs::path database(classdb::ResolveLinks((dir / classdb::ResolveDosName(directory, classdb::kDatabaseName)).string()));
  const auto same = [](const fs::path& a, const fs::path& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
  };
  const auto parent = [](const fs::path& p) { return p.has_parent_path() ? p.parent_path() : fs::path("."); };
  const std::string name = target.filename().string();
  const bool database_name = std::equal(name.begin(), name.end(), classdb::kDatabaseName.begin(),
                                        classdb::kDatabaseName.end(), [](char a, char b) {
                                          return std::toupper(static_cast<unsigned char>(a)) == b;
                                        });
  return same(target, database) || (database_name && same(parent(target), parent(database)));
}

constexpr const char* kReportUsage =
    "Usage: pelvar [-C DIR] report [--format text|csv|json|markdown] [--chart FILE.svg]\n"
    "The G.P.A. term by term: each semester's classes, counted credits, quality\n"
    "points and G.P.A., the cumulative figures through it, then the totals.\n"
    "  --format F      text (the default), csv, json or markdown\n"
    "  --chart FILE    also write an SVG line chart of the term and cumulative G.P.A.\n";

constexpr std::array<dos::Option, 2> kReportOptions{{{"format", 0, dos::OptionKind::Value}, {"chart", 0, dos::OptionKind::Value}}};

int Report(const Arguments& args, const Context& context) {
  NoOperands(args);
  const std::string format = args.Get("format", "text");
  if (format != "text" && format != "csv" && format != "json" && format != "markdown") {
    throw Failure{"unknown format '" + format + "' (text, csv, json or markdown)"};
  }
  if (args.Has("chart") && args.Get("chart", "").empty()) throw Failure{"--chart needs a file name"};
  if (args.Has("chart") && IsDatabaseFile(args.Get("chart", ""), context.directory)) {
    throw Failure{"--chart " + args.Get("chart", "") + " would replace the class database"};
  }
  Session session(context.directory, context.file_ops);
  session.store.Load(kReadOnly);
  const gpa::TermReport report = gpa::ComputeTermReport(session.store.classes);
  // The chart first: when it cannot be written, nothing else is.
  if (args.Has("chart")) WriteFileWhole(context.file_ops, args.Get("chart", ""), ChartSvg(report));
  if (format == "text") WriteText(context.out, report, context.options.out_is_terminal);
  if (format == "csv") WriteCsv(context.out, report);
  if (format == "json") WriteJson(context.out, report);
  if (format == "markdown") WriteMarkdown(context.out, report);
  return 0;
}

}  // namespace

const Command kReportCommand{"report", kReportUsage, kReportOptions, Report};

}  // namespace cli
