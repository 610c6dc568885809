// The Gregorian calendar: dates, which of them are real days, days counted
// from 1970-01-01, ISO weeks, and years that begin on another day.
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

// The ISO weekday of a day number: Monday 0 to Sunday 6.
int isoWeekday(std::int64_t dayNumber);
// The ISO week a day falls in: weeks begin on Monday, and the week's Thursday
// names its year.
struct IsoWeek {
  int year = 0;
  int week = 0;  // 1 to 53
};
IsoWeek isoWeek(std::int64_t dayNumber);
// The Monday that begins week `week` of ISO year `year`, and the number of
// weeks (52 or 53) that year has.
std::int64_t isoWeekMonday(int year, int week);
int isoWeeksIn(int year);

// The year a day falls in when years begin on startMonth-startDay (a tax
// year), named by the calendar year it begins in.
int yearOfDay(std::int64_t dayNumber, int startMonth, int startDay);

}  // namespace timelog
