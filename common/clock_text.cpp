/*
 * Formats one clock reading as fixed-width time and date text, carrying a rounded-up second into
 * the minute and hour by hand.
 */
#include "clock_text.h"

#include <cstdio>

namespace timelog {

std::string clockTextOf(const ClockReading& reading) {
  int hour = reading.hour;
  int minute = reading.minute;
  // 12:59:59 with 50 hundredths becomes second 60, then minute 60, and so 13:00:00.
  int second = reading.second + (reading.hundredths >= 50 ? 1 : 0);
  if (second == 60) {
    second = 0;
    if (++minute == 60) {
      minute = 0;
      ++hour;
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour % 100, minute, second);
  return text;
}

std::string dateTextOf(const ClockReading& reading) {
  char text[24];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", reading.month % 100, reading.day % 100, reading.year % 10000);
  return text;
}

}  // namespace timelog
