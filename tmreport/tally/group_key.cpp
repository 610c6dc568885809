/*
 * Turns days, names, programs and files into the keys groups are sorted by, and keys back into
 * labels. KeyEncoder calls a date row's function to get a number and packs the parts into 8-byte
 * words; decodeKey takes those words apart again, and the row's label function makes text of each
 * part. Each number function and its label are a pair: a change to one's arithmetic needs the same
 * change in the other. A GroupKey points into the table here, so keys are compared by address.
 */
#include "group_key.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "code_page.h"
#include "figures.h"
#include "period.h"

namespace timelog::report {

namespace {

// The date functions share one signature to fit the table; only yearKey uses the year's start.
std::int64_t dayKey(std::int64_t day, int, int) { return day; }

// ISO year * 100 + week.
std::int64_t weekKey(std::int64_t day, int, int) {
  // The ISO year can differ from the calendar year around 1 January, so it is taken with the week
  // and the key keeps rising with the days.
  IsoWeek week = isoWeek(day);
  return week.year * 100 + week.week;
}

std::int64_t weekdayKey(std::int64_t day, int, int) { return isoWeekday(day); }

std::int64_t monthKey(std::int64_t day, int, int) {
  CalendarDate date = civilDay(day);
  // Months are counted through so that they divide evenly: December 2024 is 2024 * 12 + 11 =
  // 24299, and its quarter 24299 / 3 = 8099, shown as 2024-Q4.
  return date.year * 12 + date.month - 1;
}

std::int64_t quarterKey(std::int64_t day, int, int) { return monthKey(day, 1, 1) / 3; }

std::int64_t yearKey(std::int64_t day, int startMonth, int startDay) { return yearOfDay(day, startMonth, startDay); }

template <typename... Numbers>
std::string formatted(const char* format, Numbers... numbers) {
  char text[64];
  // Every number is widened to long long, so a format may hold only lld conversions.
  std::snprintf(text, sizeof text, format, static_cast<long long>(numbers)...);
  return text;
}

std::string dayLabel(const KeyPart& part, const LabelContext&) { return isoDate(part.number); }

std::string weekLabel(const KeyPart& part, const LabelContext&) {
  return formatted("%04lld-W%02lld", part.number / 100, part.number % 100);
}

std::string weekdayLabel(const KeyPart& part, const LabelContext&) {
  static constexpr std::array<const char*, 7> names = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  // Needs weekday numbers from 0 for Monday to 6 for Sunday.
  return names[static_cast<std::size_t>(part.number)];
}

std::string monthLabel(const KeyPart& part, const LabelContext&) {
  return formatted("%04lld-%02lld", part.number / 12, part.number % 12 + 1);
}

std::string quarterLabel(const KeyPart& part, const LabelContext&) {
  return formatted("%04lld-Q%lld", part.number / 4, part.number % 4 + 1);
}

// A year that begins on another day than 1 January is named by its first
// and last day; the one that begins before 0001-01-01 and the one that ends
// after 9999-12-31 by their days in the calendar.
std::string yearLabel(const KeyPart& part, const LabelContext& context) {
  auto year = static_cast<int>(part.number);
  if (context.yearStartMonth == 1 && context.yearStartDay == 1) return formatted("%04lld", year);
  const DayRange days = yearDays(year, {context.yearStartMonth, context.yearStartDay});
  const DayRange calendar = calendarDays();
  return isoDate(std::max(*days.first, *calendar.first)) + "/" + isoDate(std::min(*days.last, *calendar.last));
}

std::string textLabel(const KeyPart& part, const LabelContext&) { return utf8OfCodePageText(part.text); }

std::string fileLabel(const KeyPart& part, const LabelContext& context) {
  return context.files[static_cast<std::size_t>(part.number)];
}

using Source = GroupKeyRow::Source;

// The encoder goes by the source: a text row has no day function, and the file row neither that
// nor a text, its number being the file's index.
constexpr GroupKeyRow table[] = {
    {"day", Source::day, dayKey, nullptr, dayLabel},
    {"week", Source::day, weekKey, nullptr, weekLabel},
    {"weekday", Source::day, weekdayKey, nullptr, weekdayLabel},
    {"month", Source::day, monthKey, nullptr, monthLabel},
    {"quarter", Source::day, quarterKey, nullptr, quarterLabel},
    {"year", Source::day, yearKey, nullptr, yearLabel},
    {"name", Source::text, nullptr, &LogRecord::userName, textLabel},
    {"program", Source::text, nullptr, &LogRecord::programName, textLabel},
    {"file", Source::file, nullptr, nullptr, fileLabel},
};

}  // namespace

std::span<const GroupKeyRow> groupKeyTable() { return table; }

// Weekday numbers fall back at each new week, while filling finds a period's end by values that
// rise with the days.
bool GroupKeyRow::periodKey() const { return dateKey() && ofDay != weekdayKey; }

// The list must be the one the key was encoded with, as the key itself doesn't tell its parts'
// kinds.
std::vector<KeyPart> decodeKey(std::string_view key, const std::vector<GroupKey>& by) {
  std::vector<KeyPart> parts;
  std::size_t pos = 0;
  for (GroupKey part : by) {
    KeyPart value;
    if (part->source == GroupKeyRow::Source::text) {
      std::size_t end = key.find('\0', pos);
      value.text = key.substr(pos, end - pos);
      // Skips the zero byte and its padding: a text ending at 4 goes on at 8, one ending at 8 at
      // 16, since the zero byte then takes a word of its own.
      pos = (end / 8 + 1) * 8;
    } else {
      std::memcpy(&value.number, key.data() + pos, sizeof value.number);
      pos += sizeof value.number;
    }
    parts.push_back(std::move(value));
  }
  return parts;
}

GroupKey groupKeyNamed(std::string_view name) {
  for (const GroupKeyRow& row : table) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

bool groupsByFile(const std::vector<GroupKey>& by) {
  return std::find(by.begin(), by.end(), groupKeyNamed("file")) != by.end();
}

}  // namespace timelog::report
