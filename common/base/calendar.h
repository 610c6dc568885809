// The Gregorian calendar: dates and which of them are real days.
#pragma once

namespace timelog {

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// Whether the day exists (29 February only in leap years).
bool isRealDay(int year, int month, int day);

}  // namespace timelog
