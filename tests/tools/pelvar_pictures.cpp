// Writes the README's pictures into a folder: pelvar_pictures DIR (scripts/pictures).
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/pictures.h"

// Draws the full set of pictures in memory, then writes them one by one into the folder named by
// the argument, printing a path once its file is complete. A wrong argument count returns 2; an
// exception or the first failed write returns 1, leaving files already written in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pelvar_pictures DIR\n";
    return 2;
  }
  try {
    for (const pictures::Picture& p : pictures::DrawPictures()) {
      const std::filesystem::path path = std::filesystem::path(argv[1]) / p.file;
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << p.svg;
      // Closing before the test flushes the buffer, so a write that fails only then still sets the
      // stream's error state.
      out.close();
      if (!out) {
        std::cerr << "pelvar_pictures: cannot write " << path.string() << "\n";
        return 1;
      }
      std::cout << path.string() << "\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "pelvar_pictures: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
