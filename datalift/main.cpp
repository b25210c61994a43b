// datalift: converts CLASS2 in the current directory into CLASS25.
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "datalift/datalift.h"
#include "dos/dos.h"
#include "dos/program.h"

int main(int argc, char** argv) {
  const dos::StandardStreams streams;
  const std::vector<std::string> arguments = dos::ProgramArguments(argc, argv);
  const std::vector<std::string_view> args(arguments.begin(), arguments.end());
  if (const auto code = datalift::HandleArguments(args, std::cout, std::cerr)) return *code;
  try {
    return datalift::RunDatalift(dos::SystemFileOps(), ".", std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    // The new CLASS25 goes only by rename, so the old one is still intact here.
    std::cerr << "datalift: out of memory\n";
    return datalift::kExitFailure;
  }
}
