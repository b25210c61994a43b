// pelvar what-if: the average needed over more credits to reach a target G.P.A.
#include <algorithm>
#include <optional>
#include <ostream>

#include "cli/command.h"
#include "cli/report_writers.h"
#include "gpa/gpa.h"

namespace cli {
namespace {

// Answers one question from the stored classes: what average over N more credits brings the
// cumulative G.P.A. to a target. Both options are checked in full before the store is loaded,
// read-only, and its total figures go with them to gpa::WhatIf. The answer is printed in two
// lines, and bad input leaves by a Failure.
constexpr const char* kWhatIfUsage =
    "Usage: pelvar [-C DIR] what-if --target GPA --credits N\n"
    "The average grade points needed over N more counted credits to bring the\n"
    "cumulative G.P.A. to GPA, and the lowest letter grade that reaches it.\n";

int WhatIf(const Arguments& args, const Context& context) {
  NoOperands(args);
  if (!args.Has("target") || !args.Has("credits")) throw Failure{"--target and --credits are both needed"};
  const std::string target_text = args.Get("target", "");
  const std::string credits_text = args.Get("credits", "");
  // Only digits and at most one point pass, which keeps out signs, exponents and blanks; a lone
  // point or an empty value is refused too.
  const bool plain = !target_text.empty() &&
                     target_text.find_first_not_of("0123456789.") == std::string::npos &&
                     std::count(target_text.begin(), target_text.end(), '.') <= 1 && target_text != ".";
  const std::optional<numbers::Real48> target = plain ? numbers::Real48::FromDecimal(target_text) : std::nullopt;
  // No lower bound is tested, because a minus sign has already been refused.
  if (!target || numbers::Real48::Of(4.0) < *target) {
    throw Failure{"--target must be a G.P.A. from 0.00 to 4.00, not '" + target_text + "'"};
  }
  // At most six digits, so stoll can neither overflow nor throw.
  const bool digits = !credits_text.empty() && credits_text.size() <= 6 &&
                      credits_text.find_first_not_of("0123456789") == std::string::npos;
  // Unusable text becomes 0 and so shares the error below with a real 0.
  const std::int64_t credits = digits ? std::stoll(credits_text) : 0;
  if (credits < 1) throw Failure{"--credits must be a whole number from 1 to 999999, not '" + credits_text + "'"};

  Session session(context.directory, context.file_ops);
  session.store.Load(kReadOnly);
  const gpa::TermReport report = gpa::ComputeTermReport(session.store.classes);
  const std::optional<numbers::Real48> now = gpa::GradePointAverage(report.total);
  std::ostream& out = context.out;
  out << "Now: " << report.total.credits << " credits, "
      << (now ? "G.P.A. " + Fixed2(*now) : std::string("no G.P.A.")) << "\n";
  const gpa::WhatIfAnswer answer = gpa::WhatIf(report.total, *target, credits);
  // A negative need means that the target would be met even with no more points, so it is shown as
  // 0.00.
  const std::string needed = answer.needed.IsNegative() ? "0.00" : Fixed2(answer.needed);
  // The target as given when it has more than two decimals (3.999 is not 4.00).
  const std::string exact = target->ShortestDecimal();
  const std::size_t point = exact.find('.');
  // The difference counts the point and the digits after it. For 3.999 it is 5 - 1 = 4, so the
  // text is kept as it is; for 3.5 it is 2, and Fixed2 gives 3.50.
  const std::string target_shown = point != std::string::npos && exact.size() - point > 3 ? exact : Fixed2(*target);
  out << "To reach " << target_shown << " over " << credits << (credits == 1 ? " more credit: " : " more credits: ")
      << needed
      << " needed on average, "
      << (answer.grade ? "lowest grade " + std::string(*answer.grade) : std::string("not reachable")) << "\n";
  // A target that cannot be reached is still an answer, so it returns 0 as well.
  return 0;
}

// These names must match the ones WhatIf asks for; both take a value.
constexpr std::array<dos::Option, 2> kWhatIfOptions{
    {{"target", 0, dos::OptionKind::Value}, {"credits", 0, dos::OptionKind::Value}}};

}  // namespace

const Command kWhatIfCommand{"what-if", kWhatIfUsage, kWhatIfOptions, WhatIf};

}  // namespace cli
