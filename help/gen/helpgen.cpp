// Build-time generator: helpgen <help source> <output>. Compiles the help text into the
// C++ definition of the help block (an output ending in .cpp) or the block's own bytes
// (any other name: a seed for the help fuzzer); any fault in the text fails the build
// with the file, line and topic named, and no output is written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "help/gen/helpgen.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: helpgen <help source> <output .cpp | output block>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  helpgen::Outcome outcome = helpgen::BuildBlock(source);
  if (!outcome.ok) {
    std::cerr << argv[1] << ": " << outcome.error << "\n";
    return 1;
  }
  // Write beside the target and rename, so that a failed write leaves no half file.
  std::string target = argv[2];
  std::string temp = target + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (target.ends_with(".cpp")) {
      out << helpgen::BlockToCpp(outcome.block);
    } else {
      out.write(reinterpret_cast<const char*>(outcome.block.data()),
                static_cast<std::streamsize>(outcome.block.size()));
    }
    out.close();
    if (!out) {
      std::cerr << temp << ": cannot be written\n";
      std::remove(temp.c_str());
      return 1;
    }
  }
  // std::filesystem's rename replaces an existing target on every system (the C
  // library's refuses to on Windows).
  std::error_code renamed;
  std::filesystem::rename(temp, target, renamed);
  if (renamed) {
    std::cerr << target << ": cannot be written\n";
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
