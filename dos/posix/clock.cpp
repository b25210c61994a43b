// The system clock behind the date line and the menu clock, on a POSIX system.
#include <ctime>

#include "dos/dos.h"

namespace dos {

namespace {

struct LocalNow {
  std::tm tm{};
  long nanoseconds = 0;
};

LocalNow ReadLocalNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  LocalNow now;
  time_t seconds = ts.tv_sec;
  localtime_r(&seconds, &now.tm);
  now.nanoseconds = ts.tv_nsec;
  return now;
}

}  // namespace

Date SystemClock::Today() {
  const LocalNow now = ReadLocalNow();
  return Date{now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday, now.tm.tm_wday};
}

TimeOfDay SystemClock::Now() {
  const LocalNow now = ReadLocalNow();
  // A leap second shows as :59 rather than :60, as a PC clock never shows 60.
  const int second = now.tm.tm_sec > 59 ? 59 : now.tm.tm_sec;
  return TimeOfDay{now.tm.tm_hour, now.tm.tm_min, second, static_cast<int>(now.nanoseconds / 10'000'000)};
}

std::chrono::milliseconds SystemClock::Monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::chrono::milliseconds{static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000};
}

}  // namespace dos
