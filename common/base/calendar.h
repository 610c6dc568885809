// The Gregorian calendar: dates, which of them are real days, and days
// counted from 1970-01-01.
#pragma once

#include <cstdint>

namespace timelog {

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// Whether the day exists (29 February only in leap years).
bool isRealDay(int year, int month, int day);

// Days counted from 1970-01-01, and back.
std::int64_t dayNumber(int year, int month, int day);
CalendarDate civilDay(std::int64_t dayNumber);
// The name the report's code gives a date.
using CivilDay = CalendarDate;

}  // namespace timelog
