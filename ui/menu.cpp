#include "ui/menu.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace ui {

namespace {

std::uint8_t ToByte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

Submenu* ParentOf(const Menu& menu) {
  const auto n = menu.OpenSubmenus.size();
  return n >= 2 ? menu.OpenSubmenus[n - 2] : nullptr;
}

bool HasChild(const Submenu& s) {
  return s.CurrentItem != nullptr && s.CurrentItem->ChildSubmenu != nullptr;
}

bool BoxHasCells(const Submenu& s) {
  return s.Left >= 1 && s.Top >= 1 && s.Left <= s.Right && s.Top <= s.Bottom;
}

bool HasHelpRow(const console::Console& con, const Submenu& s) {
  return s.HelpRow != 0 && s.HelpRow <= con.ScreenRows();
}

// Each row of the rectangle written as blanks in one attribute.
void FillBox(console::Console& con, int left, int top, int right, int bottom, std::uint8_t attr) {
  if (left > right) return;
  const std::string blanks(static_cast<std::size_t>(right - left + 1), ' ');
  for (int row = top; row <= bottom; ++row) con.PutText(blanks, row, left, attr);
}

void SetCurrentItem(Menus& menus, Submenu& s, MenuItem* old, MenuItem* now) {
  s.CurrentItem = now;
  if (old != nullptr && old != now) DrawMenuItem(menus, s, *old);
  if (now != nullptr) DrawMenuItem(menus, s, *now);
}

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
  if (PushSubmenu(menus, menu, child)) DrawSubmenu(menus, *child);
}

void RewindSubmenu(Submenu& s) {
  s.CurrentItem = s.FirstItem;
  for (MenuItem* item = s.FirstItem; item != nullptr; item = item->NextItem) {
    if (item->ChildSubmenu != nullptr) RewindSubmenu(*item->ChildSubmenu);
  }
}

// Restores the text hook that was in force when a choice began, on every way out.
class ActiveHookScope {
 public:
  ActiveHookScope(Menus& menus, const TextHook* hook)
      : menus_(menus), previous_(menus.ActiveTextHook) {
    menus_.ActiveTextHook = hook;
  }
  ~ActiveHookScope() { menus_.ActiveTextHook = previous_; }
  ActiveHookScope(const ActiveHookScope&) = delete;
  ActiveHookScope& operator=(const ActiveHookScope&) = delete;

 private:
  Menus& menus_;
  const TextHook* previous_;
};

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + NumberToText(n); }

}  // namespace

void InitMenus(Menus& menus) {
  menus.MenuError = false;
  menus.BuildingMenu = nullptr;
  menus.HideMenuCursor = true;
  menus.ActiveTextHook = nullptr;
}

// ---------------------------------------------------------------- building

int BorderWidth(const Submenu& s) {
  static constexpr int kBorderWidth[2] = {1, 0};  // indexed by Frameless
  return kBorderWidth[s.Frameless ? 1 : 0];
}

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
  if (menu.RootSubmenu == nullptr) menu.RootSubmenu = submenu;
  menu.CurrentSubmenu = submenu;
  menu.OpenSubmenus.push_back(submenu);
  return true;
}

namespace {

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

Menu* CreateMenu(Menus& menus, const console::MenuKeySet& selectKeys, TextHook hook) {
  if (menus.MenuError) return nullptr;
  if (!menus.console.Memory().TryAllocate(sizeof(Menu))) {
    menus.MenuError = true;
    return nullptr;
  }
  auto menu = std::make_unique<Menu>();
  menu->SelectKeys = selectKeys;
  menu->TextHook = std::move(hook);
  menus.BuildingMenu = menu.get();
  menus.OwnedMenus.push_back(std::move(menu));
  return menus.BuildingMenu;
}

void AddSubmenu(Menus& menus, int left, int top, int helpRow, Orientation orientation,
                const MenuFrame& frame, const MenuColours& colours, std::string_view header) {
  Menu* menu = menus.BuildingMenu;
  if (menus.MenuError || menu == nullptr) return;
  console::Console& con = menus.console;
  if (!con.Memory().TryAllocate(sizeof(Submenu))) {
    menus.MenuError = true;
    return;
  }
  menus.OwnedSubmenus.push_back(std::make_unique<Submenu>());
  Submenu& s = *menus.OwnedSubmenus.back();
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
  s.HelpRow = ToByte(helpRow);
  s.BoxColours =
      MenuColours{con.MapAttr(colours.FrameColour),     con.MapAttr(colours.HeaderColour),
                  con.MapAttr(colours.ItemColour),      con.MapAttr(colours.SelectedColour),
                  con.MapAttr(colours.HotLetterColour), con.MapAttr(colours.HelpColour)};
  // Two colours can fold into one grey (light red and light green on the main menu both
  // become bright): the highlight would vanish, so it takes reverse video instead.
  if (s.BoxColours.SelectedColour == s.BoxColours.ItemColour) s.BoxColours.SelectedColour = 0x70;
  const int b = BorderWidth(s);
  s.Right = ToByte(s.Left + 3 * b);
  s.Bottom = ToByte(orientation == Orientation::Vertical ? s.Top - 1 + 2 * b : s.Top + 2 * b);
  ClampToScreen(con, s);
  if (menu->CurrentSubmenu != nullptr && menu->CurrentSubmenu->CurrentItem != nullptr) {
    menu->CurrentSubmenu->CurrentItem->ChildSubmenu = &s;
  }
  PushSubmenu(menus, *menu, &s);
}

void AddMenuItem(Menus& menus, std::string_view text, int displayPos, int hotPos, std::int32_t key,
                 std::string_view help) {
  Menu* menu = menus.BuildingMenu;
  if (menus.MenuError || menu == nullptr || menu->CurrentSubmenu == nullptr) return;
  console::Console& con = menus.console;
  StoredString name = StoreString(con.Memory(), text);
  if (!name) {
    menus.MenuError = true;
    return;
  }
  StoredString helpLine = StoreString(con.Memory(), help);
  if (!helpLine) {
    menus.MenuError = true;
    return;
  }
  if (!con.Memory().TryAllocate(sizeof(MenuItem))) {
    menus.MenuError = true;
    return;
  }
  menus.OwnedItems.push_back(std::make_unique<MenuItem>());
  MenuItem* item = menus.OwnedItems.back().get();
  item->ItemName = std::move(name);
  item->DisplayPos = ToByte(displayPos);
  item->HotPos = ToByte(hotPos);
  item->ItemKey = key;
  item->ItemHelp = std::move(helpLine);

  Submenu& s = *menu->CurrentSubmenu;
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
  s.CurrentItem = item;

  const int b = BorderWidth(s);
  int need = 0;
  if (s.Orientation == Orientation::Vertical) {
    s.Bottom = ToByte(s.Bottom + 1);
    need = s.Left - 1 + static_cast<int>(FetchString(item->ItemName).size()) + 4 * b;
  } else {
    need = s.Left + s.LastItem->DisplayPos +
           static_cast<int>(FetchString(s.LastItem->ItemName).size()) + b;
  }
  s.Right = ToByte(std::max<int>(s.Right, need));
  ClampToScreen(con, s);
}

void EndSubmenu(Menus& menus) {
  if (menus.BuildingMenu != nullptr) PopSubmenu(menus, *menus.BuildingMenu);
}

void RewindMenu(Menus& menus, Menu* menu) {
  if (menus.MenuError || menu == nullptr || menu->RootSubmenu == nullptr) return;
  RewindSubmenu(*menu->RootSubmenu);
}

Menu* BuildMenu(Menus& menus, const console::MenuKeySet& selectKeys, int left, int top, int helpRow,
                Orientation orientation, const MenuFrame& frame, const MenuColours& colours,
                std::span<const MenuItemSpec> items) {
  Menu* menu = CreateMenu(menus, selectKeys);
  AddSubmenu(menus, left, top, helpRow, orientation, frame, colours, "");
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
  ClampToScreen(con, s);
  // A box already held keeps the cells it saved first.
  if (!s.SavedBox) {
    console::CellBuffer box;
    if (BoxHasCells(s) && !con.SaveRect(s.Left, s.Top, s.Right, s.Bottom, true, box)) {
      menus.MenuError = true;
      return false;
    }
    s.SavedBox = std::move(box);
  }
  if (BoxHasCells(s)) FillBox(con, s.Left, s.Top, s.Right, s.Bottom, s.BoxColours.ItemColour);

  if (HasHelpRow(con, s)) {
    if (!s.SavedHelpRow) {
      console::CellBuffer row;
      if (!con.SaveRect(1, s.HelpRow, columns, s.HelpRow, true, row)) {
        menus.MenuError = true;
        return false;
      }
      s.SavedHelpRow = std::move(row);
    }
    FillBox(con, 1, s.HelpRow, columns, s.HelpRow, s.BoxColours.HelpColour);
  }

  if (!s.Frameless && BoxHasCells(s)) {
    con.SetFrameChars(s.FrameChars);
    con.DrawFrame(s.Left, s.Top, s.Right, s.Bottom, s.BoxColours.FrameColour,
                  s.BoxColours.HeaderColour, "");
    if (s.HeaderText) {
      const std::string h = FetchString(s.HeaderText);
      const int w = s.Right - s.Left + 1;
      const int len = static_cast<int>(h.size());
      if (len <= w) {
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

void DrawMenuItem(Menus& menus, const Submenu& s, const MenuItem& item) {
  console::Console& con = menus.console;
  const int columns = con.ScreenColumns();
  const std::string name = FetchString(item.ItemName);
  std::string text;
  int row = 0;
  int col = 0;
  int hot = item.HotPos;
  if (s.Orientation == Orientation::Vertical) {
    row = s.Top + item.DisplayPos;
    if (s.Frameless) {
      text = PadRight(name, static_cast<std::size_t>(std::max(0, s.Right - s.Left + 1)));
      col = s.Left;
    } else {
      text = PadRight(" " + name, static_cast<std::size_t>(std::max(0, s.Right - s.Left - 1)));
      col = s.Left + 1;
      hot = item.HotPos + 1;
    }
  } else {
    text = name;
    row = s.Top + BorderWidth(s);
    col = s.Left + item.DisplayPos;
  }
  if (row > con.ScreenRows() || row < 1) return;
  if (menus.ActiveTextHook != nullptr && *menus.ActiveTextHook) {
    text = (*menus.ActiveTextHook)(text, item.ItemKey);
  }
  const int room = std::max(0, columns + 1 - col);
  if (static_cast<int>(text.size()) > room) text.resize(static_cast<std::size_t>(room));

  const MenuColours& c = s.BoxColours;
  if (&item == s.CurrentItem) {
    con.PutText(text, row, col, c.SelectedColour);
    if (col <= columns) con.MoveCursorAbs(col, row);
    if (HasHelpRow(con, s)) {
      std::string helpLine =
          PadRight(FetchString(item.ItemHelp), static_cast<std::size_t>(columns));
      helpLine.resize(static_cast<std::size_t>(columns));
      con.PutText(helpLine, s.HelpRow, 1, c.HelpColour);
    }
    return;
  }
  // A hot position past the item's own text marks no letter.
  const bool hasHot =
      item.HotPos != 0 && item.HotPos <= name.size() && hot <= static_cast<int>(text.size());
  if (!hasHot) {
    con.PutText(text, row, col, c.ItemColour);
    return;
  }
  const auto k = static_cast<std::size_t>(hot);
  const std::string_view t(text);
  con.PutText(t.substr(0, k - 1), row, col, c.ItemColour);
  con.PutText(t.substr(k - 1, 1), row, col + hot - 1, c.HotLetterColour);
  con.PutText(t.substr(k), row, col + hot, c.ItemColour);
}

void EraseSubmenu(Menus& menus, Submenu& s) {
  console::Console& con = menus.console;
  // Newest first: a help row inside the box was saved after the box was blanked.
  if (s.SavedHelpRow) {
    con.RestoreRect(1, s.HelpRow, con.ScreenColumns(), s.HelpRow, true, *s.SavedHelpRow);
    s.SavedHelpRow.reset();
  }
  if (s.SavedBox) {
    if (BoxHasCells(s)) con.RestoreRect(s.Left, s.Top, s.Right, s.Bottom, true, *s.SavedBox);
    s.SavedBox.reset();
  }
}

// ---------------------------------------------------------------- choosing

console::MenuKeyChar ReadMenuKey(Menus& menus, bool showClock) {
  console::Console& con = menus.console;
  if (showClock) RunMenuClock(con);
  console::MenuKeyChar ch = con.ReadKeyChar();
  if (ch == 0) ch = static_cast<console::MenuKeyChar>(con.ReadKeyChar() | 0x80);
  return ch;
}

std::optional<MenuAction> ClassifyMenuKey(const Menu& menu, console::MenuKeyChar key) {
  const Submenu* s = menu.CurrentSubmenu;
  if (s == nullptr) return std::nullopt;
  const Submenu* parent = ParentOf(menu);
  const bool child = HasChild(*s);
  const bool vertical = s->Orientation == Orientation::Vertical;
  const bool parentVertical = parent != nullptr && parent->Orientation == Orientation::Vertical;
  const bool parentHorizontal = parent != nullptr && parent->Orientation == Orientation::Horizontal;
  namespace mk = console::menukeys;
  switch (key) {
    case mk::kUp:
      if (vertical) return MenuAction::Previous;
      return child            ? MenuAction::Enter
             : parentVertical ? MenuAction::ParentPrevious
                              : MenuAction::Nothing;
    case mk::kDown:
      if (vertical) return MenuAction::Next;
      return child            ? MenuAction::Enter
             : parentVertical ? MenuAction::ParentNext
                              : MenuAction::Nothing;
    case mk::kLeft:
      if (!vertical) return MenuAction::Previous;
      return parentHorizontal ? MenuAction::ParentPrevious
             : child          ? MenuAction::Enter
                              : MenuAction::Nothing;
    case mk::kRight:
      if (!vertical) return MenuAction::Next;
      return parentHorizontal ? MenuAction::ParentNext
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
      if (menu.SelectKeys.Contains(key)) return MenuAction::SelectKey;
      return std::nullopt;
  }
}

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
      EraseSubmenu(menus, *s);
      PopSubmenu(menus, menu);
      Submenu* p = menu.CurrentSubmenu;
      if (action == MenuAction::ParentPrevious) {
        StepBack(menus, *p);
      } else {
        StepForward(menus, *p);
      }
      if (HasChild(*p)) OpenChild(menus, menu, p->CurrentItem->ChildSubmenu);
      return false;
    }
    case MenuAction::First:
      if (s->CurrentItem != nullptr) SetCurrentItem(menus, *s, s->CurrentItem, s->FirstItem);
      return false;
    case MenuAction::Last:
      if (s->CurrentItem != nullptr) SetCurrentItem(menus, *s, s->CurrentItem, s->LastItem);
      return false;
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
      if (s == menu.RootSubmenu) {
        result = s->CurrentItem != nullptr ? s->CurrentItem->ItemKey : 0;
        return true;
      }
      EraseSubmenu(menus, *s);
      PopSubmenu(menus, menu);
      if (Submenu* p = menu.CurrentSubmenu; p != nullptr && p->CurrentItem != nullptr) {
        DrawMenuItem(menus, *p, *p->CurrentItem);
      }
      return false;
    case MenuAction::Nothing:
      return false;
  }
  return false;
}

bool MatchHotLetter(Menus& menus, Menu& menu, console::MenuKeyChar key) {
  Submenu* s = menu.CurrentSubmenu;
  if (s == nullptr || key < 32 || key >= 128) return false;
  for (MenuItem* item = s->FirstItem; item != nullptr; item = item->NextItem) {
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

std::int32_t ChooseMenuItem(Menus& menus, Menu* menu, console::MenuKeyChar& lastKey,
                            bool showClock) {
  if (menus.MenuError || menu == nullptr || menu->RootSubmenu == nullptr) return 0;
  console::Console& con = menus.console;
  std::uint16_t position = 0;
  std::uint16_t shape = 0;
  con.GetCursor(position, shape);
  if (menus.HideMenuCursor) con.HideCursor();
  ActiveHookScope hookScope(menus, menu->TextHook ? &menu->TextHook : nullptr);

  if (menu->OnScreen) {
    Submenu* s = menu->CurrentSubmenu;
    if (s != nullptr && s->CurrentItem != nullptr) DrawMenuItem(menus, *s, *s->CurrentItem);
  } else {
    while (!menu->OpenSubmenus.empty()) RemoveTopNode(menus, *menu);
    // On the stack before it is drawn, so that a box left partly drawn is still erased.
    if (PushSubmenu(menus, *menu, menu->RootSubmenu)) DrawSubmenu(menus, *menu->RootSubmenu);
    menu->OnScreen = true;
  }

  std::int32_t result = 0;
  for (bool done = false; !done;) {
    if (menus.MenuError) {
      result = 0;
      lastKey = 0;
      break;
    }
    lastKey = ReadMenuKey(menus, showClock);
    if (std::optional<MenuAction> action = ClassifyMenuKey(*menu, lastKey)) {
      done = ApplyMenuAction(menus, *menu, *action, result);
    } else if (MatchHotLetter(menus, *menu, lastKey)) {
      lastKey = console::menukeys::kEnter;
      done = ApplyMenuAction(menus, *menu, MenuAction::Enter, result);
    }
  }
  con.SetCursor(position, shape);
  return result;
}

void CloseMenu(Menus& menus, Menu* menu, bool rewind) {
  if (menu == nullptr) return;
  while (!menu->OpenSubmenus.empty()) {
    EraseSubmenu(menus, *menu->OpenSubmenus.back());
    RemoveTopNode(menus, *menu);
  }
  menu->OnScreen = false;
  if (rewind) RewindMenu(menus, menu);
}

// ---------------------------------------------------------------- clock

std::string ClockText(const dos::TimeOfDay& time) {
  const int hour = time.hour == 0 ? 12 : time.hour;
  std::string hourText;
  if (hour <= 9) {
    hourText = "0" + NumberToText(hour);
  } else if (hour <= 12) {
    hourText = NumberToText(hour);
  } else {
    hourText = FormatNumber("@@", numbers::Real48::Of(hour - 12));
  }
  return hourText + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second) +
         (time.hour < 12 ? "am" : "pm");
}

void RunMenuClock(console::Console& con) {
  std::string shown;
  for (;;) {
    const dos::TimeOfDay now = con.Clock().Now();
    std::string text = ClockText(now);
    if (text != shown) {
      con.PutText(text, kClockRow, kClockColumn, kClockAttr);
      shown = std::move(text);
    }
    console::KeyCode key;
    if (con.PeekKeyCode(key) && key == console::keys::kF1) {
      // Reading the key is what lets the help key act on it. When nothing took it,
      // its scan code goes too, so that it never reaches the menu as a character.
      if (con.ReadKeyChar() == 0) con.ReadKeyChar();
      continue;
    }
    if (con.KeyWaiting()) return;
    const int toNextSecond = std::max(1, (100 - now.hundredths) * 10);
    con.WaitForKey(std::chrono::milliseconds(toNextSecond));
  }
}

}  // namespace ui
