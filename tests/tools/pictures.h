// The README's pictures: pelvar's real start-up on the headless back end, on a fixed
// day and time, drawn as SVG.
#pragma once

#include <string>
#include <vector>

namespace pictures {

struct Picture {
  std::string file;  // its name in docs/
  std::string svg;
};

// The main menu, and the main menu's help window (F1).
std::vector<Picture> DrawPictures();

}  // namespace pictures
