// The built-in help block, generated at build time from help/help.txt.
#pragma once

#include <cstddef>
#include <cstdint>

namespace help {

extern const std::uint8_t HelpBlock[];
extern const std::size_t HelpBlockSize;

// The topics of the built-in block by number; 0 stands for no topic.
inline constexpr std::uint16_t kTopicNone = 0;
inline constexpr std::uint16_t kTopicMainMenu = 1;
inline constexpr std::uint16_t kTopicUpdate = 2;
inline constexpr std::uint16_t kTopicViewRegular = 3;
inline constexpr std::uint16_t kTopicViewExtended = 4;
inline constexpr std::uint16_t kTopicDelete = 5;
inline constexpr std::uint16_t kTopicChange = 6;
inline constexpr std::uint16_t kTopicGradePoint = 7;
inline constexpr std::uint16_t kTopicSaveAndQuit = 8;
inline constexpr std::uint16_t kTopicQuit = 9;
inline constexpr std::uint16_t kTopicConverting = 10;
inline constexpr std::uint16_t kTopicRegistering = 11;

}  // namespace help
