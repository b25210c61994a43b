// Menus: trees of boxes (submenus) whose items return a key or open another box, built
// once and kept, shown and run by ChooseMenuItem, taken off the screen by CloseMenu;
// and the clock that runs while the main menu waits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "dos/dos.h"
#include "ui/format.h"

namespace ui {

// Six frame characters in the order of SetFrameChars.
using MenuFrame = std::array<std::uint8_t, 6>;
// Six characters of code 255: a box without frame.
inline constexpr MenuFrame kNoFrame{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

struct MenuColours {
  std::uint8_t FrameColour = 0;
  std::uint8_t HeaderColour = 0;
  std::uint8_t ItemColour = 0;       // item text and the empty box
  std::uint8_t SelectedColour = 0;   // the current item
  std::uint8_t HotLetterColour = 0;  // the hot letter of the other items
  std::uint8_t HelpColour = 0;       // the help line
};

enum class Orientation : std::uint8_t { Vertical = 0, Horizontal = 1 };

// Gives the text to draw for an item: called with the laid-out item text and the
// item's key just before the item is drawn.
using TextHook = std::function<std::string(std::string_view text, std::int32_t key)>;

struct Submenu;

struct MenuItem {
  std::uint8_t DisplayPos = 0;  // row offset from Top (vertical), column offset from Left
  std::uint8_t HotPos = 0;      // 1-based position of the hot letter in ItemName; 0 none
  std::int32_t ItemKey = 0;
  StoredString ItemName;  // read with FetchString
  StoredString ItemHelp;  // an empty help line is stored as an empty string
  MenuItem* NextItem = nullptr;
  MenuItem* PrevItem = nullptr;
  Submenu* ChildSubmenu = nullptr;
};

struct Submenu {
  std::uint8_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // the box, frame included
  std::uint8_t HelpRow = 0;                               // 0 for none
  ui::Orientation Orientation = ui::Orientation::Vertical;
  MenuFrame FrameChars{};
  MenuColours BoxColours;  // after MapAttr
  bool Frameless = false;
  StoredString HeaderText;  // none for an empty header
  MenuItem* FirstItem = nullptr;
  MenuItem* LastItem = nullptr;
  MenuItem* CurrentItem = nullptr;
  // The cells under the box and of the help row, held exactly while the box is shown.
  std::optional<console::CellBuffer> SavedBox;
  std::optional<console::CellBuffer> SavedHelpRow;
};

struct Menu {
  Submenu* RootSubmenu = nullptr;
  Submenu* CurrentSubmenu = nullptr;  // the top of OpenSubmenus
  // Open boxes while choosing (root first), submenus being filled while building.
  std::vector<Submenu*> OpenSubmenus;
  ui::TextHook TextHook;
  console::MenuKeySet SelectKeys;
  bool OnScreen = false;
};

// The menu system's state. Every menu, submenu and item lives as long as this object,
// which must not outlive its console (stored strings give their bytes back to it).
struct Menus {
  explicit Menus(console::Console& c) : console(c) {}
  Menus(const Menus&) = delete;
  Menus& operator=(const Menus&) = delete;

  console::Console& console;
  bool MenuError = false;  // sticky: set by any failed allocation, never cleared
  Menu* BuildingMenu = nullptr;
  bool HideMenuCursor = true;
  // The text hook of the menu being run, while ChooseMenuItem runs.
  const TextHook* active_text_hook = nullptr;

  std::vector<std::unique_ptr<Menu>> owned_menus;
  std::vector<std::unique_ptr<Submenu>> owned_submenus;
  std::vector<std::unique_ptr<MenuItem>> owned_items;
};

// Bytes counted against the memory gate for one OpenSubmenus node.
inline constexpr std::size_t kSubmenuNodeSize = 2 * sizeof(void*);

void InitMenus(Menus& menus);

// ---------------------------------------------------------------- building

// None when MenuError is set or memory is short (then MenuError is set).
Menu* CreateMenu(Menus& menus, const console::MenuKeySet& select_keys, TextHook hook = {});
void AddSubmenu(Menus& menus, int left, int top, int help_row, Orientation orientation,
                const MenuFrame& frame, const MenuColours& colours, std::string_view header);
void AddMenuItem(Menus& menus, std::string_view text, int display_pos, int hot_pos, std::int32_t key,
                 std::string_view help);
void EndSubmenu(Menus& menus);
// Makes the first item of every submenu its current item.
void RewindMenu(Menus& menus, Menu* menu);

// One item of a menu given as a table.
struct MenuItemSpec {
  std::int32_t key;
  std::string_view name;
  int display_pos;
  int hot_pos;
  std::string_view help;
};
// A menu of one box, built from a table in the usual calling order (CreateMenu,
// AddSubmenu, the items, EndSubmenu, RewindMenu); none when the menu system has failed.
Menu* BuildMenu(Menus& menus, const console::MenuKeySet& select_keys, int left, int top, int help_row,
                Orientation orientation, const MenuFrame& frame, const MenuColours& colours,
                std::span<const MenuItemSpec> items);

// 1 when framed, 0 when frameless.
int BorderWidth(const Submenu& submenu);
// Right and Bottom no further than the last screen column and row.
void ClampToScreen(const console::Console& console, Submenu& submenu);
// Pushes a submenu on OpenSubmenus (the first becomes the root); false when MenuError
// is set or there is no memory for the node (then MenuError is set).
bool PushSubmenu(Menus& menus, Menu& menu, Submenu* submenu);
// Removes the top node; does nothing when MenuError is set or the stack is empty.
void PopSubmenu(Menus& menus, Menu& menu);

// ---------------------------------------------------------------- choosing

enum class MenuAction {
  Previous,
  Next,
  ParentPrevious,
  ParentNext,
  First,
  Last,
  SelectKey,
  Enter,
  Escape,
  Nothing,
};

// Whether the clock runs while a menu waits for a key.
enum class MenuClock : bool { Hidden, Shown };
// Whether CloseMenu makes the first item of every box current again.
enum class Rewind : bool { No, Yes };

// Shows the menu (or redraws its highlight when still on the screen), lets the user
// choose and returns the chosen item's key, or 0. last_key is the key that ended the
// choice, 13 when a hot letter chose the item, 0 when a box could not be saved; it is
// left alone when MenuError was already set. The boxes stay up until CloseMenu.
std::int32_t ChooseMenuItem(Menus& menus, Menu* menu, console::MenuKeyChar& last_key,
                            MenuClock clock);
// Takes every open box off the screen, putting back what it covered; with Rewind::Yes
// also RewindMenu. Works whether or not MenuError is set; none is ignored.
void CloseMenu(Menus& menus, Menu* menu, Rewind rewind);

// The next key as a MenuKeyChar (extended keys as scan code + 128), with the clock
// running until a key is waiting when it is shown.
console::MenuKeyChar ReadMenuKey(Menus& menus, MenuClock clock);
// The action of a key in the current submenu; nullopt for a key that is no menu key.
std::optional<MenuAction> ClassifyMenuKey(const Menu& menu, console::MenuKeyChar key);
// Carries out an action; true when the choice is done (result then set).
bool ApplyMenuAction(Menus& menus, Menu& menu, MenuAction action, std::int32_t& result);
// Makes the first item whose hot letter is key (either case) current; false when none.
bool MatchHotLetter(Menus& menus, Menu& menu, console::MenuKeyChar key);
// Saves the box (and help row), blanks it, draws frame, header and items. False when a
// buffer could not be allocated (MenuError set, the box left partly drawn).
bool DrawSubmenu(Menus& menus, Submenu& submenu);
void DrawMenuItem(Menus& menus, const Submenu& submenu, const MenuItem& item);
// Puts back what the box and its help row covered and releases the buffers.
void EraseSubmenu(Menus& menus, Submenu& submenu);

// ---------------------------------------------------------------- clock

// Row 18, columns 65-74, attribute 1Ah.
inline constexpr int kClockRow = 18;
inline constexpr int kClockColumn = 65;
inline constexpr std::uint8_t kClockAttr = 0x1A;

// The clock's text for a time, e.g. "09:05:07am", "12:00:00pm".
std::string ClockText(const dos::TimeOfDay& time);
// Shows the time, redrawing it when the second changes, until a key is waiting; an F1
// waiting is read (so the help key can act on it) and does not stop the clock. Waits
// on the keyboard up to the next whole second between rounds: it never spins.
void RunMenuClock(console::Console& console);

}  // namespace ui
