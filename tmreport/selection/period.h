// Periods as people name them on the command line: a year (a tax year with
// another year start), a month, a quarter, an ISO week, a day in either
// order, a day or span around today, or a span A..B of two of these with
// either end left open. Each is read as its first and last day. Letters are
// taken in either case, and a word's parts are joined by a hyphen or a blank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "clock.h"

namespace timelog::report {

// Day numbers, both inclusive; an open end is nothing.
struct DayRange {
  std::optional<std::int64_t> first;
  std::optional<std::int64_t> last;
};

struct YearStart {
  int month = 1;
  int day = 1;
};

// Today's day number, the local date of the clock, read once when it is
// first asked for: a run that names no day around today never reads it, and
// one that names two sees the same day.
class Today {
 public:
  explicit Today(Clock& clock) : clock_(clock) {}
  std::int64_t day();
  // The one reading of the clock that today's day is taken from.
  const ClockReading& reading();

 private:
  Clock& clock_;
  std::optional<ClockReading> reading_;
};

// The days of a year beginning on `start` in `year`, and of a month.
DayRange yearDays(int year, YearStart start);
DayRange monthDays(int year, int month);

// The days of the years 0001 to 9999, the only ones a date is written in.
DayRange calendarDays();
// The refusal of days that run outside those of calendarDays(), naming
// `what` and its `text`, or nothing.
std::optional<std::string> outsideCalendar(DayRange days, std::string_view what, std::string_view text);

// The forms a period takes, as the usage text and its refusals list them.
std::string periodForms();

// The period `text` names, or the message of its refusal; `option` names
// the option it was given to. A text in no form that is a typing slip from
// a word is refused with that word suggested; a period, or an end of one,
// with days outside calendarDays() is refused.
std::variant<DayRange, std::string> readPeriod(std::string_view text, std::string_view option, YearStart start,
                                               Today& today);

}  // namespace timelog::report
