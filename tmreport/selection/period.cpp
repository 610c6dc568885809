#include "period.h"

#include <charconv>
#include <cstdio>

#include "calendar.h"

namespace timelog::report {

namespace {

enum class Unit { day, week, month, quarter, year };

// The words for the day or span today is in (offset 0) or the one before it.
struct PeriodWord {
  const char* name;
  Unit unit;
  int offset;
};

constexpr PeriodWord words[] = {
    {"today", Unit::day, 0},          {"yesterday", Unit::day, -1},      {"this-week", Unit::week, 0},
    {"last-week", Unit::week, -1},    {"this-month", Unit::month, 0},    {"last-month", Unit::month, -1},
    {"this-quarter", Unit::quarter, 0}, {"last-quarter", Unit::quarter, -1}, {"this-year", Unit::year, 0},
    {"last-year", Unit::year, -1},
};

using Reading = std::variant<DayRange, std::string>;

// Whether the text has the shape: 'd' stands for a digit, any other
// character for itself.
bool shaped(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

// The digits at `at` of a text of its shape.
int digits(std::string_view text, std::size_t at, std::size_t length) {
  int value = 0;
  std::from_chars(text.data() + at, text.data() + at + length, value);
  return value;
}

std::string twoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string refusal(std::string_view what, std::string_view text, const std::string& want) {
  return "invalid " + std::string(what) + " '" + std::string(text) + "' (want " + want + ")";
}

DayRange quarterDays(int year, int quarter) {
  return {monthDays(year, quarter * 3 - 2).first, monthDays(year, quarter * 3).last};
}

DayRange weekDays(std::int64_t monday) { return {monday, monday + 6}; }

DayRange aroundToday(const PeriodWord& word, std::int64_t today, YearStart start) {
  CalendarDate date = civilDay(today);
  int months = date.year * 12 + date.month - 1;
  switch (word.unit) {
    case Unit::day: return {today + word.offset, today + word.offset};
    case Unit::week: return weekDays(today - isoWeekday(today) + 7 * word.offset);
    case Unit::month: months += word.offset; return monthDays(months / 12, months % 12 + 1);
    case Unit::quarter: {
      int quarters = months / 3 + word.offset;
      return quarterDays(quarters / 4, quarters % 4 + 1);
    }
    case Unit::year: return yearDays(yearOfDay(today, start.month, start.day) + word.offset, start);
  }
  return {};
}

// A period of one of the dated forms, its fields known to be digits, or
// the refusal of a field out of its range.
Reading datedPeriod(std::string_view text, YearStart start) {
  const bool dayFirst = text.size() == 10 && text[2] == '-';  // MM-DD-YYYY
  const int year = digits(text, dayFirst ? 6 : 0, 4);
  if (year < 1) return refusal("year", text, "0001 to 9999");
  if (text.size() == 4) return yearDays(year, start);
  if (text[5] == 'Q') {
    int quarter = digits(text, 6, 1);
    if (quarter < 1 || quarter > 4) return refusal("quarter", text, "Q1 to Q4");
    return quarterDays(year, quarter);
  }
  if (text[5] == 'W') {
    int week = digits(text, 6, 2);
    int weeks = isoWeeksIn(year);
    if (week < 1 || week > weeks) return refusal("week", text, "W01 to W" + twoDigits(weeks));
    return weekDays(isoWeekMonday(year, week));
  }
  const int month = digits(text, dayFirst ? 0 : 5, 2);
  if (month < 1 || month > 12) return refusal("month", text, "01 to 12");
  DayRange days = monthDays(year, month);
  if (text.size() == 7) return days;
  const int day = digits(text, dayFirst ? 3 : 8, 2);
  const auto length = static_cast<int>(*days.last - *days.first + 1);
  if (day < 1 || day > length) return refusal("day", text, "01 to " + twoDigits(length));
  return DayRange{*days.first + day - 1, *days.first + day - 1};
}

// One end of a span, or a period alone: any form but a span. `whole` and
// `option` name the argument in the refusal of an end in no form.
Reading singlePeriod(std::string_view text, std::string_view whole, std::string_view option, YearStart start,
                     Today& today) {
  for (const PeriodWord& word : words) {
    if (text == word.name) return aroundToday(word, today.day(), start);
  }
  for (const char* shape : {"dddd", "dddd-dd", "dddd-Qd", "dddd-Wdd", "dddd-dd-dd", "dd-dd-dddd"}) {
    if (shaped(text, shape)) return datedPeriod(text, start);
  }
  return refusal(option, whole, periodForms());
}

}  // namespace

const ClockReading& Today::reading() {
  if (!reading_) reading_ = clock_.readClock();
  return *reading_;
}

std::int64_t Today::day() {
  const ClockReading& now = reading();
  return dayNumber(now.year, now.month, now.day);
}

DayRange yearDays(int year, YearStart start) {
  return {dayNumber(year, start.month, start.day), dayNumber(year + 1, start.month, start.day) - 1};
}

DayRange monthDays(int year, int month) {
  return {dayNumber(year, month, 1), dayNumber(month == 12 ? year + 1 : year, month % 12 + 1, 1) - 1};
}

std::string periodForms() {
  std::string forms = "YYYY, YYYY-MM, YYYY-Qn, YYYY-Www, YYYY-MM-DD, MM-DD-YYYY, ";
  for (const PeriodWord& word : words) forms += std::string(word.name) + ", ";
  return forms + "or A..B of these with either end open";
}

std::variant<DayRange, std::string> readPeriod(std::string_view text, std::string_view option, YearStart start,
                                               Today& today) {
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos) return singlePeriod(text, text, option, start, today);
  DayRange span;
  const std::string_view from = text.substr(0, dots);
  const std::string_view to = text.substr(dots + 2);
  if (!from.empty()) {
    Reading end = singlePeriod(from, text, option, start, today);
    if (auto* message = std::get_if<std::string>(&end)) return *message;
    span.first = std::get<DayRange>(end).first;
  }
  if (!to.empty()) {
    Reading end = singlePeriod(to, text, option, start, today);
    if (auto* message = std::get_if<std::string>(&end)) return *message;
    span.last = std::get<DayRange>(end).last;
  }
  if (span.first && span.last && *span.last < *span.first) {
    return "period '" + std::string(text) + "' ends before it begins";
  }
  return span;
}

}  // namespace timelog::report
