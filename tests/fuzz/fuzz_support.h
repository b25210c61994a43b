// What the fuzz targets share: a private scratch directory for the run, and key scripts
// decoded from fuzz bytes.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/headless.h"

namespace fuzzsupport {

// A broken property: names it, then aborts so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}
#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) ::fuzzsupport::Fail(#cond, __FILE__, __LINE__); \
  } while (false)

// One directory under $TMPDIR (else /dev/shm, else /tmp) for the whole run, made on first use and
// removed at exit; Clear() empties it between inputs so that nothing piles up.
class ScratchDir {
 public:
  static ScratchDir& Get() {
    static ScratchDir dir;
    return dir;
  }
  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  void Write(std::string_view name, std::span<const std::uint8_t> bytes) const {
    const std::string path = File(name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) Die("cannot create", path);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) Die("cannot write", path);
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }

  // The file's bytes; empty when it cannot be read.
  std::vector<std::uint8_t> Read(std::string_view name) const {
    std::vector<std::uint8_t> bytes;
    const int fd = ::open(File(name).c_str(), O_RDONLY);
    if (fd < 0) return bytes;
    std::uint8_t buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    ::close(fd);
    return bytes;
  }

  // Removes every entry; calls found with each name first (dot files too).
  template <typename F>
  void Clear(F&& found) const {
    DIR* dir = ::opendir(path_.c_str());
    if (dir == nullptr) Die("cannot list", path_);
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      found(name);
      if (::unlink(File(name).c_str()) != 0) Die("cannot remove", File(name));
    }
    ::closedir(dir);
  }
  void Clear() const {
    Clear([](const std::string&) {});
  }

  ~ScratchDir() {
    Clear();
    ::rmdir(path_.c_str());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

 private:
  ScratchDir() {
    // A memory file system where there is one: every save flushes to disk, which on a
    // real disk would take most of each run.
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/pelvar-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) Die("cannot make", pattern);
    path_ = pattern;
  }
  [[noreturn]] static void Die(const char* what, const std::string& path) {
    std::fprintf(stderr, "fuzz: %s %s\n", what, path.c_str());
    std::abort();
  }
  std::string path_;
};

// Key words with scan code FFh, which no keyboard sends, stand for "make the n-th
// memory request from now fail" (n the character byte, 1-255).
inline constexpr std::uint8_t kMemoryFaultScan = 0xFF;

// A key script from bytes: 00h and the next byte make the extended key with that scan
// code, FFh and the next byte n an idle stretch of (n + 1) x 40 ms, FEh and n a memory
// fault at the n-th request, any other byte the key its character makes (0Dh Enter,
// 1Bh Esc).
inline console::KeyScript DecodeKeyScript(std::span<const std::uint8_t> bytes) {
  console::KeyScript script;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if ((b == 0x00 || b == 0xFE || b == 0xFF) && i + 1 < bytes.size()) {
      const std::uint8_t arg = bytes[++i];
      if (b == 0x00) {
        script.Add(console::KeyCode{static_cast<std::uint16_t>(arg << 8)});
      } else if (b == 0xFE) {
        script.Add(console::KeyCode{static_cast<std::uint16_t>(kMemoryFaultScan << 8 | arg)});
      } else {
        script.Add(console::Idle{std::chrono::milliseconds{(arg + 1) * 40}});
      }
    } else {
      script.Add(console::CharKey(b));
    }
  }
  return script;
}

}  // namespace fuzzsupport
