// The help system: the built-in help block and its reader, the help topic window, the
// topic index on the toolkit's pick list, and the F1 key that pops help up at any key
// wait by sitting in front of the console's keyboard service.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "dos/dos.h"
#include "help/help_block.h"
#include "ui/pick_list.h"
#include "ui/window.h"

namespace help {

// Topic numbers are in help/help_block.h.

// ---------------------------------------------------------------- help data

// OpenHelpData results.
inline constexpr std::uint16_t kHelpOpened = 0;
inline constexpr std::uint16_t kHelpNoMemory = 203;
inline constexpr std::uint16_t kHelpBadBlock = 106;

// Six attributes by role: frame, text, header and paging prompt, emphasis 1 (also the
// index's selection bar), emphasis 2, emphasis 3.
using ColourSet = std::array<std::uint8_t, 6>;
inline constexpr ColourSet HelpColours{0x71, 0x30, 0x71, 0x1F, 0x3E, 0x31};
inline constexpr ColourSet HelpMonoColours{0x07, 0x07, 0x0F, 0x70, 0x0F, 0x01};

inline constexpr std::size_t kHelpHeaderSize = 10;

// The block's first 10 bytes, decoded.
struct HelpHeader {
  std::array<std::uint8_t, 4> Magic{};
  std::uint16_t LargestTopic = 0;  // bytes of the largest text, end byte included
  std::uint16_t Topics = 0;
  std::uint8_t NameSize = 0;       // bytes of one name record
  std::uint8_t Width = 0;          // help window columns, frame included
};
HelpHeader DecodeHelpHeader(std::span<const std::uint8_t, kHelpHeaderSize> bytes);

struct HelpRecord {
  std::uint8_t TopRow = 0;
  std::uint8_t LeftColumn = 0;
  ColourSet Colours{};
  ColourSet MonoColours{};
  console::FrameChars Frame{};
  HelpHeader Header;
  std::uint8_t Rows = 0;  // window height, frame included
  std::span<const std::uint8_t> Block;
  std::size_t Names = 0;  // offset of the first name record in Block
  std::size_t Index = 0;  // offset of the offset index in Block
};

// Gives the record's bytes back to the memory gate it came from.
struct ReleaseHelpRecord {
  console::AllocationGate* gate = nullptr;
  void operator()(HelpRecord* record) const;
};
using HelpRecordPtr = std::unique_ptr<HelpRecord, ReleaseHelpRecord>;

// The block linked into the program.
std::span<const std::uint8_t> BuiltInHelpBlock();

// 0 with help set; 203 (no memory) or 106 (not a help block) with help empty. The
// record is counted against console.Memory(). The frame characters are the console's
// current ones.
std::uint16_t OpenHelpData(console::Console& console, std::span<const std::uint8_t> block,
                           std::uint8_t left_column, std::uint8_t top_row,
                           std::uint8_t bottom_row, HelpRecordPtr& help);

// The title in name record number topic; "" for a topic outside 1..Topics.
std::string ReadHelpTopicName(const HelpRecord& help, std::uint16_t topic);

// The topic's text from its first byte to the end of the block; empty for a topic
// outside 1..Topics or an offset outside the block.
std::span<const std::uint8_t> HelpTopicText(const HelpRecord& help, std::uint16_t topic);

// The colour set for a video mode (colour: Colours, monochrome: MonoColours); none
// for a mode that has no set.
const ColourSet* HelpColoursFor(const HelpRecord& help, console::VideoMode mode);

// ---------------------------------------------------------------- help window

inline constexpr int kMaxHelpPages = 20;

// The three emphasis flags, flag 1 first.
using HelpFlags = std::array<bool, 3>;

struct HelpPageTable {
  int Pages = 0;
  // Starts[k - 1] is the first byte of page k; Starts[Pages] is one past page Pages.
  std::array<std::size_t, kMaxHelpPages + 1> Starts{};
  std::array<HelpFlags, kMaxHelpPages> Emphasis{};  // flags in force at each page start
};

// Splits a topic text into pages of at most lines_per_page lines. The end of the span
// counts as the end byte.
HelpPageTable ScanHelpPages(std::span<const std::uint8_t> text, int lines_per_page);

// Emphasis 1 over 2 over 3 over plain text.
std::uint8_t HelpTextAttribute(const ColourSet& colours, const HelpFlags& flags);

// Clears the active window and draws text[from, to) from interior column 2, dropping
// characters past last_column.
void RenderHelpPage(console::Console& console, std::span<const std::uint8_t> text,
                    std::size_t from, std::size_t to, int last_column,
                    const ColourSet& colours, HelpFlags flags);

// " Esc to exit " right-aligned at right_column on row, and before it, when there is
// more than one page, the arrows (18h up, 19h down) and " for more,".
void DrawHelpPrompt(console::Console& console, int page, int pages, int row, int left_limit,
                    int right_column, std::uint8_t attr);

// Shows the topic in its window and pages through it until Esc; the screen is put
// back afterwards. False when nothing was shown (no help, topic 0, no page, a video
// mode without colours, no memory for the window). Leaves the console's frame
// characters set to the record's.
bool ShowHelpTopic(console::Console& console, ui::Windows& windows, const HelpRecord* help,
                   std::uint16_t topic);

// ---------------------------------------------------------------- topic index

// A blank and the topic's title.
std::string HelpTopicItemText(const HelpRecord& help, std::uint16_t n);

// The topic index: the chosen topic, 0 when none (Esc, no help, no colours, no window).
// The index sets settings.Columns to columns before each list.
std::uint16_t PickHelpTopic(console::Console& console, ui::Windows& windows,
                            ui::PickListSettings& settings, const HelpRecord* help,
                            std::uint8_t left_column, std::uint8_t top_row,
                            std::uint8_t bottom_row, std::uint8_t columns);

// ---------------------------------------------------------------- help key

inline constexpr std::size_t kHelpKeyStackSize = 2000;

// The help system's state in one program.
struct Help {
  Help(console::Console& c, ui::Windows& w) : console(c), windows(w) {}
  ~Help();  // takes the hook out if it is still in
  Help(const Help&) = delete;
  Help& operator=(const Help&) = delete;

  console::Console& console;
  ui::Windows& windows;
  HelpRecordPtr HelpHandle;  // the open help data; empty when opening failed

  std::uint16_t CurrentHelpTopic = kTopicNone;  // what F1 shows; 0 shows nothing
  bool ReturnAfterHelp = false;  // after help, hand the waiting read key word 0
  bool HelpKeyInstalled = false;
  bool HelpKeyBusy = false;      // showing help: reads go straight to the previous service
  console::KeyCode HelpHotKey{};
  const HelpRecord* HelpKeyRecord = nullptr;
  console::KeyboardService previous_keyboard_service;
  ui::PickListSettings pick_list;

  // Where RemoveHelpKey is registered, so that it can take itself out.
  dos::ExitSteps* exit_steps = nullptr;
  int exit_step = 0;
};

// The topic window and the index on the program's own help data.
bool ShowHelpTopic(Help& help, std::uint16_t topic);
std::uint16_t PickHelpTopic(Help& help, std::uint8_t left_column, std::uint8_t top_row,
                            std::uint8_t bottom_row, std::uint8_t columns);

// Puts the help key in front of the console's keyboard service and registers
// RemoveHelpKey as an exit step, when not yet installed and the largest free block
// holds the handler's stack. In every case sets the hot key and the record.
void InstallHelpKey(Help& help, const HelpRecord* record, console::KeyCode hot,
                    dos::ExitSteps& exit_steps);

// One read through the hook: the hot key shows CurrentHelpTopic and is never handed
// on; after help, key word 0 when ReturnAfterHelp, else the next key read the same way.
console::KeyCode HelpKeyHandler(Help& help);

// Puts the previous keyboard service back; does nothing when not installed.
void RemoveHelpKey(Help& help);

}  // namespace help
