// pelvar: record the classes taken, semester by semester, and compute the G.P.A.
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "classdb/classdb.h"
#include "cli/cli.h"
#include "console/system_console.h"
#include "dos/dos.h"
#include "dos/program.h"
#include "journal/journal.h"
#include "text/text.h"

namespace {

constexpr const char* kVersion = "pelvar (Pelvar) " PELVAR_VERSION;

// -C DIR, as often as given, as git takes it: each relative to the one before.
constexpr std::array<dos::Option, 2> kOptions{{{"", 'C', dos::OptionKind::Value}, dos::kVersionOption}};

// Standard input, output and error as C++ streams, made only where a command, the
// usage or an error needs them: building a stream sets up the C++ locales, which
// brings some 600 KiB of the program into memory, and the screen program needs none.
class FdBuffer final : public std::streambuf {
 public:
  explicit FdBuffer(std::FILE* file) : file_(file) { setp(out_.data(), out_.data() + out_.size()); }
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
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    const bool written = std::fwrite(pbase(), 1, size, file_) == size && std::fflush(file_) == 0;
    setp(out_.data(), out_.data() + out_.size());
    return written ? 0 : -1;
  }
  int_type underflow() override {
    const std::size_t n = std::fread(in_.data(), 1, in_.size(), file_);
    if (n == 0) return traits_type::eof();
    setg(in_.data(), in_.data(), in_.data() + n);
    return traits_type::to_int_type(in_[0]);
  }

 private:
  std::FILE* file_;
  std::array<char, 4096> out_{}, in_{};
};

struct CommandStreams {
  CommandStreams() { err.setf(std::ios::unitbuf); }  // errors go out at once, as std::cerr's
  FdBuffer in_buffer{stdin}, out_buffer{stdout}, err_buffer{stderr};
  std::istream in{&in_buffer};
  std::ostream out{&out_buffer};
  std::ostream err{&err_buffer};
};

}  // namespace

int main(int argc, char** argv) {
  const dos::StandardStreams streams;
  std::unique_ptr<CommandStreams> command_streams;
  const auto standard = [&command_streams]() -> CommandStreams& {
    if (!command_streams) command_streams = std::make_unique<CommandStreams>();
    return *command_streams;
  };
  const std::vector<std::string> arguments = dos::ProgramArguments(argc, argv);
  const std::vector<std::string_view> args(arguments.begin(), arguments.end());
  const dos::ParsedOptions parsed = dos::ParseOptions(args, kOptions, cli::CommandNames());
  if (!parsed.error.empty()) return dos::WriteUsageError(standard().err, "pelvar", parsed.error);
  for (const dos::ParsedOptions::Given& option : parsed.given) {
    if (option.name == "help") {
      standard().out << cli::ProgramUsage();
      return 0;
    }
    if (option.name == "version") {
      standard().out << kVersion << '\n';
      return 0;
    }
    if (option.value.empty()) continue;
    if (const auto error = dos::ChangeDirectory(option.value)) {
      std::fprintf(stderr, "pelvar: cannot change to '%s': %s\n", text::EscapeControls(option.value).c_str(),
                   error->c_str());
      return 1;
    }
  }
  if (parsed.command) {
    const std::span<const std::string_view> command = std::span(args).subspan(*parsed.command);
    cli::CommandOptions options;
    CommandStreams& io = standard();
    options.in = &io.in;
    options.out_is_terminal = dos::IsTerminal(dos::StandardStream::Output);
    if (const auto columns = dos::TerminalColumns(dos::StandardStream::Output)) {
      options.terminal_width = static_cast<std::size_t>(*columns);
    }
    options.state_folder = journal::StateFolder();
    const int code = cli::RunCommand(command, ".", io.out, io.err, options);
    io.out.flush();
    if (!io.out) {
      std::fprintf(stderr, "pelvar: %s: cannot write standard output\n", std::string(command.front()).c_str());
      return 1;
    }
    return code;
  }
  // Checked before anything else, so that no file is created or touched.
  if (const auto refusal = console::SystemConsoleRefusal()) {
    std::fprintf(stderr, "pelvar: %s\n", refusal->c_str());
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
  std::vector<std::string> notes;
  int code = 0;
  int ending_signal = 0;
  try {
    const std::unique_ptr<console::ConsoleBackend> backend = console::OpenSystemConsole();
    options.final_message = &message;
    options.notes = &notes;
    options.state_folder = journal::StateFolder();
    code = app::RunPelvar(*backend, ".", options);
  } catch (const console::EndingSignal& e) {
    ending_signal = e.signal;
  } catch (const std::exception& e) {
    // The back end has put the terminal back by now.
    std::fprintf(stderr, "pelvar: %s\n", e.what());
    code = 1;
  }
  if (!message.empty()) std::fprintf(stderr, "pelvar: %s\n", message.c_str());
  for (const std::string& note : notes) std::fprintf(stderr, "pelvar: %s\n", note.c_str());
  if (ending_signal != 0) {
    // Ended by the signal, as the shell expects of a program it asked to end.
    std::signal(ending_signal, SIG_DFL);
    std::raise(ending_signal);
  }
  return code;
}
