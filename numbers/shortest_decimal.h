// The general search behind Real48::ShortestDecimal, which takes a 64-bit shortcut for
// short decimals (internal to numbers; tests compare the two).
#pragma once

#include <string>

#include "numbers/numbers.h"

namespace numbers {

std::string ShortestDecimalBySearch(const Real48& value);

}  // namespace numbers
