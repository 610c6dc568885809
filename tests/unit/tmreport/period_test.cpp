#include "period.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace timelog::report {
namespace {

using namespace std::chrono;

// Day numbers and dates by the standard library's calendar, not the
// program's: days from 1970-01-01.
std::int64_t dayOf(year_month_day date) { return sys_days{date}.time_since_epoch().count(); }
year_month_day dateOf(std::int64_t day) { return year_month_day{sys_days{days{day}}}; }

std::string isoDate(std::int64_t day) {
  const year_month_day date = dateOf(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

// A period as "first..last", an open end as "open"; a refusal as its message.
std::string shown(const std::variant<DayRange, std::string>& period) {
  if (const auto* message = std::get_if<std::string>(&period)) return *message;
  const DayRange& range = std::get<DayRange>(period);
  return (range.first ? isoDate(*range.first) : "open") + ".." + (range.last ? isoDate(*range.last) : "open");
}

struct CountingClock : Clock {
  ClockReading reading;
  int reads = 0;
  ClockReading readClock() override {
    ++reads;
    return reading;
  }
};

const ClockReading christmasEve{2026, 12, 24, 12, 0, 0, 0};  // a Thursday

std::string periodOf(std::string_view text, YearStart start = {}, ClockReading now = christmasEve,
                     std::string_view option = "--period") {
  CountingClock clock;
  clock.reading = now;
  Today today(clock);
  return shown(readPeriod(text, option, start, today));
}

// Each form as the manual page gives it, on the days where its arithmetic
// turns: leap days, quarter and year ends, ISO weeks that straddle a year,
// the first and last years, spans with open ends, years with another start.
TEST(Period, FormsPeopleType) {
  const struct {
    const char* text;
    const char* days;
    YearStart start = {};
    ClockReading today = christmasEve;
  } cases[] = {
      {"2024", "2024-01-01..2024-12-31"},
      {"0001", "0001-01-01..0001-12-31"},
      {"9999", "9999-01-01..9999-12-31"},
      {"2023-02", "2023-02-01..2023-02-28"},
      {"2024-02", "2024-02-01..2024-02-29"},
      {"1900-02", "1900-02-01..1900-02-28"},  // no leap year: a century
      {"2000-02", "2000-02-01..2000-02-29"},  // a leap year: 400 years
      {"2024-04", "2024-04-01..2024-04-30"},
      {"2024-12", "2024-12-01..2024-12-31"},
      {"2024-Q1", "2024-01-01..2024-03-31"},
      {"2024-Q2", "2024-04-01..2024-06-30"},
      {"2024-Q3", "2024-07-01..2024-09-30"},
      {"2024-Q4", "2024-10-01..2024-12-31"},
      // Week 1 is the week of the year's first Thursday.
      {"2015-W01", "2014-12-29..2015-01-04"},  // 1 January a Thursday
      {"2021-W01", "2021-01-04..2021-01-10"},  // 1 January a Friday, in 2020-W53
      {"2024-W01", "2024-01-01..2024-01-07"},  // 1 January a Monday
      {"2015-W53", "2015-12-28..2016-01-03"},
      {"2020-W53", "2020-12-28..2021-01-03"},
      {"2026-W53", "2026-12-28..2027-01-03"},
      {"2027-W52", "2027-12-27..2028-01-02"},
      {"0001-W01", "0001-01-01..0001-01-07"},
      {"2024-02-29", "2024-02-29..2024-02-29"},
      {"02-29-2024", "2024-02-29..2024-02-29"},
      {"2000-02-29", "2000-02-29..2000-02-29"},
      {"12-31-1999", "1999-12-31..1999-12-31"},
      {"01-01-0001", "0001-01-01..0001-01-01"},
      {"9999-12-31", "9999-12-31..9999-12-31"},
      // A year start moves the years only.
      {"2024", "2024-07-01..2025-06-30", {7, 1}},
      {"2023", "2023-03-01..2024-02-29", {3, 1}},
      {"2024", "2024-03-01..2025-02-28", {3, 1}},
      {"2024", "2024-12-31..2025-12-30", {12, 31}},
      {"2024-Q1", "2024-01-01..2024-03-31", {7, 1}},
      {"2024-07", "2024-07-01..2024-07-31", {7, 1}},
      {"this-quarter", "2026-10-01..2026-12-31", {7, 1}},
      {"this-year", "2026-07-01..2027-06-30", {7, 1}, {2026, 7, 1}},
      {"this-year", "2025-07-01..2026-06-30", {7, 1}, {2026, 6, 30}},
      {"last-year", "2024-04-06..2025-04-05", {4, 6}, {2026, 4, 5}},
      {"last-year", "2025-04-06..2026-04-05", {4, 6}, {2026, 4, 6}},
      // Words on the days where their units turn.
      {"yesterday", "2024-02-29..2024-02-29", {}, {2024, 3, 1}},
      {"yesterday", "2023-12-31..2023-12-31", {}, {2024, 1, 1}},
      {"this-week", "2024-01-01..2024-01-07", {}, {2024, 1, 1}},  // a Monday
      {"this-week", "2024-01-01..2024-01-07", {}, {2024, 1, 7}},  // a Sunday
      {"last-week", "2023-12-25..2023-12-31", {}, {2024, 1, 1}},
      {"last-month", "2023-12-01..2023-12-31", {}, {2024, 1, 1}},
      {"last-month", "2024-02-01..2024-02-29", {}, {2024, 3, 31}},
      {"this-quarter", "2024-01-01..2024-03-31", {}, {2024, 3, 31}},
      {"this-quarter", "2024-04-01..2024-06-30", {}, {2024, 4, 1}},
      {"last-quarter", "2023-10-01..2023-12-31", {}, {2024, 1, 1}},
      {"last-year", "2023-01-01..2023-12-31", {}, {2024, 1, 1}},
      // A span runs from A's first day to B's last, either end open.
      {"2024..2024-02", "2024-01-01..2024-02-29"},
      {"2024-02..2024", "2024-02-01..2024-12-31"},
      {"2024-12..2024", "2024-12-01..2024-12-31"},
      {"2024-W01..2024-W01", "2024-01-01..2024-01-07"},
      {"2023-12-31..2024-W01", "2023-12-31..2024-01-07"},
      {"2023..2024", "2023-07-01..2025-06-30", {7, 1}},
      {"yesterday..today", "2026-12-23..2026-12-24"},
      {"..2024", "open..2024-12-31"},
      {"2024-Q2..", "2024-04-01..open"},
      {"..today", "open..2026-12-24"},
      {"..", "open..open"},
      // Letters in either case, and a word's parts joined by one hyphen or
      // one blank.
      {"2024-q1", "2024-01-01..2024-03-31"},
      {"2020-w53", "2020-12-28..2021-01-03"},
      {"2026-W50..2026-q4", "2026-12-07..2026-12-31"},
      {"Today", "2026-12-24..2026-12-24"},
      {"last month", "2026-11-01..2026-11-30"},
      {"THIS WEEK", "2026-12-21..2026-12-27"},
      {"Last-Year", "2025-07-01..2026-06-30", {7, 1}},
      {"this quarter..last week", "2026-10-01..2026-12-20"},
      // The calendar's first and last days: 0001-01-01 is a Monday.
      {"0001", "0001-07-01..0002-06-30", {7, 1}},
      {"this-year", "0001-07-01..0002-06-30", {7, 1}, {1, 7, 1}},
      {"this-week", "0001-01-01..0001-01-07", {}, {1, 1, 1}},
      {"last-month", "0001-01-01..0001-01-31", {}, {1, 2, 1}},
      {"9999-Q4", "9999-10-01..9999-12-31", {7, 1}},
      {"9999-W51", "9999-12-20..9999-12-26"},
      {"this-year", "9998-07-01..9999-06-30", {7, 1}, {9999, 6, 30}},
      {"today", "9999-12-31..9999-12-31", {}, {9999, 12, 31}},
      {"9999-07..", "9999-07-01..open", {7, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " on " + std::to_string(c.today.year) + "-" + std::to_string(c.today.month) +
                 "-" + std::to_string(c.today.day) + ", years from " + std::to_string(c.start.month) + "-" +
                 std::to_string(c.start.day));
    EXPECT_EQ(periodOf(c.text, c.start, c.today), c.days);
  }
}

TEST(Period, Refusals) {
  const std::string forms =
      "(want YYYY, YYYY-MM, YYYY-Qn, YYYY-Www, YYYY-MM-DD, MM-DD-YYYY, today, yesterday, this-week, last-week, "
      "this-month, last-month, this-quarter, last-quarter, this-year, last-year, or A..B of these with either end "
      "open)";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"2023-02-29", "invalid day '2023-02-29' (want 01 to 28)"},
      {"02-29-2023", "invalid day '02-29-2023' (want 01 to 28)"},
      {"1900-02-29", "invalid day '1900-02-29' (want 01 to 28)"},
      {"2024-02-30", "invalid day '2024-02-30' (want 01 to 29)"},
      {"2024-06-31", "invalid day '2024-06-31' (want 01 to 30)"},
      {"2024-01-32", "invalid day '2024-01-32' (want 01 to 31)"},
      {"2024-01-00", "invalid day '2024-01-00' (want 01 to 31)"},
      {"2024-00-10", "invalid month '2024-00-10' (want 01 to 12)"},
      {"2024-13", "invalid month '2024-13' (want 01 to 12)"},
      {"13-01-2024", "invalid month '13-01-2024' (want 01 to 12)"},
      {"2027-W53", "invalid week '2027-W53' (want W01 to W52)"},
      {"2024-W00", "invalid week '2024-W00' (want W01 to W52)"},
      {"2026-W54", "invalid week '2026-W54' (want W01 to W53)"},
      {"2024-Q0", "invalid quarter '2024-Q0' (want Q1 to Q4)"},
      {"2024-Q5", "invalid quarter '2024-Q5' (want Q1 to Q4)"},
      {"0000", "invalid year '0000' (want 0001 to 9999)"},
      {"0000-W01", "invalid year '0000-W01' (want 0001 to 9999)"},
      {"01-01-0000", "invalid year '01-01-0000' (want 0001 to 9999)"},
      // An end's field refused names that end.
      {"2024-13..2025", "invalid month '2024-13' (want 01 to 12)"},
      {"2025..2024", "period '2025..2024' ends before it begins"},
      {"2024-02..2024-01-31", "period '2024-02..2024-01-31' ends before it begins"},
      {"2024-W02..2024-01-07", "period '2024-W02..2024-01-07' ends before it begins"},
      {"today..yesterday", "period 'today..yesterday' ends before it begins"},
      // In no form: the digits all there, a blank only within a word.
      {"", "invalid --period '' " + forms},
      {"24", "invalid --period '24' " + forms},
      {"20245", "invalid --period '20245' " + forms},
      {"2024-1", "invalid --period '2024-1' " + forms},
      {"2024-1-1", "invalid --period '2024-1-1' " + forms},
      {"2024-W1", "invalid --period '2024-W1' " + forms},
      {"2024/01/01", "invalid --period '2024/01/01' " + forms},
      {"01/01/2024", "invalid --period '01/01/2024' " + forms},
      {" 2024", "invalid --period ' 2024' " + forms},
      {"2024 ", "invalid --period '2024 ' " + forms},
      {"+2024", "invalid --period '+2024' " + forms},
      {"2024-01-01T10", "invalid --period '2024-01-01T10' " + forms},
      {"2024 01", "invalid --period '2024 01' " + forms},
      {"2024-x1", "invalid --period '2024-x1' " + forms},
      {"tomorrow", "invalid --period 'tomorrow' " + forms},
      {"2024..x", "invalid --period '2024..x' " + forms},
      {"x..2024", "invalid --period 'x..2024' " + forms},
      {"2024...2025", "invalid --period '2024...2025' " + forms},
      {"2024..2025..2026", "invalid --period '2024..2025..2026' " + forms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(periodOf(c.text), c.message);
  }
  EXPECT_EQ(periodOf("next-week", {}, christmasEve, "--from"), "invalid --from 'next-week' " + forms);
}

// A text in no form that is a slip from a word (a letter left out, put in,
// changed or swapped with the next, at most twice) is refused with the
// nearest word, the first of the table's among equals; other texts with
// none.
TEST(Period, SlipsSuggestTheWordMeant) {
  const std::string forms =
      "(want YYYY, YYYY-MM, YYYY-Qn, YYYY-Www, YYYY-MM-DD, MM-DD-YYYY, today, yesterday, this-week, last-week, "
      "this-month, last-month, this-quarter, last-quarter, this-year, last-year, or A..B of these with either end "
      "open)";
  const struct {
    const char* text;
    const char* meant;  // "" for none
  } cases[] = {
      {"last-moth", "last-month"},
      {"lst-month", "last-month"},
      {"thismonth", "this-month"},
      {"lastt-monthh", "last-month"},
      {"lst-mnth", "last-month"},
      {"tdoay", "today"},
      {"yseterady", "yesterday"},  // two swaps
      {"LAST MOTH", "last-month"},
      {"last  month", "last-month"},
      {"last- month", "last-month"},
      {" today", "today"},
      {"this-yer", "this-year"},
      {"this-yek", "this-week"},  // as near this-year, which the table has later
      {"ls-mnth", ""},
      {"tomorrow", ""},
      {"next-week", ""},
      {"week", ""},
      {"2024-13x", ""},
      {"24", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string meant = *c.meant ? std::string("; did you mean '") + c.meant + "'?" : "";
    EXPECT_EQ(periodOf(c.text), "invalid --period '" + std::string(c.text) + "' " + forms + meant);
  }
  EXPECT_EQ(periodOf("2024..last-moth", {}, christmasEve, "--to"),
            "invalid --to '2024..last-moth' " + forms + "; did you mean 'last-month'?");
}

// The days of a period, and of each end of a span, are those of the years
// 0001 to 9999: a tax year from 9999 on, the last ISO week of 9999 and the
// words about today on a clock at the calendar's ends run outside them.
TEST(Period, DaysOutsideTheCalendar) {
  const struct {
    const char* text;
    YearStart start;
    ClockReading today;
    const char* message;
  } cases[] = {
      {"9999", {7, 1}, christmasEve, "period '9999' ends after 9999-12-31"},
      {"9999..", {12, 31}, christmasEve, "period '9999' ends after 9999-12-31"},
      {"2024..9999", {1, 2}, christmasEve, "period '9999' ends after 9999-12-31"},
      {"9999-W52", {}, christmasEve, "period '9999-W52' ends after 9999-12-31"},
      {"this-year", {7, 1}, {9999, 7, 1}, "period 'this-year' ends after 9999-12-31"},
      {"this-week", {}, {9999, 12, 31}, "period 'this-week' ends after 9999-12-31"},
      {"today", {}, {10000, 1, 1}, "period 'today' ends after 9999-12-31"},
      {"this-year", {7, 1}, {1, 6, 30}, "period 'this-year' begins before 0001-01-01"},
      {"last-year", {7, 1}, {2, 6, 30}, "period 'last-year' begins before 0001-01-01"},
      {"last-year", {}, {1, 12, 31}, "period 'last-year' begins before 0001-01-01"},
      {"last-quarter", {}, {1, 3, 31}, "period 'last-quarter' begins before 0001-01-01"},
      {"last month", {}, {1, 1, 31}, "period 'last month' begins before 0001-01-01"},
      {"last-week", {}, {1, 1, 7}, "period 'last-week' begins before 0001-01-01"},
      {"yesterday..today", {}, {1, 1, 1}, "period 'yesterday' begins before 0001-01-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in year " + std::to_string(c.today.year));
    EXPECT_EQ(periodOf(c.text, c.start, c.today), c.message);
  }
}

// The clock is read for a word about today, once however many ends name it,
// and never for a period of dates.
TEST(Period, TodayReadOnlyWhenNamed) {
  CountingClock clock;
  clock.reading = christmasEve;
  Today today(clock);
  for (const char* text : {"2024", "2024-02-29", "03-06-2026", "2024-W10..2024-Q3", "..2024", "..", "bad",
                           "2025..2024"}) {
    readPeriod(text, "--period", {}, today);
  }
  EXPECT_EQ(clock.reads, 0);
  EXPECT_EQ(shown(readPeriod("yesterday..today", "--from", {}, today)), "2026-12-23..2026-12-24");
  clock.reading = {2026, 12, 25, 0, 0, 0, 0};  // midnight has passed
  EXPECT_EQ(shown(readPeriod("this-week", "--to", {}, today)), "2026-12-21..2026-12-27");
  EXPECT_EQ(shown(readPeriod("today", "--to", {}, today)), "2026-12-24..2026-12-24");
  EXPECT_EQ(clock.reads, 1);
}

// The words about today on every day of four years, a leap year among them,
// against the calendar: a week is Monday to Sunday, months and quarters are
// the calendar's, a year begins on its start day, and each "last" unit is
// the one that ends the day before this one begins.
TEST(Period, WordsOnEveryDayOfFourYears) {
  struct Range {
    std::int64_t first;
    std::int64_t last;
  };
  auto week = [](std::int64_t day) {
    const std::int64_t monday = day - (weekday{sys_days{days{day}}}.iso_encoding() - 1);
    return Range{monday, monday + 6};
  };
  auto monthsFrom = [](std::int64_t day, unsigned months) {
    const year_month_day date = dateOf(day);
    const year_month first{date.year(), month{(static_cast<unsigned>(date.month()) - 1) / months * months + 1}};
    const year_month last = first + std::chrono::months{months - 1};
    return Range{dayOf(first / 1), dayOf(year_month_day{last / std::chrono::last})};
  };
  auto calendarMonth = [&](std::int64_t day) { return monthsFrom(day, 1); };
  auto calendarQuarter = [&](std::int64_t day) { return monthsFrom(day, 3); };
  const YearStart start{7, 1};
  auto taxYear = [](std::int64_t day) {
    const year_month_day date = dateOf(day);
    year_month_day first{date.year(), July, std::chrono::day{1}};
    if (date < first) first = first - years{1};
    return Range{dayOf(first), dayOf(first + years{1}) - 1};
  };
  const struct {
    const char* word;
    std::function<Range(std::int64_t)> unit;
    bool last;
  } words[] = {
      {"this-week", week, false},
      {"last-week", week, true},
      {"this-month", calendarMonth, false},
      {"last-month", calendarMonth, true},
      {"this-quarter", calendarQuarter, false},
      {"last-quarter", calendarQuarter, true},
      {"this-year", taxYear, false},
      {"last-year", taxYear, true},
  };
  auto text = [](Range range) { return isoDate(range.first) + ".." + isoDate(range.last); };
  for (std::int64_t day = dayOf(2023y / 1 / 1); day <= dayOf(2026y / 12 / 31); ++day) {
    const year_month_day date = dateOf(day);
    const ClockReading now{static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                           static_cast<int>(static_cast<unsigned>(date.day())), 9, 30, 0, 0};
    SCOPED_TRACE(isoDate(day));
    ASSERT_EQ(periodOf("today", start, now), text({day, day}));
    ASSERT_EQ(periodOf("yesterday", start, now), text({day - 1, day - 1}));
    for (const auto& w : words) {
      const Range current = w.unit(day);
      ASSERT_EQ(periodOf(w.word, start, now), text(w.last ? w.unit(current.first - 1) : current)) << w.word;
    }
  }
}

}  // namespace
}  // namespace timelog::report
