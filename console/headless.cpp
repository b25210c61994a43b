// The headless back end: a key script played on virtual time, for tests.
#include <algorithm>
#include <string>
#include <utility>

#include "console/headless.h"

namespace console {

namespace {
using std::chrono::milliseconds;
constexpr milliseconds kDay = std::chrono::hours{24};

milliseconds WrapDay(milliseconds t) {
  t %= kDay;
  return t < milliseconds{0} ? t + kDay : t;
}
}  // namespace

// ---------------------------------------------------------------- clock

// A fixed, known morning: Wednesday 6 September 1989, 09:00:00.
VirtualClock::VirtualClock()
    : date_{1989, 9, 6, 3}, day_offset_(std::chrono::hours{9}) {}

// The time of day wraps at midnight; the date stays where it was set.
dos::TimeOfDay VirtualClock::Now() {
  const auto t = WrapDay(day_offset_ + now_);
  const auto total_hundredths = t.count() / 10;
  dos::TimeOfDay tod;
  tod.hundredths = static_cast<int>(total_hundredths % 100);
  tod.second = static_cast<int>(total_hundredths / 100 % 60);
  tod.minute = static_cast<int>(total_hundredths / 6000 % 60);
  tod.hour = static_cast<int>(total_hundredths / 360000);
  return tod;
}

void VirtualClock::SetTime(int hour, int minute, int second, int hundredths) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      hundredths < 0 || hundredths > 99) {
    throw std::invalid_argument("VirtualClock::SetTime: no such time of day");
  }
  const milliseconds target = std::chrono::hours{hour} + std::chrono::minutes{minute} +
                              std::chrono::seconds{second} + milliseconds{hundredths * 10};
  day_offset_ = WrapDay(target - now_);
}

// ---------------------------------------------------------------- script

KeyScript::KeyScript(std::initializer_list<ScriptStep> steps) {
  for (const ScriptStep& step : steps) Add(step);
}

// Text becomes one key per byte; an idle stretch of no length is no step at all.
KeyScript& KeyScript::Add(ScriptStep step) {
  switch (step.kind) {
    case ScriptStep::Kind::Text:
      for (char ch : step.text) steps_.emplace_back(CharKey(static_cast<std::uint8_t>(ch)));
      break;
    case ScriptStep::Kind::Key:
      steps_.emplace_back(step.key);
      break;
    case ScriptStep::Kind::Idle:
      if (step.idle.duration > milliseconds{0}) steps_.emplace_back(step.idle);
      break;
  }
  return *this;
}

// ---------------------------------------------------------------- back end

HeadlessBackend::HeadlessBackend(KeyScript script, VideoMode mode)
    : script_(std::move(script)), mode_(mode) {}

void HeadlessBackend::Present(const Screen& screen, const CursorState& cursor) {
  screen_ = screen;
  cursor_ = cursor;
  ++presents_;
  if (record_) frames_.push_back(screen);
}

// A look (timeout 0) never takes a key: nothing is typed ahead in a script. A real
// wait, bounded or not, on an empty script ends the run, since virtual time would
// otherwise run on for ever.
std::optional<KeyCode> HeadlessBackend::WaitKey(std::optional<milliseconds> timeout) {
  if (timeout && *timeout <= milliseconds{0}) return std::nullopt;
  std::optional<milliseconds> left = timeout;
  auto& steps = script_.Steps();
  for (;;) {
    if (steps.empty()) {
      std::string message = "key script exhausted after " + std::to_string(keys_taken_) +
                            " keys, waiting " +
                            (left ? "up to " + std::to_string(left->count()) + " ms"
                                  : std::string("for ever")) +
                            "; last screen:\n" + screen_.Dump();
      throw ScriptExhausted(message);
    }
    if (auto* key = std::get_if<KeyCode>(&steps.front())) {
      const KeyCode k = *key;
      steps.pop_front();
      ++keys_taken_;
      return k;
    }
    Idle& idle = std::get<Idle>(steps.front());
    if (idle.duration <= milliseconds{0}) {  // only reachable by editing Steps() directly
      steps.pop_front();
      continue;
    }
    const milliseconds step = left ? std::min(*left, idle.duration) : idle.duration;
    clock_.Advance(step);
    idle.duration -= step;
    if (idle.duration <= milliseconds{0}) steps.pop_front();
    if (left) {
      *left -= step;
      // The timeout ends the wait even when the idle stretch ends at the same moment.
      if (*left <= milliseconds{0}) return std::nullopt;
    }
  }
}

void HeadlessBackend::Sleep(milliseconds duration) {
  if (duration <= milliseconds{0}) return;
  clock_.Advance(duration);
  slept_ += duration;
}

}  // namespace console
