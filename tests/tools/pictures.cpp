// The README's pictures, drawn by pelvar itself on the headless back end.
#include "tools/pictures.h"

#include <stdexcept>
#include <utility>

#include "app/app.h"
#include "console/headless.h"
#include "console/svg.h"
#include "support/support.h"

namespace pictures {

namespace {

// The screen the program shows once the script's keys are used up.
console::Screen ScreenAfter(console::KeyScript script) {
  testsupport::ScenarioDir dir;
  console::HeadlessBackend backend(std::move(script));
  backend.Time().SetDate({1989, 9, 6, 3});  // a Wednesday
  backend.Time().SetTime(9, 0, 0);
  try {
    app::RunPelvar(backend, dir.path().string());
  } catch (const console::ScriptExhausted&) {
    return backend.Snapshot();
  }
  throw std::runtime_error("pelvar ended before the picture was reached");
}

}  // namespace

std::vector<Picture> DrawPictures() {
  return {
      {"main-menu.svg", console::ScreenSvg(ScreenAfter({}))},
      {"help.svg", console::ScreenSvg(ScreenAfter({console::keys::kF1}))},
  };
}

}  // namespace pictures
