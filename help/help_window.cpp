// The two windows of the help system: the paged topic window and the pick list that
// carries the topic index.
#include <algorithm>

#include "help/help.h"
#include "ui/format.h"

namespace help {

namespace {

constexpr std::uint8_t kLineEnd = 0x0D;
constexpr std::uint8_t kPageBreak = 0x0C;
constexpr std::uint8_t kTextEnd = 0x00;

constexpr std::string_view kExitPrompt = " Esc to exit ";
constexpr int kPromptLength = 13;

// Owns a built window: on any way out (a key script running dry in a test included)
// a window still shown is hidden, and the window is freed.
class WindowHold {
 public:
  explicit WindowHold(ui::Windows& windows) : windows_(windows) {}
  ~WindowHold() {
    if (window_ == nullptr) return;
    if (window_->Shown && windows_.TopWindow() == window_) ui::HideTopWindow(windows_);
    if (!window_->Shown) ui::FreeWindow(windows_, window_);
  }
  WindowHold(const WindowHold&) = delete;
  WindowHold& operator=(const WindowHold&) = delete;
  ui::Window*& Ref() { return window_; }
  ui::Window* Get() const { return window_; }

 private:
  ui::Windows& windows_;
  ui::Window* window_ = nullptr;
};

std::uint8_t ByteAt(std::span<const std::uint8_t> text, std::size_t pos) {
  return pos < text.size() ? text[pos] : kTextEnd;
}

}  // namespace

// ---------------------------------------------------------------- topic window

HelpPageTable ScanHelpPages(std::span<const std::uint8_t> text, int linesPerPage) {
  HelpPageTable table;
  std::size_t pageStart = 0;
  int lines = 0;
  HelpFlags flags{};
  HelpFlags startFlags = flags;

  // False when the table is full and the walk must stop.
  auto closePage = [&](std::size_t pos) {
    if (table.Pages == kMaxHelpPages) return false;
    table.Starts[table.Pages] = pageStart;
    table.Emphasis[table.Pages] = startFlags;
    ++table.Pages;
    pageStart = pos + 1;
    table.Starts[table.Pages] = pageStart;
    lines = 0;
    startFlags = flags;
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
        if (++lines == linesPerPage && !closePage(pos)) return table;
        break;
      case kPageBreak:
        if (pos == pageStart) {
          ++pageStart;
        } else if (!closePage(pos)) {
          return table;
        }
        break;
      case kTextEnd:
        if (pos != pageStart) closePage(pos);
        return table;
      default:
        break;
    }
  }
}

std::uint8_t HelpTextAttribute(const ColourSet& colours, const HelpFlags& flags) {
  if (flags[0]) return colours[3];
  if (flags[1]) return colours[4];
  if (flags[2]) return colours[5];
  return colours[1];
}

void RenderHelpPage(console::Console& console, std::span<const std::uint8_t> text,
                    std::size_t from, std::size_t to, int lastColumn,
                    const ColourSet& colours, HelpFlags flags) {
  int row = 1;
  int column = 2;
  std::uint8_t attr = HelpTextAttribute(colours, flags);
  console.ClearWindow();
  for (std::size_t pos = from; pos < to && pos < text.size(); ++pos) {
    const std::uint8_t b = text[pos];
    if (b == kLineEnd) {
      ++row;
      column = 2;
    } else if (b >= 1 && b <= 3) {
      flags[b - 1] = !flags[b - 1];
      attr = HelpTextAttribute(colours, flags);
    } else if (b == kPageBreak || b == kTextEnd) {
      return;
    } else {
      if (column <= lastColumn) {
        const char ch = static_cast<char>(b);
        console.PutTextInWindow(std::string_view(&ch, 1), row, column, attr);
      }
      ++column;
    }
  }
}

void DrawHelpPrompt(console::Console& console, int page, int pages, int row, int leftLimit,
                    int rightColumn, std::uint8_t attr) {
  int x = rightColumn - kPromptLength + 1;
  if (x < leftLimit) return;
  console.PutText(kExitPrompt, row, x, attr);
  if (pages == 1) return;
  x -= kPromptLength;
  if (x < leftLimit) return;
  std::string more = "    for more,";
  more[1] = page > 1 ? '\x18' : ' ';
  more[2] = page < pages ? '\x19' : ' ';
  console.PutText(more, row, x, attr);
}

bool ShowHelpTopic(console::Console& console, ui::Windows& windows, const HelpRecord* help,
                   std::uint16_t topic) {
  if (help == nullptr || topic == kTopicNone) return false;
  const std::span<const std::uint8_t> text = HelpTopicText(*help, topic);
  if (text.empty()) return false;
  const HelpPageTable table = ScanHelpPages(text, help->Rows - 2);
  if (table.Pages == 0) return false;
  const ColourSet* colours = HelpColoursFor(*help, console.Mode());
  if (colours == nullptr) return false;
  console.SetFrameChars(help->Frame);

  const std::string title = ReadHelpTopicName(*help, topic);
  const std::string header = title.empty() ? "" : (" " + title + " ").substr(0, 80);
  const int width = help->Header.Width;
  const int left = help->LeftColumn;
  const int top = help->TopRow;
  WindowHold window(windows);
  if (!ui::BuildWindow(windows, window.Ref(), left, top, left + width - 1, top + help->Rows - 1,
                       true, true, false, (*colours)[1], (*colours)[0], (*colours)[2], header)) {
    return false;
  }
  if (!ui::ShowWindow(windows, window.Get())) return false;
  console.HideCursor();

  int page = 1;
  int drawn = 0;
  for (;;) {
    if (page != drawn) {
      RenderHelpPage(console, text, table.Starts[page - 1], table.Starts[page], width - 3,
                     *colours, table.Emphasis[page - 1]);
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
  return true;  // the hold frees the window
}

// ---------------------------------------------------------------- pick list

namespace {

struct PickGeometry {
  int n = 0;
  int k = 1;
  int innerWidth = 0;
  int v = 0;  // visible rows
  int columnWidth = 0;
  int r = 0;  // rows per column
  bool wrap = false;
};

// False when nothing can be shown. With a window, shows it first when needed and
// measures its interior.
bool ComputeGeometry(ui::Windows& windows, ui::Window* window, const PickListSettings& s,
                     const PickItemText& itemText, PickGeometry& g) {
  if (window != nullptr) {
    if (!window->Shown && !ui::ShowWindow(windows, window)) return false;
    g.innerWidth = window->InnerRect.right - window->InnerRect.left + 1;
    g.v = window->InnerRect.bottom - window->InnerRect.top + 1;
  }
  if (g.k < 1) return false;  // no columns: nothing to lay out (and no division by 0)
  g.columnWidth = g.innerWidth / g.k;
  g.v = std::min({g.v, g.n, static_cast<int>(s.MaxRows)});
  g.r = (g.n + g.k - 1) / g.k;
  g.r = std::max(g.r, static_cast<int>(s.MinRows));
  g.r = std::min(g.r, g.n);
  g.v = std::min(g.v, g.r);
  g.wrap = g.v == g.r || !s.LimitWrap;
  return g.v > 0 && static_cast<bool>(itemText);
}

void DrawItem(console::Console& console, const PickGeometry& g, const PickItemText& itemText,
              int item, int row, int x, std::uint8_t attr) {
  std::string text = item <= g.n ? itemText(static_cast<std::uint16_t>(item)) : "";
  const auto width = static_cast<std::size_t>(std::max(g.columnWidth, 0));
  text = ui::PadRight(text, width).substr(0, width);
  console.PutTextInWindow(text, row, x, attr);
}

}  // namespace

bool PickFromList(console::Console& console, ui::Windows& windows,
                  const PickListSettings& settings, const PickItemText& itemText,
                  std::uint16_t n, int left, int top, int right, int bottom, bool framed,
                  std::uint8_t textAttr, std::uint8_t frameAttr, std::uint8_t headerAttr,
                  std::uint8_t selectAttr, std::string_view header,
                  const console::MenuKeySet& exitKeys, std::uint16_t& choiceRef,
                  console::MenuKeyChar& lastKey) {
  const int adj = framed ? -1 : 1;
  PickGeometry g;
  g.n = n;
  g.k = settings.Columns;
  g.innerWidth = right - left + adj;
  g.v = bottom - top + adj;
  if (!ComputeGeometry(windows, nullptr, settings, itemText, g)) return false;
  bottom = top + std::max(g.v, static_cast<int>(settings.MinRows)) - adj;

  WindowHold window(windows);
  if (!ui::BuildWindow(windows, window.Ref(), left, top, right, bottom, framed, true, false,
                       textAttr, frameAttr, headerAttr, header)) {
    return false;
  }
  if (!ComputeGeometry(windows, window.Get(), settings, itemText, g)) return false;

  int choice = choiceRef;
  if (choice < 1 || choice > g.n) choice = 1;
  int row = choice;

  std::uint16_t cursorPosition = 0;
  std::uint16_t cursorShape = 0;
  console.GetCursor(cursorPosition, cursorShape);
  if (settings.HideCursor) {
    console.HideCursor();
  } else {
    console.ShowCursor();
  }
  const bool breakStop = console.BreakStop();
  console.SetBreakStop(false);

  const int N = g.n;
  const int K = g.k;
  const int R = g.r;
  const int V = g.v;
  auto columnX = [&](int item) { return g.columnWidth * ((item - 1) / R) + 1; };
  bool first = true;
  int shownTop = 0;
  int shownChoice = 0;
  int shownRow = 0;
  for (;;) {
    // Normalise: the selection moves on the screen; the list scrolls only to keep it
    // visible, and never shows a last line below the end of a column.
    int rc = (choice - 1) % R + 1;
    row = std::min({row, rc, V});
    if (row < V - (R - rc)) row = V - (R - rc);
    if (row < 1) row = 1;
    const int firstShown = (choice - row) % R + 1;

    if (first || firstShown != shownTop) {
      for (int j = 0; j < K; ++j) {
        for (int line = 1; line <= V; ++line) {
          DrawItem(console, g, itemText, j * R + firstShown + line - 1, line,
                   g.columnWidth * j + 1, textAttr);
        }
      }
    } else if (choice != shownChoice || row != shownRow) {
      DrawItem(console, g, itemText, shownChoice, shownRow, columnX(shownChoice), textAttr);
    }
    const int x = columnX(choice);
    DrawItem(console, g, itemText, choice, row, x, selectAttr);
    console.MoveCursor(x, row);
    first = false;
    shownTop = firstShown;
    shownChoice = choice;
    shownRow = row;

    rc = (choice - 1) % R + 1;
    const console::KeyCode key = console.ReadKeyCode();
    lastKey = console::ToMenuKeyChar(key);
    if (exitKeys.Contains(lastKey)) break;

    auto upAtColumnTop = [&] {
      choice = choice == 1 ? N : choice - 1;
      row = V;
    };
    auto downWrapping = [&] {
      choice = choice == N ? 1 : choice + 1;
      row = 1;
    };
    switch (key.code) {
      case console::keys::kHome.code:
        choice = 1;
        break;
      case console::keys::kUp.code:
        if (rc != 1) {
          --choice;
          --row;
        } else if (g.wrap) {
          upAtColumnTop();
        }
        break;
      case console::keys::kPageUp.code: {
        const int step = std::min(rc - 1, V);
        if (step > 0) {
          choice -= step;
        } else if (g.wrap) {
          upAtColumnTop();
        }
        break;
      }
      case console::keys::kLeft.code:
        if (choice > R) {
          choice -= R;
        } else if (choice > 1) {
          choice = choice - 1 + (K - 1) * R;
          --row;
        } else if (g.wrap) {
          choice = K * R;
        }
        while (choice > N) choice -= R;
        break;
      case console::keys::kRight.code:
        if (choice + R <= N) {
          choice += R;
        } else if (rc != R) {
          choice = rc + 1;
          ++row;
        } else if (g.wrap) {
          choice = 1;
        }
        break;
      case console::keys::kEnd.code:
        choice = N;
        row = 1;
        break;
      case console::keys::kDown.code:
        if (rc != R && choice < N) {
          ++choice;
          ++row;
        } else if (g.wrap) {
          downWrapping();
        } else if (choice == N) {
          --row;
        }
        break;
      case console::keys::kPageDown.code: {
        const int step = std::min(R - rc, V);
        if (step > 0 && choice < N) {
          choice += step;
          if (choice > N) {
            choice = N;
            row = 1;
          }
        } else if (g.wrap) {
          downWrapping();
        }
        break;
      }
      default:
        break;
    }
  }

  console.SetBreakStop(breakStop);
  console.SetCursor(cursorPosition, cursorShape);
  choiceRef = static_cast<std::uint16_t>(choice);
  ui::HideTopWindow(windows);
  return true;
}

std::string HelpTopicItemText(const HelpRecord& help, std::uint16_t n) {
  return " " + ReadHelpTopicName(help, n);
}

std::uint16_t PickHelpTopic(console::Console& console, ui::Windows& windows,
                            PickListSettings& settings, const HelpRecord* help,
                            std::uint8_t leftColumn, std::uint8_t topRow,
                            std::uint8_t bottomRow, std::uint8_t columns) {
  if (help == nullptr) return kTopicNone;
  int right = leftColumn + columns * (help->Header.NameSize + 1) + 1;
  right = std::min(right, console.ScreenColumns());
  const ColourSet* colours = HelpColoursFor(*help, console.Mode());
  if (colours == nullptr) return kTopicNone;
  console.SetFrameChars(help->Frame);
  settings.Columns = columns;

  std::uint16_t choice = 1;
  console::MenuKeyChar lastKey = 0;
  const PickItemText itemText = [help](std::uint16_t item) {
    return HelpTopicItemText(*help, item);
  };
  const console::MenuKeySet exitKeys{console::menukeys::kEnter, console::menukeys::kEsc};
  if (PickFromList(console, windows, settings, itemText, help->Header.Topics, leftColumn,
                   topRow, right, bottomRow, true, (*colours)[1], (*colours)[0], (*colours)[2],
                   (*colours)[3], " Topics ", exitKeys, choice, lastKey) &&
      lastKey == console::menukeys::kEnter) {
    return choice;
  }
  return kTopicNone;
}

bool ShowHelpTopic(Help& help, std::uint16_t topic) {
  return ShowHelpTopic(help.console, help.windows, help.HelpHandle.get(), topic);
}

std::uint16_t PickHelpTopic(Help& help, std::uint8_t leftColumn, std::uint8_t topRow,
                            std::uint8_t bottomRow, std::uint8_t columns) {
  return PickHelpTopic(help.console, help.windows, help.PickList, help.HelpHandle.get(),
                       leftColumn, topRow, bottomRow, columns);
}

}  // namespace help
