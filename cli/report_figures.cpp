// Figures and stored text as every report writes them.
#include <cstdint>
#include <optional>

#include "cli/report_writers.h"
#include "text/text.h"

namespace cli {

// Stored text as a person sees it on the screen (a 0 byte as a blank).
std::string Shown(std::string_view cp437) {
  std::string out;
  for (char c : cp437) out.append(text::Cp437ToUtf8(static_cast<std::uint8_t>(c)));
  return out;
}

std::string Fixed2(numbers::Real48 value) { return (value.IsNegative() ? "-" : "") + numbers::FixedText(value, 2); }

std::string GpaText(const gpa::GpaFigures& f) {
  const std::optional<numbers::Real48> average = gpa::GradePointAverage(f);
  return average ? Fixed2(*average) : std::string();
}

}  // namespace cli
