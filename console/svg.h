// The screen as an SVG picture, for documentation.
#pragma once

#include <string>

#include "console/screen.h"

namespace console {

// The screen as an SVG picture of a VGA text screen: 9x16-pixel cells in the palette
// above, the glyphs as text in a monospace font. The cursor is not drawn.
std::string ScreenSvg(const Screen& screen);

}  // namespace console
