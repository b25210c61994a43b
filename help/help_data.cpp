// The help block: opening it into a HelpRecord, and reading titles and texts from it.
#include <algorithm>

#include "help/help.h"
#include "help/help_block.h"

namespace help {

namespace {

// What a help record takes from the memory gate, counted as its DOS-era layout: two
// position bytes, two colour sets, the frame, the header, the row count and three far
// references.
constexpr std::size_t kHelpRecordBytes = 2 + 6 + 6 + 6 + kHelpHeaderSize + 1 + 3 * 4;

// The bytes are stored low byte first, so 2C 01 00 00 reads as 300. There is no bounds check here:
// the caller must know that four bytes are present at the offset.
std::uint32_t U32At(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

// The fixed-size span makes the caller prove that ten bytes exist. The magic is copied but not
// judged; OpenHelpData compares it.
HelpHeader DecodeHelpHeader(std::span<const std::uint8_t, kHelpHeaderSize> bytes) {
  HelpHeader h;
  std::copy(bytes.begin(), bytes.begin() + 4, h.Magic.begin());
  h.LargestTopic = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
  h.Topics = static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8);
  h.NameSize = bytes[8];
  h.Width = bytes[9];
  return h;
}

// Returns the same count that OpenHelpData took, so the gate's tally balances. A record made
// without a gate is just deleted.
void ReleaseHelpRecord::operator()(HelpRecord* record) const {
  delete record;
  if (gate != nullptr) gate->Release(kHelpRecordBytes);
}

std::span<const std::uint8_t> BuiltInHelpBlock() { return {HelpBlock, HelpBlockSize}; }

std::uint16_t OpenHelpData(console::Console& console, std::span<const std::uint8_t> block,
                           std::uint8_t left_column, std::uint8_t top_row,
                           std::uint8_t bottom_row, HelpRecordPtr& help) {
  // Drops the old record first, so its bytes are back in the gate before new ones are requested,
  // and each failing return leaves help empty.
  help.reset();
  console::AllocationGate& gate = console.Memory();
  if (!gate.TryAllocate(kHelpRecordBytes)) return kHelpNoMemory;
  // From here the pointer owns both the record and its gate count, so the early returns below give
  // both back.
  HelpRecordPtr record(new HelpRecord, ReleaseHelpRecord{&gate});

  static constexpr std::array<std::uint8_t, 4> kMagic{'K', 'V', 'H', '0'};
  if (block.size() < kHelpHeaderSize) return kHelpBadBlock;
  record->Block = block;
  record->Header = DecodeHelpHeader(block.first<kHelpHeaderSize>());
  if (record->Header.Magic != kMagic) return kHelpBadBlock;
  record->Names = kHelpHeaderSize;
  // With 11 topics and 31-byte names, the index starts at 10 + 11 * 31 = 351, and its 4-byte
  // offsets need a block of at least 395 bytes.
  record->Index = record->Names + std::size_t{record->Header.Topics} * record->Header.NameSize;
  // A block too short for its own name table and index would be read past its end.
  if (record->Index + 4 * std::size_t{record->Header.Topics} > block.size()) return kHelpBadBlock;

  record->TopRow = top_row;
  record->LeftColumn = left_column;
  // Both rows are included: 3 to 22 gives 20.
  record->Rows = static_cast<std::uint8_t>(bottom_row - top_row + 1);
  record->Colours = HelpColours;
  record->MonoColours = HelpMonoColours;
  record->Frame = console.GetFrameChars();
  help = std::move(record);
  return kHelpOpened;
}

std::string ReadHelpTopicName(const HelpRecord& help, std::uint16_t topic) {
  const std::size_t size = help.Header.NameSize;
  if (size == 0 || topic < 1 || topic > help.Header.Topics) return "";
  // Topics count from 1: with 31-byte records, topic 3 starts at 10 + 2 * 31 = 72. Its first byte
  // is the title's length.
  const std::size_t at = help.Names + (topic - 1) * size;
  if (at >= help.Block.size()) return "";
  // Cuts a stored length that would run beyond the end of the block.
  const std::size_t length = std::min<std::size_t>(help.Block[at], help.Block.size() - at - 1);
  return std::string(help.Block.begin() + static_cast<std::ptrdiff_t>(at + 1),
                     help.Block.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
}

std::span<const std::uint8_t> HelpTopicText(const HelpRecord& help, std::uint16_t topic) {
  if (topic < 1 || topic > help.Header.Topics) return {};
  // OpenHelpData has checked that the whole index lies inside the block, so a topic in range has
  // its four bytes. The offset itself is unchecked until the next line.
  const std::uint32_t offset = U32At(help.Block, help.Index + 4 * std::size_t{topic - 1u});
  if (offset >= help.Block.size()) return {};
  return help.Block.subspan(offset);
}

const ColourSet* HelpColoursFor(const HelpRecord& help, console::VideoMode mode) {
  switch (static_cast<int>(mode)) {
    case 0:
    case 2:
    case 7:
      return &help.MonoColours;
    case 1:
    case 3:
      return &help.Colours;
    default:
      return nullptr;
  }
}

}  // namespace help
