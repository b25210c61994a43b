// What the programs' main functions ask of the system: the arguments in UTF-8, the
// working directory, whether a standard stream is a terminal, and standard streams
// that carry the same bytes on every system.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dos {

// The arguments after the program's name, in UTF-8 (Windows hands them over in UTF-16).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Changes the working directory; nullopt when it did, else why not in the system's words.
std::optional<std::string> ChangeDirectory(const std::string& path);

enum class StandardStream { Input, Output, Error };
// The stream is a terminal (on Windows: a console).
bool IsTerminal(StandardStream stream);

// For the whole run: the standard streams in binary, so that a file or a pipe gets the
// bytes written ("\n" as LF, as on POSIX, where nothing needs doing), and UTF-8 as the
// output code page of a console, so that it shows the text the programs write. The
// destructor puts the code page back.
class StandardStreams {
 public:
  StandardStreams();
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

 private:
  [[maybe_unused]] unsigned saved_code_page_ = 0;  // 0: left as it was (POSIX has none)
};

}  // namespace dos
