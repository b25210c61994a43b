// Helpers shared by the tests of every folder: the scenario directory's files.
#include "support/support.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace testsupport {

// Removes the scenario directory and reads and writes the files in it, with names resolved by
// File. Writing throws on failure, so a test does not go on without its input, while reading and
// looking up report failure in their result. The destructor takes an error code because it must
// not throw, and so ignores what it cannot remove.
ScenarioDir::~ScenarioDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void ScenarioDir::WriteFile(std::string_view name, std::span<const std::uint8_t> bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then is still seen by the check below.
  out.close();
  if (!out) throw std::runtime_error("ScenarioDir: cannot write " + File(name).string());
}

void ScenarioDir::WriteFile(std::string_view name, std::string_view bytes) const {
  WriteFile(name, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                bytes.size()));
}

std::optional<std::vector<std::uint8_t>> ScenarioDir::ReadFile(std::string_view name) const {
  std::error_code ec;
  // A folder or a FIFO gives nullopt here; opening a FIFO for reading could block. An empty file
  // passes and gives an empty vector.
  if (!std::filesystem::is_regular_file(File(name), ec)) return std::nullopt;
  std::ifstream in(File(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool ScenarioDir::Exists(std::string_view name) const {
  std::error_code ec;
  // Links are followed, so a link whose target is gone counts as not existing, as does an error.
  return std::filesystem::exists(File(name), ec);
}

}  // namespace testsupport
