// The system clock behind the date line and the menu clock, on a POSIX system.
#include <ctime>

#include "dos/dos.h"

namespace dos {

int SystemClock::Read() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != last_.seconds) {
    std::tm tm{};
    const time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &tm);
    last_.seconds = ts.tv_sec;
    last_.date = Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday};
    // A leap second shows as :59 rather than :60, as a PC clock never shows 60.
    last_.time = TimeOfDay{tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, 0};
  }
  return static_cast<int>(ts.tv_nsec / 10'000'000);
}

Date SystemClock::Today() {
  Read();
  return last_.date;
}

TimeOfDay SystemClock::Now() {
  const int hundredths = Read();
  TimeOfDay now = last_.time;
  now.hundredths = hundredths;
  return now;
}

std::chrono::milliseconds SystemClock::Monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::chrono::milliseconds{static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000};
}

}  // namespace dos
