/*
 * Converts between calendar dates and a running day count, and derives ISO weeks and shifted years
 * from that count. dayNumber and civilDay undo each other and the week and year functions build on
 * them. No state is kept, and only isRealDay checks a date.
 */
#include "calendar.h"

#include <cstdint>

namespace timelog {

bool isRealDay(int year, int month, int day) {
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= (month == 2 && leap ? 29 : days[month - 1]);
}

std::int64_t dayNumber(int year, int month, int day) {
  // Years run from 1 March here, so a leap day comes last and shifts no other month; January and
  // February count with the year before.
  std::int64_t y = year - (month <= 2 ? 1 : 0);
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yearOfEra = y - era * 400;
  std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

CalendarDate civilDay(std::int64_t days) {
  days += 719468;
  std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  std::int64_t dayOfEra = days - era * 146097;
  // Taking out the leap days gathered so far leaves 365 days a year. The last term keeps day
  // 146096, the era's final leap day, in year 399: 145999 / 365, not 146000 / 365.
  std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  std::int64_t mp = (5 * dayOfYear + 2) / 153;
  int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

// Day 0, 1970-01-01, was a Thursday.
int isoWeekday(std::int64_t days) { return static_cast<int>(((days + 3) % 7 + 7) % 7); }

IsoWeek isoWeek(std::int64_t days) {
  // 2021-01-01 is a Friday; its week's Thursday is 2020-12-31, so it falls in week 53 of 2020.
  std::int64_t thursday = days - isoWeekday(days) + 3;
  int year = civilDay(thursday).year;
  return {year, static_cast<int>((thursday - dayNumber(year, 1, 1)) / 7 + 1)};
}

// Week 1 is the week of 4 January.
std::int64_t isoWeekMonday(int year, int week) {
  std::int64_t fourth = dayNumber(year, 1, 4);
  return fourth - isoWeekday(fourth) + 7 * (week - 1);
}

// 28 December is always in the year's last week.
int isoWeeksIn(int year) { return isoWeek(dayNumber(year, 12, 28)).week; }

int yearOfDay(std::int64_t days, int startMonth, int startDay) {
  CalendarDate date = civilDay(days);
  bool beforeStart = date.month < startMonth || (date.month == startMonth && date.day < startDay);
  return date.year - (beforeStart ? 1 : 0);
}

}  // namespace timelog
