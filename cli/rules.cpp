// The options that choose how the transcript counts: --scale, --repeats and --order.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "cli/command.h"

namespace cli {
namespace {

// Turns the counting options into a Rules value, refusing unknown words with a Failure. The two
// word options are checked first and the grade scale file is read last, so a mistyped word is
// reported before a file is opened. Options not given leave the defaults of Rules in place.
gpa::GradeScale ReadScale(const std::string& path) {
  // Far beyond any scale; a larger file is no scale.
  constexpr std::size_t kLimit = 1u << 20;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot read " + path + ": " + std::strerror(errno)};
  std::string text;
  char buf[4096];
  while (text.size() <= kLimit && in.read(buf, sizeof buf).gcount() > 0) text.append(buf, static_cast<std::size_t>(in.gcount()));
  // Reaching the end of the file sets only the eof and fail bits; bad means that a read itself
  // failed.
  if (in.bad()) throw Failure{"cannot read " + path};
  // The loop stops once the text passes the limit, so a huge file is not read whole. Exactly
  // 1048576 bytes is still accepted.
  if (text.size() > kLimit) throw Failure{path + " is too large for a grade scale"};
  gpa::ScaleError error;
  std::optional<gpa::GradeScale> scale = gpa::ParseGradeScale(text, error);
  if (!scale) throw FileProblem{path + ":" + std::to_string(error.line) + ": " + error.what};
  return std::move(*scale);
}

}  // namespace

Rules ReadRules(const Arguments& args) {
  Rules rules;
  const std::string repeats = args.Get("repeats", "all");
  if (repeats == "latest") {
    rules.repeats = gpa::Repeats::Latest;
  } else if (repeats == "best") {
    // "all" has no branch of its own, since it means the default already in rules; "entry" below
    // works the same way.
    rules.repeats = gpa::Repeats::Best;
  } else if (repeats != "all") {
    throw Failure{"unknown --repeats '" + repeats + "' (all, latest or best)"};
  }
  const std::string order = args.Get("order", "entry");
  if (order == "date") {
    rules.order = gpa::TermOrder::Date;
  } else if (order != "entry") {
    throw Failure{"unknown --order '" + order + "' (entry or date)"};
  }
  // Has is asked first so that an empty file name is an error and not taken for an absent option.
  if (args.Has("scale")) {
    const std::string path = args.Get("scale", "");
    if (path.empty()) throw Failure{"--scale needs a file name"};
    rules.scale = ReadScale(path);
  }
  return rules;
}

}  // namespace cli
