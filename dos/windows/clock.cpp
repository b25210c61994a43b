// The system clock behind the date line and the menu clock, on Windows.
#include <windows.h>

#include "dos/dos.h"

namespace dos {

Date SystemClock::Today() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return Date{now.wYear, now.wMonth, now.wDay, now.wDayOfWeek};  // 0 = Sunday, as DOS
}

TimeOfDay SystemClock::Now() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return TimeOfDay{now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

std::chrono::milliseconds SystemClock::Monotonic() {
  return std::chrono::milliseconds{static_cast<long long>(GetTickCount64())};
}

}  // namespace dos
