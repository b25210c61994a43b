// Menus: building the boxes and items, drawing them, the keys of a choice, and the
// clock of the main menu.
#include "ui/menu.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace ui {

namespace {

// A box's buffers exist only while it is shown: saving asks the memory gate for them
// and restoring gives them back.
constexpr auto kBoxBuffers = console::Console::Gate::Counted;

// Saturates instead of wrapping: 300 becomes 255 and -5 becomes 0, so a box placed too far out
// never reappears at the opposite edge.
std::uint8_t ToByte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// A submenu holds no pointer to its parent; the parent is the entry just below the top of the
// stack. With only the root open there is none.
Submenu* ParentOf(const Menu& menu) {
  const auto n = menu.OpenSubmenus.size();
  return n >= 2 ? menu.OpenSubmenus[n - 2] : nullptr;
}

// Looks at the current item only, so the answer changes as the highlight moves.
bool HasChild(const Submenu& s) {
  return s.CurrentItem != nullptr && s.CurrentItem->ChildSubmenu != nullptr;
}

// Coordinates count from 1. A frameless vertical box without items has Bottom = Top - 1 and so no
// cells, as has a box whose Left or Top lies past the edge that ClampToScreen cut it to.
bool BoxHasCells(const Submenu& s) {
  return s.Left >= 1 && s.Top >= 1 && s.Left <= s.Right && s.Top <= s.Bottom;
}

bool HasHelpRow(const console::Console& con, const Submenu& s) {
  return s.HelpRow != 0 && s.HelpRow <= con.ScreenRows();
}

// Each row of the rectangle written as blanks in one attribute.
void FillBox(console::Console& con, int left, int top, int right, int bottom, std::uint8_t attr) {
  // Without this test a negative width would turn into a huge string length.
  if (left > right) return;
  const std::string blanks(static_cast<std::size_t>(right - left + 1), ' ');
  for (int row = top; row <= bottom; ++row) con.PutText(blanks, row, left, attr);
}

// CurrentItem has to change before the drawing, because DrawMenuItem picks the highlight by
// comparing the item with s.CurrentItem. When old and now are the same item it is drawn once.
void SetCurrentItem(Menus& menus, Submenu& s, MenuItem* old, MenuItem* now) {
  s.CurrentItem = now;
  if (old != nullptr && old != now) DrawMenuItem(menus, s, *old);
  if (now != nullptr) DrawMenuItem(menus, s, *now);
}

// Moves wrap round: stepping back from the first item lands on the last. An empty box has no
// current item and is left alone.
void StepBack(Menus& menus, Submenu& s) {
  MenuItem* old = s.CurrentItem;
  if (old == nullptr) return;
  SetCurrentItem(menus, s, old, old == s.FirstItem ? s.LastItem : old->PrevItem);
}

void StepForward(Menus& menus, Submenu& s) {
  MenuItem* old = s.CurrentItem;
  if (old == nullptr) return;
  SetCurrentItem(menus, s, old, old == s.LastItem ? s.FirstItem : old->NextItem);
}

// A box is drawn only once it is on the stack, so that CloseMenu always finds it.
void OpenChild(Menus& menus, Menu& menu, Submenu* child) {
  // Neither failure is reported to the caller. Both set MenuError, which the loop in
  // ChooseMenuItem tests before it reads another key.
  if (PushSubmenu(menus, menu, child)) DrawSubmenu(menus, *child);
}

// Visits closed boxes too, through the items' ChildSubmenu links. The links must form a tree: a
// box reachable from itself would recurse without end.
void RewindSubmenu(Submenu& s) {
  s.CurrentItem = s.FirstItem;
  for (MenuItem* item = s.FirstItem; item != nullptr; item = item->NextItem) {
    if (item->ChildSubmenu != nullptr) RewindSubmenu(*item->ChildSubmenu);
  }
}

// Restores the text hook that was in force when a choice began, on every way out.
class ActiveHookScope {
 public:
  // Keeps the pointer, not a copy, so the hook must outlive the scope. Putting back the previous
  // value instead of null lets one choice run inside another.
  ActiveHookScope(Menus& menus, const TextHook* hook)
      : menus_(menus), previous_(menus.active_text_hook) {
    menus_.active_text_hook = hook;
  }
  ~ActiveHookScope() { menus_.active_text_hook = previous_; }
  ActiveHookScope(const ActiveHookScope&) = delete;
  ActiveHookScope& operator=(const ActiveHookScope&) = delete;

 private:
  Menus& menus_;
  const TextHook* previous_;
};

}  // namespace

// Resets the flags and pointers only; menus built earlier stay in the owned vectors.
void InitMenus(Menus& menus) {
  menus.MenuError = false;
  menus.BuildingMenu = nullptr;
  menus.HideMenuCursor = true;
  menus.active_text_hook = nullptr;
}

// ---------------------------------------------------------------- building

int BorderWidth(const Submenu& s) {
  static constexpr int kBorderWidth[2] = {1, 0};  // indexed by Frameless
  return kBorderWidth[s.Frameless ? 1 : 0];
}

// Left and Top are not moved, so a box that starts beyond the screen ends up with Right < Left or
// Bottom < Top, which BoxHasCells reports as empty.
void ClampToScreen(const console::Console& con, Submenu& s) {
  s.Right = ToByte(std::min<int>(s.Right, con.ScreenColumns()));
  s.Bottom = ToByte(std::min<int>(s.Bottom, con.ScreenRows()));
}

bool PushSubmenu(Menus& menus, Menu& menu, Submenu* submenu) {
  if (menus.MenuError) return false;
  if (!menus.console.Memory().TryAllocate(kSubmenuNodeSize)) {
    menus.MenuError = true;
    return false;
  }
  // The root is set once and survives an emptied stack. That is how ChooseMenuItem can push it
  // again after building or after CloseMenu.
  if (menu.RootSubmenu == nullptr) menu.RootSubmenu = submenu;
  menu.CurrentSubmenu = submenu;
  menu.OpenSubmenus.push_back(submenu);
  return true;
}

namespace {

// Leaves out the MenuError test that PopSubmenu makes, so that CloseMenu can unwind the stack
// after a failure. The stack must not be empty. The release balances the charge made in
// PushSubmenu.
void RemoveTopNode(Menus& menus, Menu& menu) {
  menu.OpenSubmenus.pop_back();
  menus.console.Memory().Release(kSubmenuNodeSize);
  menu.CurrentSubmenu = menu.OpenSubmenus.empty() ? nullptr : menu.OpenSubmenus.back();
}

}  // namespace

void PopSubmenu(Menus& menus, Menu& menu) {
  if (menus.MenuError || menu.OpenSubmenus.empty()) return;
  RemoveTopNode(menus, menu);
}

// Also makes the new menu the BuildingMenu, the one that AddSubmenu, AddMenuItem and EndSubmenu
// work on, so menus have to be built one after another.
Menu* CreateMenu(Menus& menus, const console::MenuKeySet& select_keys, TextHook hook) {
  if (menus.MenuError) return nullptr;
  if (!menus.console.Memory().TryAllocate(sizeof(Menu))) {
    menus.MenuError = true;
    return nullptr;
  }
  auto menu = std::make_unique<Menu>();
  menu->SelectKeys = select_keys;
  menu->TextHook = std::move(hook);
  menus.BuildingMenu = menu.get();
  menus.owned_menus.push_back(std::move(menu));
  return menus.BuildingMenu;
}

// The new box becomes the child of the item added last to the box being filled. The order is
// therefore: the item, AddSubmenu, the items of the child, EndSubmenu, then further items of the
// parent.
void AddSubmenu(Menus& menus, int left, int top, int help_row, Orientation orientation,
                const MenuFrame& frame, const MenuColours& colours, std::string_view header) {
  Menu* menu = menus.BuildingMenu;
  if (menus.MenuError || menu == nullptr) return;
  console::Console& con = menus.console;
  if (!con.Memory().TryAllocate(sizeof(Submenu))) {
    menus.MenuError = true;
    return;
  }
  menus.owned_submenus.push_back(std::make_unique<Submenu>());
  Submenu& s = *menus.owned_submenus.back();
  // An empty header leaves HeaderText unset, which is what DrawSubmenu tests.
  if (!header.empty()) {
    s.HeaderText = StoreString(con.Memory(), header);
    if (!s.HeaderText) {
      menus.MenuError = true;
      return;
    }
  }
  s.Orientation = orientation;
  s.FrameChars = frame;
  s.Frameless = frame == kNoFrame;
  s.Left = ToByte(left);
  s.Top = ToByte(top);
  s.HelpRow = ToByte(help_row);
  s.BoxColours =
      MenuColours{con.MapAttr(colours.FrameColour),     con.MapAttr(colours.HeaderColour),
                  con.MapAttr(colours.ItemColour),      con.MapAttr(colours.SelectedColour),
                  con.MapAttr(colours.HotLetterColour), con.MapAttr(colours.HelpColour)};
  // Two colours can fold into one grey (light red and light green on the main menu both
  // become bright): the highlight would vanish, so it takes reverse video instead.
  if (s.BoxColours.SelectedColour == s.BoxColours.ItemColour) s.BoxColours.SelectedColour = 0x70;
  // Size before any item. A framed vertical box at Left 10, Top 5 starts with Right 13 and Bottom
  // 6, and each item adds a row: with one item, row 5 is frame, 6 the item, 7 frame. A horizontal
  // box has its single item row from the start, here Bottom 7, and does not grow downwards.
  const int b = BorderWidth(s);
  s.Right = ToByte(s.Left + 3 * b);
  s.Bottom = ToByte(orientation == Orientation::Vertical ? s.Top - 1 + 2 * b : s.Top + 2 * b);
  ClampToScreen(con, s);
  // Must come before the push, which makes the new box the current one and hides the item it hangs
  // from.
  if (menu->CurrentSubmenu != nullptr && menu->CurrentSubmenu->CurrentItem != nullptr) {
    menu->CurrentSubmenu->CurrentItem->ChildSubmenu = &s;
  }
  PushSubmenu(menus, *menu, &s);
}

// The two strings and the item are obtained before the list is touched, so a shortage of memory
// sets MenuError and leaves the box's items as they were.
void AddMenuItem(Menus& menus, std::string_view text, int display_pos, int hot_pos, std::int32_t key,
                 std::string_view help) {
  Menu* menu = menus.BuildingMenu;
  if (menus.MenuError || menu == nullptr || menu->CurrentSubmenu == nullptr) return;
  console::Console& con = menus.console;
  StoredString name = StoreString(con.Memory(), text);
  if (!name) {
    menus.MenuError = true;
    return;
  }
  StoredString help_line = StoreString(con.Memory(), help);
  if (!help_line) {
    menus.MenuError = true;
    return;
  }
  if (!con.Memory().TryAllocate(sizeof(MenuItem))) {
    menus.MenuError = true;
    return;
  }
  menus.owned_items.push_back(std::make_unique<MenuItem>());
  MenuItem* item = menus.owned_items.back().get();
  item->ItemName = std::move(name);
  item->DisplayPos = ToByte(display_pos);
  item->HotPos = ToByte(hot_pos);
  item->ItemKey = key;
  item->ItemHelp = std::move(help_line);

  Submenu& s = *menu->CurrentSubmenu;
  // While building, the current item is the one added last, so inserting after it appends. If the
  // highlight stood on A in a list A, B, a new C would give A, C, B.
  MenuItem* current = s.CurrentItem;
  if (current == nullptr) {
    s.FirstItem = item;
    s.LastItem = item;
  } else {
    item->PrevItem = current;
    item->NextItem = current->NextItem;
    if (current->NextItem != nullptr) current->NextItem->PrevItem = item;
    current->NextItem = item;
    if (current == s.LastItem) s.LastItem = item;
  }
  // Becomes the place where the next item is inserted and where a following AddSubmenu hangs its
  // box. RewindMenu later moves the highlight to the first item.
  s.CurrentItem = item;

  const int b = BorderWidth(s);
  int need = 0;
  if (s.Orientation == Orientation::Vertical) {
    s.Bottom = ToByte(s.Bottom + 1);
    // Framed, Left 10, a name of 6 characters: 10 - 1 + 6 + 4 = 19. Column 10 is frame, 11 blank,
    // 12 to 17 the name, 18 blank, 19 frame. Without a frame the box ends with the name, at column
    // 15.
    need = s.Left - 1 + static_cast<int>(FetchString(item->ItemName).size()) + 4 * b;
  } else {
    // Framed, Left 1, DisplayPos 2, a name of 4 characters: 1 + 2 + 4 + 1 = 8. The name fills
    // columns 3 to 6, 7 is blank and 8 is frame.
    need = s.Left + s.LastItem->DisplayPos +
           static_cast<int>(FetchString(s.LastItem->ItemName).size()) + b;
  }
  // The widest item so far decides; a shorter one never narrows the box.
  s.Right = ToByte(std::max<int>(s.Right, need));
  ClampToScreen(con, s);
}

// The parent box becomes current again with its current item unchanged, so the next AddMenuItem
// goes in right after the item that opened the child.
void EndSubmenu(Menus& menus) {
  if (menus.BuildingMenu != nullptr) PopSubmenu(menus, *menus.BuildingMenu);
}

void RewindMenu(Menus& menus, Menu* menu) {
  if (menus.MenuError || menu == nullptr || menu->RootSubmenu == nullptr) return;
  RewindSubmenu(*menu->RootSubmenu);
}

Menu* BuildMenu(Menus& menus, const console::MenuKeySet& select_keys, int left, int top, int help_row,
                Orientation orientation, const MenuFrame& frame, const MenuColours& colours,
                std::span<const MenuItemSpec> items) {
  // No result is tested between the steps, since each of them does nothing once MenuError is set.
  // When a step after CreateMenu fails, the menu is still returned, and ChooseMenuItem answers 0
  // for it.
  Menu* menu = CreateMenu(menus, select_keys);
  AddSubmenu(menus, left, top, help_row, orientation, frame, colours, "");
  for (const MenuItemSpec& item : items) {
    AddMenuItem(menus, item.name, item.display_pos, item.hot_pos, item.key, item.help);
  }
  EndSubmenu(menus);
  RewindMenu(menus, menu);
  return menu;
}

// ---------------------------------------------------------------- drawing

bool DrawSubmenu(Menus& menus, Submenu& s) {
  console::Console& con = menus.console;
  const int columns = con.ScreenColumns();
  // The screen may have fewer rows or columns now than when the box was built.
  ClampToScreen(con, s);
  // A box already held keeps the cells it saved first.
  if (!s.SavedBox) {
    console::CellBuffer box;
    if (BoxHasCells(s) && !con.SaveRect(s.Left, s.Top, s.Right, s.Bottom, kBoxBuffers, box)) {
      menus.MenuError = true;
      return false;
    }
    // Set only after a successful save, so EraseSubmenu never restores from a buffer that was not
    // filled. A box without cells gets an empty buffer here, which is why EraseSubmenu tests
    // BoxHasCells again.
    s.SavedBox = std::move(box);
  }
  if (BoxHasCells(s)) FillBox(con, s.Left, s.Top, s.Right, s.Bottom, s.BoxColours.ItemColour);

  if (HasHelpRow(con, s)) {
    if (!s.SavedHelpRow) {
      console::CellBuffer row;
      if (!con.SaveRect(1, s.HelpRow, columns, s.HelpRow, kBoxBuffers, row)) {
        menus.MenuError = true;
        return false;
      }
      s.SavedHelpRow = std::move(row);
    }
    FillBox(con, 1, s.HelpRow, columns, s.HelpRow, s.BoxColours.HelpColour);
  }

  // The header lies on the top row of the frame, so a frameless box shows none even if one was
  // stored.
  if (!s.Frameless && BoxHasCells(s)) {
    con.SetFrameChars(s.FrameChars);
    con.DrawFrame(s.Left, s.Top, s.Right, s.Bottom, s.BoxColours.FrameColour,
                  s.BoxColours.HeaderColour, "");
    if (s.HeaderText) {
      const std::string h = FetchString(s.HeaderText);
      const int w = s.Right - s.Left + 1;
      const int len = static_cast<int>(h.size());
      if (len <= w) {
        // Centred, with an odd blank going to the right: 7 characters in a width of 20 start 6
        // columns in and leave 7 behind.
        con.PutText(h, s.Top, s.Left + (w - len) / 2, s.BoxColours.HeaderColour);
      } else {
        con.PutText(std::string_view(h).substr(0, static_cast<std::size_t>(w)), s.Top, s.Left,
                    s.BoxColours.HeaderColour);
      }
    }
  }

  for (MenuItem* item = s.FirstItem; item != nullptr; item = item->NextItem) {
    DrawMenuItem(menus, s, *item);
  }
  return true;
}

// Lays out the text, passes it through the hook and cuts it at the screen edge. The current item
// is then written in one colour and takes the cursor and help row; any other item is written in up
// to three pieces around its hot letter.
void DrawMenuItem(Menus& menus, const Submenu& s, const MenuItem& item) {
  console::Console& con = menus.console;
  const int columns = con.ScreenColumns();
  const std::string_view name = StoredText(item.ItemName);
  // Built in place: the menu redraws two items on every move.
  std::string text;
  const auto padded = [&text](std::string_view lead, std::string_view body, int width) {
    const std::size_t len = static_cast<std::size_t>(std::max(0, width));
    text.reserve(std::max(len, lead.size() + body.size()));
    text += lead;
    text += body;
    // Pads but never cuts, so the highlight spans the inside of the box while a name wider than
    // the box stays whole up to the edge of the screen.
    if (text.size() < len) text.append(len - text.size(), ' ');
  };
  int row = 0;
  int col = 0;
  int hot = item.HotPos;
  if (s.Orientation == Orientation::Vertical) {
    row = s.Top + item.DisplayPos;
    if (s.Frameless) {
      padded("", name, s.Right - s.Left + 1);
      col = s.Left;
    } else {
      // The leading blank moves the name one place right, hence the hot position moves too. In a
      // box from column 10 to 19 the text is 8 wide and starts at column 11.
      padded(" ", name, s.Right - s.Left - 1);
      col = s.Left + 1;
      hot = item.HotPos + 1;
    }
  } else {
    text = name;
    row = s.Top + BorderWidth(s);
    col = s.Left + item.DisplayPos;
  }
  // An item below the last row is not drawn at all; if it is the current one, the cursor and the
  // help row stay as they were.
  if (row > con.ScreenRows() || row < 1) return;
  // The hook gets the text with its padding and may return another length, so the cut to the
  // screen has to follow it.
  if (menus.active_text_hook != nullptr && *menus.active_text_hook) {
    text = (*menus.active_text_hook)(text, item.ItemKey);
  }
  // Counts the starting column: on 80 columns, text at column 78 has room for 3 characters.
  const int room = std::max(0, columns + 1 - col);
  if (static_cast<int>(text.size()) > room) text.resize(static_cast<std::size_t>(room));

  const MenuColours& c = s.BoxColours;
  if (&item == s.CurrentItem) {
    con.PutText(text, row, col, c.SelectedColour);
    if (col <= columns) con.MoveCursorAbs(row, col);
    if (HasHelpRow(con, s)) {
      const auto width = static_cast<std::size_t>(std::max(0, columns));
      text.assign(StoredText(item.ItemHelp).substr(0, width));
      // Filled to the whole row, so that nothing of a longer previous help line remains.
      text.resize(width, ' ');
      con.PutText(text, s.HelpRow, 1, c.HelpColour);
    }
    return;
  }
  // A hot position past the item's own text marks no letter.
  const bool has_hot =
      item.HotPos != 0 && item.HotPos <= name.size() && hot <= static_cast<int>(text.size());
  if (!has_hot) {
    con.PutText(text, row, col, c.ItemColour);
    return;
  }
  // For "Quit" with HotPos 1 in a framed vertical box, hot is 2 and the text " Quit ": the blank
  // goes to col, "Q" to col + 1 and "uit " to col + 2.
  const auto k = static_cast<std::size_t>(hot);
  const std::string_view t(text);
  con.PutText(t.substr(0, k - 1), row, col, c.ItemColour);
  con.PutText(t.substr(k - 1, 1), row, col + hot - 1, c.HotLetterColour);
  con.PutText(t.substr(k), row, col + hot, c.ItemColour);
}

// Restores to the box's present coordinates, so these must not change while it is shown. Each
// buffer is dropped once used, which makes a second call harmless.
void EraseSubmenu(Menus& menus, Submenu& s) {
  console::Console& con = menus.console;
  // Newest first: a help row inside the box was saved after the box was blanked.
  if (s.SavedHelpRow) {
    con.RestoreRect(1, s.HelpRow, con.ScreenColumns(), s.HelpRow, kBoxBuffers, *s.SavedHelpRow);
    s.SavedHelpRow.reset();
  }
  if (s.SavedBox) {
    if (BoxHasCells(s)) con.RestoreRect(s.Left, s.Top, s.Right, s.Bottom, kBoxBuffers, *s.SavedBox);
    s.SavedBox.reset();
  }
}

// ---------------------------------------------------------------- choosing

console::MenuKeyChar ReadMenuKey(Menus& menus, MenuClock clock) {
  console::Console& con = menus.console;
  if (clock == MenuClock::Shown) RunMenuClock(con);
  console::MenuKeyChar ch = con.ReadKeyChar();
  // An extended key arrives as 0 followed by its scan code. Setting the high bit keeps it apart
  // from plain characters: scan code 72 becomes 200.
  if (ch == 0) ch = static_cast<console::MenuKeyChar>(con.ReadKeyChar() | 0x80);
  return ch;
}

// Arrows along the box's direction move the highlight; arrows across it open a child or move in
// the parent. Nothing means the key is used up without effect, while nullopt lets ChooseMenuItem
// try it as a hot letter.
std::optional<MenuAction> ClassifyMenuKey(const Menu& menu, console::MenuKeyChar key) {
  const Submenu* s = menu.CurrentSubmenu;
  if (s == nullptr) return std::nullopt;
  const Submenu* parent = ParentOf(menu);
  const bool child = HasChild(*s);
  const bool vertical = s->Orientation == Orientation::Vertical;
  const bool parent_vertical = parent != nullptr && parent->Orientation == Orientation::Vertical;
  const bool parent_horizontal = parent != nullptr && parent->Orientation == Orientation::Horizontal;
  namespace mk = console::menukeys;
  switch (key) {
    case mk::kUp:
      if (vertical) return MenuAction::Previous;
      return child            ? MenuAction::Enter
             : parent_vertical ? MenuAction::ParentPrevious
                              : MenuAction::Nothing;
    case mk::kDown:
      if (vertical) return MenuAction::Next;
      return child            ? MenuAction::Enter
             : parent_vertical ? MenuAction::ParentNext
                              : MenuAction::Nothing;
    case mk::kLeft:
      if (!vertical) return MenuAction::Previous;
      // The horizontal parent is asked before the child: in a box hanging from a bar, Left and
      // Right go to the neighbouring box even when the current item has a child, which Enter still
      // opens.
      return parent_horizontal ? MenuAction::ParentPrevious
             : child          ? MenuAction::Enter
                              : MenuAction::Nothing;
    case mk::kRight:
      if (!vertical) return MenuAction::Next;
      return parent_horizontal ? MenuAction::ParentNext
             : child          ? MenuAction::Enter
                              : MenuAction::Nothing;
    case mk::kHome:
      return MenuAction::First;
    case mk::kEnd:
      return MenuAction::Last;
    case mk::kEnter:
      return MenuAction::Enter;
    case mk::kEsc:
      return MenuAction::Escape;
    default:
      // Reached only by keys not handled above, so a select key equal to a built-in one has no
      // effect of its own. Select keys do come before hot letters.
      if (menu.SelectKeys.Contains(key)) return MenuAction::SelectKey;
      return std::nullopt;
  }
}

// Sets result only when it returns true.
bool ApplyMenuAction(Menus& menus, Menu& menu, MenuAction action, std::int32_t& result) {
  Submenu* s = menu.CurrentSubmenu;
  if (s == nullptr) return false;
  switch (action) {
    case MenuAction::Previous:
      StepBack(menus, *s);
      return false;
    case MenuAction::Next:
      StepForward(menus, *s);
      return false;
    case MenuAction::ParentPrevious:
    case MenuAction::ParentNext: {
      if (ParentOf(menu) == nullptr) return false;
      // The box must go before the parent is redrawn: its saved cells show the parent with the old
      // highlight and would overwrite the new one.
      EraseSubmenu(menus, *s);
      PopSubmenu(menus, menu);
      Submenu* p = menu.CurrentSubmenu;
      if (action == MenuAction::ParentPrevious) {
        StepBack(menus, *p);
      } else {
        StepForward(menus, *p);
      }
      // Keeps a box open while moving along the parent, as long as the new item has one. It opens
      // at the item that was last current in it.
      if (HasChild(*p)) OpenChild(menus, menu, p->CurrentItem->ChildSubmenu);
      return false;
    }
    case MenuAction::First:
      if (s->CurrentItem != nullptr) SetCurrentItem(menus, *s, s->CurrentItem, s->FirstItem);
      return false;
    case MenuAction::Last:
      if (s->CurrentItem != nullptr) SetCurrentItem(menus, *s, s->CurrentItem, s->LastItem);
      return false;
    // Ends the choice even on an item that has a child, without opening it. The caller tells by
    // last_key which key it was.
    case MenuAction::SelectKey:
      result = s->CurrentItem != nullptr ? s->CurrentItem->ItemKey : 0;
      return true;
    case MenuAction::Enter:
      if (s->CurrentItem == nullptr) return false;
      if (s->CurrentItem->ChildSubmenu == nullptr) {
        result = s->CurrentItem->ItemKey;
        return true;
      }
      OpenChild(menus, menu, s->CurrentItem->ChildSubmenu);
      return false;
    case MenuAction::Escape:
      // Leaving the root also returns the current item's key, not 0, so last_key is what tells Esc
      // from Enter. In a deeper box Esc closes that box only.
      if (s == menu.RootSubmenu) {
        result = s->CurrentItem != nullptr ? s->CurrentItem->ItemKey : 0;
        return true;
      }
      EraseSubmenu(menus, *s);
      PopSubmenu(menus, menu);
      if (Submenu* p = menu.CurrentSubmenu; p != nullptr && p->CurrentItem != nullptr) {
        // Brings the cursor and the help line back to the parent's item.
        DrawMenuItem(menus, *p, *p->CurrentItem);
      }
      return false;
    case MenuAction::Nothing:
      return false;
  }
  return false;
}

// Takes characters 32 to 127 only, so extended keys cannot match. When several items share a
// letter the first in the list wins. Only the highlight moves here; ChooseMenuItem then applies
// Enter.
bool MatchHotLetter(Menus& menus, Menu& menu, console::MenuKeyChar key) {
  Submenu* s = menu.CurrentSubmenu;
  if (s == nullptr || key < 32 || key >= 128) return false;
  for (MenuItem* item = s->FirstItem; item != nullptr; item = item->NextItem) {
    // Position 0 would index before the start of the name below.
    if (item->HotPos == 0) continue;
    const std::string name = FetchString(item->ItemName);
    if (item->HotPos > name.size()) continue;
    if (UpperChar(name[item->HotPos - 1]) == UpperChar(static_cast<char>(key))) {
      SetCurrentItem(menus, *s, s->CurrentItem, item);
      return true;
    }
  }
  return false;
}

std::int32_t ChooseMenuItem(Menus& menus, Menu* menu, console::MenuKeyChar& last_key,
                            MenuClock clock) {
  if (menus.MenuError || menu == nullptr || menu->RootSubmenu == nullptr) return 0;
  console::Console& con = menus.console;
  std::uint16_t position = 0;
  std::uint16_t shape = 0;
  con.GetCursor(position, shape);
  if (menus.HideMenuCursor) con.HideCursor();
  // An empty hook is passed as null, so that the items are drawn with their plain text.
  ActiveHookScope hook_scope(menus, menu->TextHook ? &menu->TextHook : nullptr);

  // After an earlier choice without CloseMenu the stack is still in place, and the user goes on in
  // the box where that choice ended. Otherwise nodes left over from building are dropped first and
  // the root is opened afresh.
  if (menu->OnScreen) {
    Submenu* s = menu->CurrentSubmenu;
    if (s != nullptr && s->CurrentItem != nullptr) DrawMenuItem(menus, *s, *s->CurrentItem);
  } else {
    while (!menu->OpenSubmenus.empty()) RemoveTopNode(menus, *menu);
    // On the stack before it is drawn, so that a box left partly drawn is still erased.
    if (PushSubmenu(menus, *menu, menu->RootSubmenu)) DrawSubmenu(menus, *menu->RootSubmenu);
    // Set even if the push or the drawing failed: the loop's first test ends such a choice, and
    // CloseMenu goes by the stack, not by this flag.
    menu->OnScreen = true;
  }

  std::int32_t result = 0;
  for (bool done = false; !done;) {
    // Tested at the head of each round, so that a box that failed to open ends the choice before
    // another key is awaited.
    if (menus.MenuError) {
      result = 0;
      last_key = 0;
      break;
    }
    last_key = ReadMenuKey(menus, clock);
    if (std::optional<MenuAction> action = ClassifyMenuKey(*menu, last_key)) {
      done = ApplyMenuAction(menus, *menu, *action, result);
    } else if (MatchHotLetter(menus, *menu, last_key)) {
      // If the item opens a child instead of ending the choice, the next key read replaces this
      // value.
      last_key = console::menukeys::kEnter;
      done = ApplyMenuAction(menus, *menu, MenuAction::Enter, result);
    }
  }
  con.SetCursor(position, shape);
  return result;
}

// Closes from the top down, because each box saved the screen with the boxes beneath it already
// drawn. With Rewind::No the next choice starts in the root box at the item last current there.
void CloseMenu(Menus& menus, Menu* menu, Rewind rewind) {
  if (menu == nullptr) return;
  while (!menu->OpenSubmenus.empty()) {
    EraseSubmenu(menus, *menu->OpenSubmenus.back());
    RemoveTopNode(menus, *menu);
  }
  menu->OnScreen = false;
  if (rewind == Rewind::Yes) RewindMenu(menus, menu);
}

// ---------------------------------------------------------------- clock

std::string ClockText(const dos::TimeOfDay& time) {
  // Two digits each, the hour on a twelve-hour dial (0 shows as 12); written in
  // place, as the menu draws the clock on every key.
  const int hour = time.hour == 0 ? 12 : time.hour > 12 ? time.hour - 12 : time.hour;
  std::string text = "00:00:00am";
  const auto put = [&text](std::size_t at, int value) {
    text[at] = static_cast<char>('0' + value / 10 % 10);
    text[at + 1] = static_cast<char>('0' + value % 10);
  };
  // Hour 0 gives "12" with am, 12 gives "12" with pm, and 13 gives "01" with pm.
  put(0, hour);
  put(3, time.minute);
  put(6, time.second);
  if (time.hour >= 12) text[8] = 'p';
  return text;
}

void RunMenuClock(console::Console& con) {
  // Empty at first, so the time is written in the first round whatever it is.
  std::optional<dos::TimeOfDay> shown;
  for (;;) {
    const dos::TimeOfDay now = con.Clock().Now();
    // The text shows the second, not its hundredths.
    if (!shown || now.hour != shown->hour || now.minute != shown->minute || now.second != shown->second) {
      con.PutText(ClockText(now), kClockRow, kClockColumn, kClockAttr);
      shown = now;
    }
    console::KeyCode key;
    if (con.PeekKeyCode(key) && key == console::keys::kF1) {
      // Reading the key is what lets the help key act on it. When nothing took it,
      // its scan code goes too, so that it never reaches the menu as a character.
      if (con.ReadKeyChar() == 0) con.ReadKeyChar();
      continue;
    }
    // The key is left unread for ReadMenuKey to fetch.
    if (con.KeyWaiting()) return;
    // At 37 hundredths the wait is (100 - 37) * 10 = 630 milliseconds. The lower bound of 1 keeps
    // the wait from being zero or negative.
    const int to_next_second = std::max(1, (100 - now.hundredths) * 10);
    con.WaitForKey(std::chrono::milliseconds(to_next_second));
  }
}

}  // namespace ui
