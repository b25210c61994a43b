// The pick list: a selection window that lays items out down one or more columns,
// scrolls when they do not fit, and takes each item's text from its caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "ui/window.h"

namespace ui {

struct PickListSettings {
  std::uint8_t Columns = 1;  // K
  std::uint16_t MinRows = 0;
  std::uint16_t MaxRows = 9999;
  bool LimitWrap = true;   // wrap at the ends only when nothing scrolls
  bool HideCursor = true;  // hide the cursor while the list waits
};

using PickItemText = std::function<std::string(std::uint16_t item)>;

// The list's window; name the fields: {.outer = {...}, .framed = true, ...}.
struct PickListBox {
  console::Rect outer;  // the window's outer corners; the bottom shrinks to fit the items
  bool framed = true;
  std::uint8_t text_attr = 0;
  std::uint8_t frame_attr = 0;
  std::uint8_t header_attr = 0;
  std::uint8_t select_attr = 0;
  std::string_view header;
};

// A selection window over n items laid out down K columns. True when it was shown
// and ended by a key in exit_keys: choice is then the selected item and last_key the
// exit key. An out-of-range choice starts at item 1. False, with nothing shown, for
// no items, no item text, no columns or no memory for the window.
bool PickFromList(Windows& windows, const PickListSettings& settings,
                  const PickItemText& item_text, std::uint16_t n, const PickListBox& box,
                  const console::MenuKeySet& exit_keys, std::uint16_t& choice,
                  console::MenuKeyChar& last_key);

}  // namespace ui
