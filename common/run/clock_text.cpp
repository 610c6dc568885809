/*
 * Formats a clock reading rounded to the second, and works out the minute of the day from such
 * text.
 */
#include "clock_text.h"

#include <cstdio>

namespace timelog {

std::string clockTextOf(const ClockReading& reading) {
  int hour = reading.hour;
  int minute = reading.minute;
  // 23:59:59 with 50 hundredths carries through to 24:00:00, which minutesOfClockText makes 1440.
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

Number minutesOfClockText(const std::string& clockText) {
  return Number::round(readNumber(substring(clockText, 1, 2)) * 60 + readNumber(substring(clockText, 4, 2)));
}

}  // namespace timelog
