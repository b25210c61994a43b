// The pick list: its geometry, the drawing of its lines and the selection loop.
#include "ui/pick_list.h"

#include <algorithm>

#include "ui/console_state.h"
#include "ui/format.h"

namespace ui {

namespace {

// Lets the user pick one numbered item from columns of text and hands back its number. The
// geometry is worked out twice: from the asked box, so that the window can be built at the height
// it needs, then from the interior of the shown window. The key loop works on the selected item
// and the screen row it should sit on; each pass brings the row into range, draws, then waits for
// a key. Key handling may therefore leave the row out of range, but must leave the item between 1
// and the item count.
struct PickGeometry {
  int n = 0;
  int k = 1;
  int inner_width = 0;
  int v = 0;  // visible rows
  int column_width = 0;
  int r = 0;  // rows per column
  bool wrap = false;
};

// False when nothing can be shown. With a window, shows it first when needed and
// measures its interior.
bool ComputeGeometry(Windows& windows, Window* window, const PickListSettings& s,
                     const PickItemText& item_text, PickGeometry& g) {
  if (window != nullptr) {
    if (!window->Shown && !ShowWindow(windows, window)) return false;
    g.inner_width = window->InnerRect.right - window->InnerRect.left + 1;
    g.v = window->InnerRect.bottom - window->InnerRect.top + 1;
  }
  if (g.k < 1) return false;  // no columns: nothing to lay out (and no division by 0)
  g.column_width = g.inner_width / g.k;
  g.v = std::min({g.v, g.n, static_cast<int>(s.MaxRows)});
  // Rounds up so that the columns hold every item: 10 items in 3 columns give (10 + 2) / 3 = 4
  // rows, filled as 1-4, 5-8 and 9-10.
  g.r = (g.n + g.k - 1) / g.k;
  g.r = std::max(g.r, static_cast<int>(s.MinRows));
  // Keeps r within n even for a large MinRows, so every row number is also a valid item of the
  // first column; the Left and Right keys rely on that.
  g.r = std::min(g.r, g.n);
  g.v = std::min(g.v, g.r);
  g.wrap = g.v == g.r || !s.LimitWrap;
  // No items makes v 0, so success also means r is at least 1 and can be divided by.
  return g.v > 0 && static_cast<bool>(item_text);
}

// Numbers past the last item are drawn as blanks, which wipes old text below a short column.
void DrawItem(console::Console& console, const PickGeometry& g, const PickItemText& item_text,
              int item, int row, int x, std::uint8_t attr) {
  std::string text = item <= g.n ? item_text(static_cast<std::uint16_t>(item)) : "";
  const auto width = static_cast<std::size_t>(std::max(g.column_width, 0));
  text = PadRight(text, width).substr(0, width);
  console.PutTextInWindow(text, row, x, attr);
}

}  // namespace

bool PickFromList(Windows& windows, const PickListSettings& settings,
                  const PickItemText& item_text, std::uint16_t n, const PickListBox& box,
                  const console::MenuKeySet& exit_keys, std::uint16_t& choice_ref,
                  console::MenuKeyChar& last_key) {
  console::Console& console = windows.console;
  const console::Rect& asked = box.outer;
  // Turns a corner difference into an interior size: corners 1 and 10 leave 10 - 1 - 1 = 8 cells
  // inside a frame, or 10 - 1 + 1 = 10 without one.
  const int adj = box.framed ? -1 : 1;
  PickGeometry g;
  g.n = n;
  g.k = settings.Columns;
  g.inner_width = asked.right - asked.left + adj;
  g.v = asked.bottom - asked.top + adj;
  if (!ComputeGeometry(windows, nullptr, settings, item_text, g)) return false;
  const int bottom = asked.top + std::max(g.v, static_cast<int>(settings.MinRows)) - adj;

  OwnedWindow window =
      BuildWindow(windows, {asked.left, asked.top, asked.right, bottom},
                  {.framed = box.framed, .clear_on_show = true, .keep_contents = false},
                  box.text_attr, box.frame_attr, box.header_attr, box.header);
  if (!window) return false;
  if (!ComputeGeometry(windows, window.get(), settings, item_text, g)) return false;

  int choice = choice_ref;
  if (choice < 1 || choice > g.n) choice = 1;
  int row = choice;

  // Declared after the window so that it is destroyed first, while the window is still shown.
  ConsoleStateGuard state(console);
  if (settings.HideCursor) {
    console.HideCursor();
  } else {
    console.ShowCursor();
  }

  const int N = g.n;
  const int K = g.k;
  const int R = g.r;
  const int V = g.v;
  auto column_x = [&](int item) { return g.column_width * ((item - 1) / R) + 1; };
  bool first = true;
  int shown_top = 0;
  int shown_choice = 0;
  int shown_row = 0;
  for (;;) {
    // Normalise: the selection moves on the screen; the list scrolls only to keep it
    // visible, and never shows a last line below the end of a column.
    int rc = (choice - 1) % R + 1;
    row = std::min({row, rc, V});
    if (row < V - (R - rc)) row = V - (R - rc);
    if (row < 1) row = 1;
    const int first_shown = (choice - row) % R + 1;

    if (first || first_shown != shown_top) {
      for (int j = 0; j < K; ++j) {
        for (int line = 1; line <= V; ++line) {
          DrawItem(console, g, item_text, j * R + first_shown + line - 1, line,
                   g.column_width * j + 1, box.text_attr);
        }
      }
    } else if (choice != shown_choice || row != shown_row) {
      // The list has not scrolled, so repainting the old selection in the plain colour is enough.
      DrawItem(console, g, item_text, shown_choice, shown_row, column_x(shown_choice),
               box.text_attr);
    }
    const int x = column_x(choice);
    DrawItem(console, g, item_text, choice, row, x, box.select_attr);
    console.MoveCursor(row, x);
    first = false;
    shown_top = first_shown;
    shown_choice = choice;
    shown_row = row;

    rc = (choice - 1) % R + 1;
    const console::KeyCode key = console.ReadKeyCode();
    last_key = console::ToMenuKeyChar(key);
    // Tested before navigation, so an arrow key in exit_keys ends the list instead of moving.
    if (exit_keys.Contains(last_key)) break;

    auto up_at_column_top = [&] {
      choice = choice == 1 ? N : choice - 1;
      row = V;
    };
    auto down_wrapping = [&] {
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
          up_at_column_top();
        }
        break;
      case console::keys::kPageUp.code: {
        const int step = std::min(rc - 1, V);
        if (step > 0) {
          choice -= step;
        } else if (g.wrap) {
          up_at_column_top();
        }
        break;
      }
      case console::keys::kLeft.code:
        if (choice > R) {
          choice -= R;
        } else if (choice > 1) {
          // Goes one row up in the last column, then back by whole columns while past N: with N =
          // 10, K = 3, R = 4, item 4 gives 11, then 7.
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
        // Row 1 asks for the furthest scroll; the next pass lowers the selection if lines would
        // run out.
        row = 1;
        break;
      case console::keys::kDown.code:
        if (rc != R && choice < N) {
          ++choice;
          ++row;
        } else if (g.wrap) {
          down_wrapping();
        } else if (choice == N) {
          // The last item of a short column stays selected while the list scrolls on, revealing
          // the longer columns' remaining rows.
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
          down_wrapping();
        }
        break;
      }
      default:
        break;
    }
  }

  choice_ref = static_cast<std::uint16_t>(choice);
  return true;  // the guard puts the cursor back, then the owner hides and frees the window
}

}  // namespace ui
