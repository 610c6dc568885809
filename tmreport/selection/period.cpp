#include "period.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "calendar.h"
#include "figures.h"
#include "letter_case.h"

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

// The edits that turn one text into the other: a character put in, taken
// out, changed, or two neighbours swapped (each character swapped once).
std::size_t editDistance(std::string_view from, std::string_view to) {
  const std::size_t width = to.size() + 1;
  std::vector<std::size_t> rows(3 * width);
  std::size_t* before = rows.data();  // the row two characters back
  std::size_t* last = before + width;
  std::size_t* row = last + width;
  for (std::size_t j = 0; j < width; ++j) last[j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j < width; ++j) {
      const std::size_t change = from[i - 1] == to[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
      if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[to.size()];
}

// A word as it is matched: its letters as capitals, and a blank between its
// parts taken as the hyphen.
std::string wordForm(std::string_view text) {
  std::string form = capitalsOf(text);
  std::replace(form.begin(), form.end(), ' ', '-');
  return form;
}

// The word nearest a text in no form, when one is near enough to be the
// one meant: the first of the nearest in the table, at most two edits away.
const PeriodWord* nearestWord(std::string_view form) {
  constexpr std::size_t farthest = 2;
  const PeriodWord* nearest = nullptr;
  std::size_t distance = farthest + 1;
  for (const PeriodWord& word : words) {
    const std::string name = wordForm(word.name);
    if (form.size() > name.size() + farthest || name.size() > form.size() + farthest) continue;
    const std::size_t edits = editDistance(form, name);
    if (edits < distance) {
      nearest = &word;
      distance = edits;
    }
  }
  return nearest;
}

// The days a period may hold: those of the years 0001 to 9999.
constexpr int firstYear = 1;
constexpr int lastYear = 9999;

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

// A period of one of the dated forms, read from `form`, its capitals, its
// fields known to be digits, or the refusal of a field out of its range,
// which names the text as typed.
Reading datedPeriod(std::string_view text, std::string_view form, YearStart start) {
  const bool dayFirst = text.size() == 10 && text[2] == '-';  // MM-DD-YYYY
  const int year = digits(text, dayFirst ? 6 : 0, 4);
  if (year < 1) return refusal("year", text, "0001 to 9999");
  if (text.size() == 4) return yearDays(year, start);
  if (form[5] == 'Q') {
    int quarter = digits(text, 6, 1);
    if (quarter < 1 || quarter > 4) return refusal("quarter", text, "Q1 to Q4");
    return quarterDays(year, quarter);
  }
  if (form[5] == 'W') {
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
// `option` name the argument in the refusal of an end in no form, which
// ends with the word meant when the end is a slip from one.
Reading formedPeriod(std::string_view text, std::string_view whole, std::string_view option, YearStart start,
                     Today& today) {
  const std::string word = wordForm(text);
  for (const PeriodWord& known : words) {
    if (word == wordForm(known.name)) return aroundToday(known, today.day(), start);
  }
  const std::string form = capitalsOf(text);
  for (const char* shape : {"dddd", "dddd-dd", "dddd-Qd", "dddd-Wdd", "dddd-dd-dd", "dd-dd-dddd"}) {
    if (shaped(form, shape)) return datedPeriod(text, form, start);
  }
  std::string message = refusal(option, whole, periodForms());
  if (const PeriodWord* meant = nearestWord(word)) message += "; did you mean '" + std::string(meant->name) + "'?";
  return message;
}

// formedPeriod's period, refused when a day of it is outside the calendar.
Reading singlePeriod(std::string_view text, std::string_view whole, std::string_view option, YearStart start,
                     Today& today) {
  Reading period = formedPeriod(text, whole, option, start, today);
  if (const auto* days = std::get_if<DayRange>(&period)) {
    if (auto message = outsideCalendar(*days, "period", text)) return *message;
  }
  return period;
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

DayRange calendarDays() { return {dayNumber(firstYear, 1, 1), dayNumber(lastYear, 12, 31)}; }

std::optional<std::string> outsideCalendar(DayRange days, std::string_view what, std::string_view text) {
  const DayRange calendar = calendarDays();
  const std::string named = std::string(what) + " '" + std::string(text) + "'";
  if (days.first && *days.first < *calendar.first) return named + " begins before " + isoDate(*calendar.first);
  if (days.last && *days.last > *calendar.last) return named + " ends after " + isoDate(*calendar.last);
  return std::nullopt;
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
