// The programs' dealings with Windows: arguments from the UTF-16 command line, the
// standard streams in binary, and a console told that the output is UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "dos/dos.h"
#include "dos/program.h"
#include "dos/windows/win32.h"

namespace dos {

// The command line split as the C runtime documents it ("Parsing C command-line
// arguments"): blanks separate arguments, double quotes group, 2n backslashes before a
// quote give n and the quote counts, 2n+1 give n and a literal quote; other backslashes
// are themselves. The program's name ends at the first blank outside quotes, and is
// dropped.
std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
  const std::wstring_view line = GetCommandLineW();
  std::size_t i = 0;
  bool quoted = false;
  for (; i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t')); ++i) {
    if (line[i] == L'"') quoted = !quoted;
  }
  std::vector<std::string> args;
  for (;;) {
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    if (i >= line.size()) break;
    std::wstring arg;
    quoted = false;
    for (; i < line.size(); ++i) {
      const wchar_t c = line[i];
      if (!quoted && (c == L' ' || c == L'\t')) break;
      if (c == L'\\') {
        std::size_t slashes = 0;
        while (i < line.size() && line[i] == L'\\') {
          ++slashes;
          ++i;
        }
        if (i < line.size() && line[i] == L'"') {
          arg.append(slashes / 2, L'\\');
          if (slashes % 2 == 1) {
            arg += L'"';
            continue;
          }
          --i;  // the quote is read next
          continue;
        }
        arg.append(slashes, L'\\');
        --i;
        continue;
      }
      if (c == L'"') {
        // Inside quotes, "" is a literal quote.
        if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
          arg += L'"';
          ++i;
        } else {
          quoted = !quoted;
        }
        continue;
      }
      arg += c;
    }
    args.push_back(win32::Narrow(arg));
  }
  return args;
}

std::optional<std::string> ChangeDirectory(const std::string& path) {
  bool ok = true;
  const std::wstring wide = win32::Widen(path, &ok);
  if (ok && SetCurrentDirectoryW(wide.c_str())) return std::nullopt;
  return FailureReason(ok ? win32::ErrnoFromWin32(GetLastError()) : ENOENT, io::kPathNotFound);
}

bool IsTerminal(StandardStream stream) {
  const DWORD which = stream == StandardStream::Input    ? STD_INPUT_HANDLE
                      : stream == StandardStream::Output ? STD_OUTPUT_HANDLE
                                                         : STD_ERROR_HANDLE;
  DWORD mode = 0;
  // A console answers GetConsoleMode; the NUL device, which the C runtime calls a
  // terminal too, does not.
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

StandardStreams::StandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (IsTerminal(StandardStream::Output) || IsTerminal(StandardStream::Error)) {
    const UINT code_page = GetConsoleOutputCP();
    if (code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) saved_code_page_ = code_page;
  }
}

StandardStreams::~StandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (saved_code_page_ != 0) SetConsoleOutputCP(saved_code_page_);
}

}  // namespace dos
