// The headless back end, for tests, fuzzers and benchmarks: a key script played on
// virtual time, with every screen presented kept to look at.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "console/console.h"
#include "dos/dos.h"

namespace console {

// A clock that moves only when told to.
class VirtualClock final : public dos::Clock {
 public:
  VirtualClock();
  dos::Date Today() override { return date_; }
  dos::TimeOfDay Now() override;
  std::chrono::milliseconds Monotonic() override { return now_; }

  void SetDate(dos::Date date) { date_ = date; }
  // Sets the time of day (the monotonic clock goes on from where it is).
  void SetTime(int hour, int minute, int second, int hundredths = 0);
  void Advance(std::chrono::milliseconds d) { now_ += d; }

 private:
  dos::Date date_;
  std::chrono::milliseconds now_{0};
  std::chrono::milliseconds day_offset_{0};  // time of day at monotonic 0
};

// One step of a key script: keys, or a stretch of time with no key.
struct Idle {
  std::chrono::milliseconds duration;
};
// (A plain struct rather than a variant holding a string: GCC 12 reports false
// "maybe uninitialized" warnings for the variant's string at -O2.)
struct ScriptStep {
  ScriptStep(std::string keys) : text(std::move(keys)) {}                // NOLINT: implicit on purpose
  ScriptStep(const char* keys) : text(keys) {}                           // NOLINT: implicit on purpose
  ScriptStep(KeyCode k) : kind(Kind::Key), key(k) {}                     // NOLINT: implicit on purpose
  ScriptStep(Idle i) : kind(Kind::Idle), idle(i) {}                      // NOLINT: implicit on purpose
  enum class Kind { Text, Key, Idle } kind = Kind::Text;
  std::string text;
  KeyCode key{};
  Idle idle{std::chrono::milliseconds{0}};
};

// The keys a test types: text (each byte a key, see CharKey), single KeyCodes, and
// idle stretches. Keys arrive one at a time when the program waits for them; nothing
// is typed ahead.
class KeyScript {
 public:
  KeyScript() = default;
  KeyScript(std::initializer_list<ScriptStep> steps);
  KeyScript& Add(ScriptStep step);
  bool Empty() const { return steps_.empty(); }
  std::size_t Remaining() const { return steps_.size(); }

  // The front step, with text split into single keys.
  std::deque<std::variant<KeyCode, Idle>>& Steps() { return steps_; }

 private:
  std::deque<std::variant<KeyCode, Idle>> steps_;
};

// Thrown when the program waits for a key and the script has none left, so that a
// test never hangs.
class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HeadlessBackend final : public ConsoleBackend {
 public:
  explicit HeadlessBackend(KeyScript script = {}, VideoMode mode = VideoMode::Colour);

  void Present(const Screen& screen, const CursorState& cursor) override;
  std::optional<KeyCode> WaitKey(std::optional<std::chrono::milliseconds> timeout) override;
  void Bell() override { ++bells_; }
  void Sleep(std::chrono::milliseconds duration) override;
  VideoMode Mode() const override { return mode_; }
  dos::Clock& Clock() override { return clock_; }

  VirtualClock& Time() { return clock_; }
  KeyScript& Script() { return script_; }
  // The screen and cursor as last presented.
  const Screen& Snapshot() const { return screen_; }
  const CursorState& SnapshotCursor() const { return cursor_; }
  int Bells() const { return bells_; }
  int Presents() const { return presents_; }
  std::chrono::milliseconds Slept() const { return slept_; }
  // Keys the script has handed out so far.
  std::size_t KeysTaken() const { return keys_taken_; }
  // Every screen presented, when recording is on (for tests that look back).
  void RecordFrames(bool on) { record_ = on; }
  const std::vector<Screen>& Frames() const { return frames_; }

 private:
  KeyScript script_;
  VideoMode mode_;
  VirtualClock clock_;
  Screen screen_;
  CursorState cursor_;
  int bells_ = 0;
  int presents_ = 0;
  std::chrono::milliseconds slept_{0};
  std::size_t keys_taken_ = 0;
  bool record_ = false;
  std::vector<Screen> frames_;
};

}  // namespace console
