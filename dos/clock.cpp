// The calendar arithmetic of the clock; the system clock itself is the platform's.
#include "dos/dos.h"

namespace dos {

int DayOfWeek(int year, int month, int day) {
  // Counting January and February as months 13 and 14 of the year before puts the
  // leap day at the end of the cycle.
  static constexpr int kMonthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  const int m = (month - 1) % 12;
  const int dow = (year + year / 4 - year / 100 + year / 400 + kMonthOffset[m < 0 ? m + 12 : m] + day) % 7;
  return dow < 0 ? dow + 7 : dow;
}

}  // namespace dos
