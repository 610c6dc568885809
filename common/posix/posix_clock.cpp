/*
 * Reads the real-time clock once and splits that reading into local date and time, hundredths and
 * offset from UTC.
 */
#include "posix_clock.h"

#include <time.h>

namespace timelog {

ClockReading PosixClock::readClock() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  ClockReading reading;
  reading.year = local.tm_year + 1900;
  reading.month = local.tm_mon + 1;
  reading.day = local.tm_mday;
  reading.hour = local.tm_hour;
  reading.minute = local.tm_min;
  reading.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as :59
  // Cut, not rounded: 999,999,999 ns gives 99, never 100.
  reading.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  reading.utcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
  return reading;
}

}  // namespace timelog
