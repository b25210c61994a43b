// The headless back end, its key script and virtual clock, and the test helpers.
#include <gtest/gtest.h>

#include <string>

#include "console/headless.h"
#include "support/support.h"

namespace console {
namespace {

using std::chrono::milliseconds;

// Checks the pieces that other tests stand on, so that a failure there points at the code under
// test. A KeyScript is flattened into single steps, the back end keeps what was presented and adds
// up its sleeps, and its virtual clock moves only by such sleeps or by explicit calls. ScenarioDir
// gives each test its own directory on disk and removes it at the end of its scope.
TEST(KeyScript, TextBecomesSingleKeysAndStepsKeepTheirOrder) {
  KeyScript script{"a\r", keys::kF1, Idle{milliseconds{0}}, Idle{milliseconds{20}}};
  script.Add(std::string("Z"));
  ASSERT_EQ(script.Remaining(), 5u);  // the empty idle is no step
  auto& steps = script.Steps();
  EXPECT_EQ(std::get<KeyCode>(steps[0]), CharKey('a'));
  EXPECT_EQ(std::get<KeyCode>(steps[1]), keys::kEnter);
  EXPECT_EQ(std::get<KeyCode>(steps[2]), keys::kF1);
  EXPECT_EQ(std::get<Idle>(steps[3]).duration, milliseconds{20});
  EXPECT_EQ(std::get<KeyCode>(steps[4]), CharKey('Z'));
}

TEST(HeadlessBackend, PresentSleepAndFrames) {
  HeadlessBackend backend;
  Screen s;
  s.At(2, 2).ch = 'q';
  backend.Present(s, CursorState{3, 4, 0x20, 0});
  // Recording starts after the first Present, so two presents leave one frame.
  backend.RecordFrames(true);
  s.At(2, 3).ch = 'r';
  backend.Present(s, CursorState{});
  backend.Sleep(milliseconds{55});
  // A negative sleep adds nothing and must not turn the clock back.
  backend.Sleep(milliseconds{-5});
  EXPECT_EQ(backend.Presents(), 2);
  ASSERT_EQ(backend.Frames().size(), 1u);
  EXPECT_EQ(backend.Frames()[0].Chars(2, 2, 2), "qr");
  EXPECT_EQ(backend.Snapshot(), s);
  EXPECT_EQ(backend.Slept(), milliseconds{55});
  EXPECT_EQ(backend.Clock().Monotonic(), milliseconds{55});
}

TEST(VirtualClock, StartsOnAKnownMorningAndWrapsAtMidnight) {
  VirtualClock clock;
  const dos::Date d = clock.Today();
  EXPECT_EQ(d.year, 1989);
  EXPECT_EQ(d.month, 9);
  EXPECT_EQ(d.day, 6);
  EXPECT_EQ(d.day_of_week, 3);
  auto now = [&clock] {
    const dos::TimeOfDay t = clock.Now();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second, t.hundredths);
    return std::string(buf);
  };
  EXPECT_EQ(now(), "09:00:00.00");
  // 61,239 ms is 1 minute and 1.239 seconds; the hundredths are cut to 23, not rounded.
  clock.Advance(milliseconds{61'239});
  EXPECT_EQ(now(), "09:01:01.23");
  clock.SetTime(23, 59, 59, 50);
  EXPECT_EQ(now(), "23:59:59.50");
  EXPECT_EQ(clock.Monotonic(), milliseconds{61'239});  // setting the time leaves it
  // 59.50 and 0.60 seconds pass midnight by a tenth.
  clock.Advance(milliseconds{600});
  EXPECT_EQ(now(), "00:00:00.10");
  EXPECT_THROW(clock.SetTime(24, 0, 0), std::invalid_argument);
}

TEST(ScenarioDir, HoldsFilesAndIsRemoved) {
  // Declared outside the block, so the path can still be checked once the directory object is
  // gone.
  std::filesystem::path where;
  {
    testsupport::ScenarioDir dir;
    where = dir.path();
    EXPECT_TRUE(std::filesystem::is_directory(where));
    EXPECT_FALSE(dir.Exists("CLASS25"));
    EXPECT_FALSE(dir.ReadFile("CLASS25").has_value());
    const std::vector<std::uint8_t> bytes{0x83, 0x00, 0xFF};
    dir.WriteFile("CLASS25", bytes);
    EXPECT_TRUE(dir.Exists("CLASS25"));
    EXPECT_EQ(dir.ReadFile("CLASS25"), bytes);
    dir.WriteFile("CLASS25", "ab");  // replaces
    EXPECT_EQ(dir.ReadFile("CLASS25"), (std::vector<std::uint8_t>{'a', 'b'}));
    std::filesystem::create_directory(dir.File("sub"));
    dir.WriteFile("sub/x", "1");
    // A directory exists but has no bytes to read, so the answer is empty, not an error.
    EXPECT_FALSE(dir.ReadFile("sub").has_value());
    testsupport::ScenarioDir other;
    EXPECT_NE(other.path(), where);
  }
  EXPECT_FALSE(std::filesystem::exists(where));
}

}  // namespace
}  // namespace console
