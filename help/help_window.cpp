// The two windows of the help system: the paged topic window, and the topic index on
// the pick list.
#include <algorithm>

#include "help/help.h"
#include "ui/format.h"

namespace help {

namespace {

constexpr std::uint8_t kLineEnd = 0x0D;
constexpr std::uint8_t kPageBreak = 0x0C;
constexpr std::uint8_t kTextEnd = 0x00;

constexpr std::string_view kExitPrompt = " Esc to exit ";
// Must equal the length of kExitPrompt. DrawHelpPrompt also relies on it for the paging text,
// which has the same 13 characters.
constexpr int kPromptLength = 13;

// Reading past the end yields the end byte, so ScanHelpPages stops even on a text that has none of
// its own.
std::uint8_t ByteAt(std::span<const std::uint8_t> text, std::size_t pos) {
  return pos < text.size() ? text[pos] : kTextEnd;
}

}  // namespace

// ---------------------------------------------------------------- topic window

HelpPageTable ScanHelpPages(std::span<const std::uint8_t> text, int lines_per_page) {
  // With two lines per page, the bytes A 0D B 0D C 00 give two pages: the second 0D closes page 1
  // at Starts 0, page 2 starts at 4, and Starts[2] is 6.
  HelpPageTable table;
  std::size_t page_start = 0;
  int lines = 0;
  HelpFlags flags{};
  // Emphasis can run across a page boundary, so the flags are saved as each page begins. That lets
  // any page be drawn without replaying the ones before it.
  HelpFlags start_flags = flags;

  // False when the table is full and the walk must stop.
  auto close_page = [&](std::size_t pos) {
    // Text beyond the twentieth page is left out of the table.
    if (table.Pages == kMaxHelpPages) return false;
    const auto closed = static_cast<std::size_t>(table.Pages);
    table.Starts[closed] = page_start;
    table.Emphasis[closed] = start_flags;
    ++table.Pages;
    page_start = pos + 1;
    // Written at each close, so the entry after the last page is valid as its end. The array's
    // extra element makes room for this after page 20.
    table.Starts[closed + 1] = page_start;
    lines = 0;
    start_flags = flags;
    return true;
  };

  for (std::size_t pos = 0;; ++pos) {
    const std::uint8_t b = ByteAt(text, pos);
    switch (b) {
      case 1:
      case 2:
      case 3:
        flags[b - 1] = !flags[b - 1];
        break;
      case kLineEnd:
        // The count is tested for equality after the increment, so a limit below 1 never matches
        // and only page breaks and the text end close pages.
        if (++lines == lines_per_page && !close_page(pos)) return table;
        break;
      case kPageBreak:
        // A break right at a page start, such as one following the line end that filled the page,
        // is stepped over and adds no empty page.
        if (pos == page_start) {
          ++page_start;
        } else if (!close_page(pos)) {
          return table;
        }
        break;
      case kTextEnd:
        // Text that ended exactly with a closed page adds nothing more, and an empty text leaves
        // Pages at 0, which ShowHelpTopic treats as nothing to show.
        if (pos != page_start) close_page(pos);
        return table;
      default:
        break;
    }
  }
}

// Flags may overlap, and the lowest-numbered one wins: with flags 1 and 2 both on, the result is
// colours[3].
std::uint8_t HelpTextAttribute(const ColourSet& colours, const HelpFlags& flags) {
  if (flags[0]) return colours[3];
  if (flags[1]) return colours[4];
  if (flags[2]) return colours[5];
  return colours[1];
}

void RenderHelpPage(console::Console& console, std::span<const std::uint8_t> text,
                    std::size_t from, std::size_t to, int last_column,
                    const ColourSet& colours, HelpFlags flags) {
  int row = 1;
  int column = 2;
  std::uint8_t attr = HelpTextAttribute(colours, flags);
  console.ClearWindow();
  // Both limits are needed: when a text lacks its end byte, the last page's end from ScanHelpPages
  // is one past the span's size.
  for (std::size_t pos = from; pos < to && pos < text.size(); ++pos) {
    const std::uint8_t b = text[pos];
    if (b == kLineEnd) {
      ++row;
      column = 2;
    } else if (b >= 1 && b <= 3) {
      // The flags are a by-value copy, so toggling them leaves the page table intact for the next
      // time this page is drawn. The byte itself takes up no column.
      flags[b - 1] = !flags[b - 1];
      attr = HelpTextAttribute(colours, flags);
    } else if (b == kPageBreak || b == kTextEnd) {
      return;
    } else {
      // The column advances even for dropped characters, so a long line is cut at the edge and
      // does not wrap; the next line end resets it.
      if (column <= last_column) {
        const char ch = static_cast<char>(b);
        console.PutTextInWindow(std::string_view(&ch, 1), row, column, attr);
      }
      ++column;
    }
  }
}

void DrawHelpPrompt(console::Console& console, int page, int pages, int row, int left_limit,
                    int right_column, std::uint8_t attr) {
  // The prompt's last character falls on right_column: with 78 it covers 66 to 78, and the paging
  // text then covers 53 to 65.
  int x = right_column - kPromptLength + 1;
  // A prompt that would start left of the limit is omitted whole. On a narrow window the paging
  // text goes first, as it needs 13 more columns.
  if (x < left_limit) return;
  console.PutText(kExitPrompt, row, x, attr);
  if (pages == 1) return;
  x -= kPromptLength;
  if (x < left_limit) return;
  std::string more = "    for more,";
  // Each arrow appears only if there is a page in that direction, so page 1 of 3 shows just the
  // down arrow.
  more[1] = page > 1 ? '\x18' : ' ';
  more[2] = page < pages ? '\x19' : ' ';
  console.PutText(more, row, x, attr);
}

bool ShowHelpTopic(console::Console& console, ui::Windows& windows, const HelpRecord* help,
                   std::uint16_t topic) {
  if (help == nullptr || topic == kTopicNone) return false;
  const std::span<const std::uint8_t> text = HelpTopicText(*help, topic);
  if (text.empty()) return false;
  // The two frame rows hold no text, so a window of 20 rows gives pages of 18 lines.
  const HelpPageTable table = ScanHelpPages(text, help->Rows - 2);
  if (table.Pages == 0) return false;
  const ColourSet* colours = HelpColoursFor(*help, console.Mode());
  if (colours == nullptr) return false;
  // Placed after the checks above, so those early returns leave the console's frame characters as
  // they were.
  console.SetFrameChars(help->Frame);

  const std::string title = ReadHelpTopicName(*help, topic);
  const std::string header = title.empty() ? "" : (" " + title + " ").substr(0, 80);
  const int width = help->Header.Width;
  const int left = help->LeftColumn;
  const int top = help->TopRow;
  ui::OwnedWindow window =
      ui::BuildWindow(windows, {left, top, left + width - 1, top + help->Rows - 1},
                      {.framed = true, .clear_on_show = true, .keep_contents = false},
                      (*colours)[1], (*colours)[0], (*colours)[2], header);
  if (!window || !ui::ShowWindow(windows, window.get())) return false;
  console.HideCursor();

  int page = 1;
  int drawn = 0;
  for (;;) {
    // Keys that do not change the page, such as Up on page 1, cause no redraw. Starting drawn at 0
    // forces the first one.
    if (page != drawn) {
      const auto at = static_cast<std::size_t>(page - 1);
      // Row and column are relative to the window here. At a width of 80 the interior is 78
      // columns and text uses 2 to 77, leaving a blank column on each side.
      RenderHelpPage(console, text, table.Starts[at], table.Starts[at + 1], width - 3, *colours,
                     table.Emphasis[at]);
      // The prompt goes over the bottom frame line in screen coordinates, kept between the two
      // corners. It is redrawn with the page because its arrows depend on the page number.
      DrawHelpPrompt(console, page, table.Pages, top + help->Rows - 1, left + 1,
                     left + width - 2, (*colours)[2]);
      drawn = page;
    }
    const console::KeyCode key = console.ReadKeyCode();
    if (key == console::keys::kEsc) break;
    if (key == console::keys::kHome) {
      page = 1;
    } else if (key == console::keys::kUp || key == console::keys::kPageUp) {
      if (page > 1) --page;
    } else if (key == console::keys::kEnd) {
      page = table.Pages;
    } else if (key == console::keys::kDown || key == console::keys::kPageDown) {
      if (page < table.Pages) ++page;
    }
  }
  ui::HideTopWindow(windows);
  return true;  // the owner frees the window
}

// ---------------------------------------------------------------- topic index

std::string HelpTopicItemText(const HelpRecord& help, std::uint16_t n) {
  return " " + ReadHelpTopicName(help, n);
}

std::uint16_t PickHelpTopic(console::Console& console, ui::Windows& windows,
                            ui::PickListSettings& settings, const HelpRecord* help,
                            std::uint8_t left_column, std::uint8_t top_row,
                            std::uint8_t bottom_row, std::uint8_t columns) {
  if (help == nullptr) return kTopicNone;
  // Each list column gets NameSize + 1 cells and the frame adds the rest: left 10, two columns and
  // 31-byte names give 10 + 2 * 32 + 1 = 75.
  int right = left_column + columns * (help->Header.NameSize + 1) + 1;
  right = std::min(right, console.ScreenColumns());
  const ColourSet* colours = HelpColoursFor(*help, console.Mode());
  if (colours == nullptr) return kTopicNone;
  console.SetFrameChars(help->Frame);
  settings.Columns = columns;

  std::uint16_t choice = 1;
  console::MenuKeyChar last_key = 0;
  const ui::PickItemText item_text = [help](std::uint16_t item) {
    return HelpTopicItemText(*help, item);
  };
  // Both keys end the list, so last_key is what separates a choice from a cancel.
  const console::MenuKeySet exit_keys{console::menukeys::kEnter, console::menukeys::kEsc};
  const ui::PickListBox box{.outer = {left_column, top_row, right, bottom_row},
                            .framed = true,
                            .text_attr = (*colours)[1],
                            .frame_attr = (*colours)[0],
                            .header_attr = (*colours)[2],
                            .select_attr = (*colours)[3],
                            .header = " Topics "};
  // The highlighted item counts only when Enter ended the list; after Esc the value in choice is
  // ignored and the result is kTopicNone.
  if (ui::PickFromList(windows, settings, item_text, help->Header.Topics, box, exit_keys, choice,
                       last_key) &&
      last_key == console::menukeys::kEnter) {
    return choice;
  }
  return kTopicNone;
}

// An empty HelpHandle passes a null pointer, which the longer overload answers with false.
bool ShowHelpTopic(Help& help, std::uint16_t topic) {
  return ShowHelpTopic(help.console, help.windows, help.HelpHandle.get(), topic);
}

// Uses the program's own pick_list settings, whose Columns value is overwritten once the longer
// overload has passed its checks.
std::uint16_t PickHelpTopic(Help& help, std::uint8_t left_column, std::uint8_t top_row,
                            std::uint8_t bottom_row, std::uint8_t columns) {
  return PickHelpTopic(help.console, help.windows, help.pick_list, help.HelpHandle.get(),
                       left_column, top_row, bottom_row, columns);
}

}  // namespace help
