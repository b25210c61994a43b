// pelvar: record the classes taken, semester by semester, and compute the G.P.A.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "classdb/classdb.h"
#include "cli/cli.h"
#include "console/terminal.h"
#include "dos/dos.h"

namespace {

constexpr const char* kUsage =
    "Usage: pelvar [-C DIR] [OPTION]\n"
    "  or:  pelvar [-C DIR] COMMAND [ARGS]\n"
    "Record the classes taken, semester by semester, and compute the G.P.A.\n"
    "\n"
    "Run it in the directory that holds the class database CLASS25; it is created\n"
    "when missing. The program is driven from the keyboard on an 80x25 screen:\n"
    "F1 shows help for the screen in use, Alt-F1 the help index, Esc leaves.\n"
    "\n"
    "Commands (no screen; results on standard output; COMMAND --help for more):\n"
    "  report [--format text|csv|json|markdown] [--chart FILE.svg]\n"
    "                 the G.P.A. term by term, with the cumulative figures\n"
    "  export [--format csv|json]   every class with every field\n"
    "  import FILE [--replace]      add (or replace) classes from CSV or JSON\n"
    "  what-if --target GPA --credits N\n"
    "                 the average needed over N more credits to reach GPA\n"
    "\n"
    "  -C DIR         run in DIR instead of the current directory\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Environment: NO_COLOR (monochrome), COLORTERM=truecolor (exact colours),\n"
    "PELVAR_COLORS=ansi (the terminal's own 16 colours, also where TERM ends in\n"
    "-256color), ESCDELAY (milliseconds a lone Esc waits, default 35).\n";

constexpr const char* kVersion = "pelvar (Pelvar) " PELVAR_VERSION;

// -C DIR, as often as given, as git takes it: each relative to the one before.
constexpr std::array<dos::Option, 2> kOptions{{{"", 'C', dos::OptionKind::Value}, dos::kVersionOption}};

// Standard input, output and error as C++ streams, made only where a command, the
// usage or an error needs them: building a stream sets up the C++ locales, which
// brings some 600 KiB of the program into memory, and the screen program needs none.
class FdBuffer final : public std::streambuf {
 public:
  explicit FdBuffer(int fd) : fd_(fd) { setp(out_.data(), out_.data() + out_.size()); }
  ~FdBuffer() override { FdBuffer::sync(); }
  FdBuffer(const FdBuffer&) = delete;
  FdBuffer& operator=(const FdBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    for (const char* p = pbase(); p < pptr();) {
      const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      p += n;
    }
    setp(out_.data(), out_.data() + out_.size());
    return 0;
  }
  int_type underflow() override {
    ssize_t n = 0;
    do {
      n = ::read(fd_, in_.data(), in_.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return traits_type::eof();
    setg(in_.data(), in_.data(), in_.data() + n);
    return traits_type::to_int_type(in_[0]);
  }

 private:
  int fd_;
  std::array<char, 4096> out_{}, in_{};
};

struct StandardStreams {
  StandardStreams() { err.setf(std::ios::unitbuf); }  // errors go out at once, as std::cerr's
  FdBuffer in_buffer{STDIN_FILENO}, out_buffer{STDOUT_FILENO}, err_buffer{STDERR_FILENO};
  std::istream in{&in_buffer};
  std::ostream out{&out_buffer};
  std::ostream err{&err_buffer};
};

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<StandardStreams> streams;
  const auto standard = [&streams]() -> StandardStreams& {
    if (!streams) streams = std::make_unique<StandardStreams>();
    return *streams;
  };
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const dos::ParsedOptions parsed = dos::ParseOptions(args, kOptions, cli::CommandNames());
  if (!parsed.error.empty()) return dos::WriteUsageError(standard().err, "pelvar", parsed.error);
  for (const dos::ParsedOptions::Given& option : parsed.given) {
    if (option.name == "help") {
      standard().out << kUsage;
      return 0;
    }
    if (option.name == "version") {
      standard().out << kVersion << '\n';
      return 0;
    }
    if (!option.value.empty() && ::chdir(option.value.c_str()) != 0) {
      std::fprintf(stderr, "pelvar: cannot change to '%s': %s\n", option.value.c_str(), std::strerror(errno));
      return 1;
    }
  }
  if (parsed.command) {
    const std::span<const std::string_view> command = std::span(args).subspan(*parsed.command);
    cli::CommandOptions options;
    StandardStreams& io = standard();
    options.in = &io.in;
    options.out_is_terminal = isatty(STDOUT_FILENO) != 0;
    const int code = cli::RunCommand(command, ".", io.out, io.err, options);
    io.out.flush();
    if (!io.out) {
      std::fprintf(stderr, "pelvar: %s: cannot write standard output\n", std::string(command.front()).c_str());
      return 1;
    }
    return code;
  }
  // Checked before anything else, so that no file is created or touched.
  if (const auto refusal = console::TerminalRefusal(std::getenv("TERM"))) {
    std::fprintf(stderr, "pelvar: %s\n", refusal->c_str());
    return 1;
  }
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fputs("pelvar: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  // One pelvar per database, settled before the screen is taken.
  std::string refusal;
  const auto hold = classdb::HoldDatabase(".", "pelvar", refusal);
  std::fputs(refusal.c_str(), stderr);
  if (!hold) return 1;
  app::RunOptions options;
  options.hold = &*hold;
  if (!hold->Held()) {
    // Said on stderr too, but the screen covers that at once.
    options.warning = {"CLASS25 cannot be locked (" + hold->UnheldCause() + ").",
                       "Nothing stops a second program from using it at the same time,",
                       "and the changes of one of the two would be lost."};
  }

  std::string message;
  int code = 0;
  try {
    console::TerminalBackend backend(console::OptionsFromEnvironment(STDIN_FILENO, STDOUT_FILENO));
    options.final_message = &message;
    code = app::RunPelvar(backend, ".", options);
  } catch (const std::exception& e) {
    // The back end has put the terminal back by now.
    std::fprintf(stderr, "pelvar: %s\n", e.what());
    return 1;
  }
  if (!message.empty()) std::fprintf(stderr, "pelvar: %s\n", message.c_str());
  return code;
}
