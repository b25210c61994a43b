// The database's messages as the screen program shows them.
#include <chrono>

#include "ops/ops.h"

namespace ops {

void ScreenDiskMessages::Creating() {
  console_.ClearWindow();
  console_.PutChars("The File is not Present.....Creating..", 12, 20);
}

void ScreenDiskMessages::Created() { console_.Pause(std::chrono::milliseconds{900}); }

void ScreenDiskMessages::DiskError(std::string_view message) {
  console_.ClearWindow();
  console_.PutChars(message, 12, 25);
  console_.Present();
}

}  // namespace ops
