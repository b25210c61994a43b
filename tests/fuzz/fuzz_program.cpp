// The whole program on the headless back end, in a scratch directory: any CLASS25 and
// any key script, with memory requests failing where the script says. The first two
// bytes, low byte first, give the length of the file part in their low 15 bits (0: no
// CLASS25, 7FFFh: an empty one) and in the top bit a monochrome screen; the rest is the
// key script (see DecodeKeyScript). A file is never left damaged, nor anything
// else left beside it.
#include <chrono>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/app.h"
#include "classdb/classdb.h"
#include "console/headless.h"
#include "fuzz_support.h"

namespace {

// The headless back end, taking the memory faults out of the key stream and setting
// them on the program's memory gate.
class FaultingBackend final : public console::ConsoleBackend {
 public:
  explicit FaultingBackend(console::HeadlessBackend& inner) : inner_(inner) {}
  void Present(const console::Screen& screen, const console::CursorState& cursor) override {
    inner_.Present(screen, cursor);
  }
  std::optional<console::KeyCode> WaitKey(std::optional<std::chrono::milliseconds> timeout) override {
    for (;;) {
      const std::optional<console::KeyCode> key = inner_.WaitKey(timeout);
      if (!key || key->Scan() != fuzzsupport::kMemoryFaultScan || key->Char() == 0) return key;
      if (gate_ != nullptr) gate_->FailRequest(key->Char());
    }
  }
  void Bell() override { inner_.Bell(); }
  void Sleep(std::chrono::milliseconds d) override { inner_.Sleep(d); }
  console::VideoMode Mode() const override { return inner_.Mode(); }
  dos::Clock& Clock() override { return inner_.Clock(); }
  void SetGate(console::AllocationGate& gate) { gate_ = &gate; }

 private:
  console::HeadlessBackend& inner_;
  console::AllocationGate* gate_ = nullptr;
};

// The file is never left damaged: a file of whole records was either kept as it was
// (always after a disk error) or replaced by a whole chain of classes.
void CheckDatabaseFile(const fuzzsupport::ScratchDir& dir, std::span<const std::uint8_t> before,
                       std::optional<int> code) {
  if (before.size() < classdb::kRecordSize) return;  // missing or short: created anew
  const std::vector<std::uint8_t> after = dir.Read(classdb::kDatabaseName);
  if (std::equal(after.begin(), after.end(), before.begin(), before.end())) return;
  FUZZ_CHECK(code == 0);
  FUZZ_CHECK(!after.empty() && after.size() % classdb::kRecordSize == 0);
  for (std::size_t at = 0; at < after.size(); at += classdb::kRecordSize) {
    const classdb::ClassRecord r = classdb::ClassRecord::Decode(
        std::span<const std::uint8_t>(after).subspan(at).first<classdb::kRecordSize>());
    FUZZ_CHECK((r.NextMarker != 0) == (at + classdb::kRecordSize < after.size()));
    FUZZ_CHECK(r.ListIndex == ((at / classdb::kRecordSize + 1) & 0xFF));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  const std::size_t declared = static_cast<std::size_t>(data[0] | (data[1] & 0x7F) << 8);
  const bool mono = (data[1] & 0x80) != 0;
  const std::span<const std::uint8_t> rest = bytes.subspan(2);
  const std::size_t file_size = declared == 0x7FFF ? 0 : std::min(declared, rest.size());

  const fuzzsupport::ScratchDir& dir = fuzzsupport::ScratchDir::Get();
  if (declared != 0) dir.Write(classdb::kDatabaseName, rest.first(file_size));

  console::HeadlessBackend headless(fuzzsupport::DecodeKeyScript(rest.subspan(file_size)),
                                    mono ? console::VideoMode::Mono : console::VideoMode::Colour);
  FaultingBackend backend(headless);
  std::string message;
  app::RunOptions options;
  options.final_message = &message;
  options.configure_memory = [&backend](console::AllocationGate& gate) { backend.SetGate(gate); };
  std::optional<int> code;
  try {
    code = app::RunPelvar(backend, dir.Path(), options);
  } catch (const console::ScriptExhausted&) {
    // The keys ran out before the program ended.
  }
  CheckDatabaseFile(dir, rest.first(file_size), code);
  dir.Clear([](const std::string& name) {
    // Only the database may be there afterwards: a save never leaves its new file.
    FUZZ_CHECK(name == classdb::kDatabaseName);
  });
  return 0;
}
