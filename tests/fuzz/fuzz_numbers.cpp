// The number parsers and FormatNumber on any text, mask and value.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "numbers/numbers.h"
#include "ui/entry.h"
#include "ui/format.h"
#include "fuzz_support.h"

namespace {

bool IsPicture(char c) { return std::string_view("#@*$-+,.").find(c) != std::string_view::npos; }

// The mask outside its numeric field comes back unchanged, and the result is as long
// as the mask.
void CheckFormat(const std::string& mask, numbers::Real48 value) {
  const std::string out = ui::FormatNumber(mask, value);
  FUZZ_CHECK(out.size() == mask.size());
  const std::size_t first = mask.find_first_of("#@*$-+,.");
  std::size_t last = first;
  while (last < mask.size() && IsPicture(mask[last])) ++last;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    FUZZ_CHECK((first != std::string::npos && i >= first && i < last) || out[i] == mask[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  numbers::Real48::Bytes raw{};
  for (auto& b : raw) b = in.ConsumeIntegral<std::uint8_t>();
  const numbers::Real48 value = numbers::Real48::FromBytes(raw);
  const int decimals = in.ConsumeIntegralInRange<int>(0, 20);
  const std::int32_t n = in.ConsumeIntegral<std::int32_t>();
  const std::string mask = in.ConsumeRandomLengthString(300);
  const std::string text = in.ConsumeRemainingBytesAsString();

  // Any text: the parsers answer, and a number they take is written back parseably.
  if (const auto parsed = ui::ParseReal(text)) CheckFormat("####.##", *parsed);
  ui::ParseLongInt(text);
  numbers::Real48::FromDecimal(text);
  CheckFormat(text, value);
  CheckFormat(mask, value);

  // Integers survive the trip through text; a decimal magnitude above 2^31 - 1 is
  // refused, so the one 32-bit value without a decimal form is the lowest.
  const auto parsed_n = ui::ParseLongInt(ui::NumberToText(n));
  FUZZ_CHECK(n == std::numeric_limits<std::int32_t>::min() ? !parsed_n : parsed_n == n);

  // Exact values: through double and back, and written with decimals then read again
  // to within half a unit of the last decimal (and the 39-bit truncation).
  const double v = value.ToDouble();
  FUZZ_CHECK(numbers::Real48::FromDouble(v) == value);
  const std::string fixed = (value.IsNegative() ? "-" : "") + ui::FixedText(value, decimals);
  const auto back = ui::ParseReal(fixed);
  FUZZ_CHECK(back.has_value());
  const double error = std::fabs(back->ToDouble() - v);
  FUZZ_CHECK(error <= 0.5 * std::pow(10.0, -decimals) + std::fabs(v) * std::ldexp(1.0, -38));
  return 0;
}
