// The whole program on the headless back end, in a scratch directory: any CLASS25 and
// any key script. The first two bytes give the length of the file part (0: no CLASS25,
// FFFFh: an empty one); the rest is the key script (see DecodeKeyScript).
#include <cstdint>
#include <span>
#include <string>

#include "app/app.h"
#include "classdb/classdb.h"
#include "console/backends.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  const std::size_t declared = static_cast<std::size_t>(data[0] | data[1] << 8);
  const std::span<const std::uint8_t> rest = bytes.subspan(2);
  const std::size_t file_size = declared == 0xFFFF ? 0 : std::min(declared, rest.size());

  const fuzzsupport::ScratchDir& dir = fuzzsupport::ScratchDir::Get();
  if (declared != 0) dir.Write(classdb::kDatabaseName, rest.first(file_size));

  console::HeadlessBackend backend(fuzzsupport::DecodeKeyScript(rest.subspan(file_size)));
  std::string message;
  fuzzsupport::UnsyncedFileOps files;
  app::RunOptions options;
  options.file_ops = &files;
  options.final_message = &message;
  try {
    app::RunPelvar(backend, dir.Path(), options);
  } catch (const console::ScriptExhausted&) {
    // The keys ran out before the program ended.
  }
  dir.Clear([](const std::string& name) {
    // Only the database may be there afterwards: a save never leaves its new file.
    FUZZ_CHECK(name == classdb::kDatabaseName);
  });
  return 0;
}
