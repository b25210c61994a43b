// The built-in help block, generated at build time from help/help.txt.
#pragma once

#include <cstddef>
#include <cstdint>

namespace help {

extern const std::uint8_t HelpBlock[];
extern const std::size_t HelpBlockSize;

}  // namespace help
