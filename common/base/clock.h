// The real-time clock as the programs see it: one reading gives the local
// date and time of day together. The machine's clock and the tests' set
// clocks implement it.
#pragma once

namespace timelog {

struct ClockReading {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  int utcOffsetMinutes = 0;  // local time less UTC
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading readClock() = 0;
};

}  // namespace timelog
