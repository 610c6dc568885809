#include "group_key.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace timelog::report {
namespace {

namespace chrono = std::chrono;

// Day numbers by the standard library's calendar: days from 1970-01-01.
std::int64_t dayOf(int year, unsigned month, unsigned day) {
  return chrono::sys_days{chrono::year{year} / chrono::month{month} / chrono::day{day}}.time_since_epoch().count();
}

const std::vector<std::string> noFiles;

std::string labelOf(GroupKey key, std::int64_t day, int startMonth = 1, int startDay = 1) {
  return key->label(KeyPart{key->ofDay(day, startMonth, startDay), {}}, LabelContext{startMonth, startDay, noFiles});
}

TEST(GroupKey, TheKeysByName) {
  const std::vector<std::string> names = {"day",  "week", "weekday", "month", "quarter",
                                          "year", "name", "program", "file"};
  ASSERT_EQ(groupKeyTable().size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const GroupKey key = groupKeyNamed(names[i]);
    ASSERT_EQ(key, &groupKeyTable()[i]);
    EXPECT_EQ(key->name, names[i]);
    EXPECT_EQ(key->dateKey(), i < 6);
    // --fill lists the periods of a date key, which the weekday is not.
    EXPECT_EQ(key->periodKey(), i < 6 && names[i] != "weekday");
  }
  for (const char* unknown : {"", "Day", "MONTH", "days", "hour", "month,name", "file ", "nam"}) {
    EXPECT_EQ(groupKeyNamed(unknown), nullptr) << unknown;
  }
}

// The label of each date key for days where the arithmetic turns: the first
// and last years, before 1970, ISO weeks that straddle a year, a leap day,
// the ends of quarters.
TEST(GroupKey, DateLabelsOfChosenDays) {
  const struct {
    int year;
    unsigned month;
    unsigned day;
    std::vector<std::string> labels;  // day, week, weekday, month, quarter, year
  } cases[] = {
      {1, 1, 1, {"0001-01-01", "0001-W01", "Mon", "0001-01", "0001-Q1", "0001"}},
      {1969, 12, 31, {"1969-12-31", "1970-W01", "Wed", "1969-12", "1969-Q4", "1969"}},
      {1970, 1, 1, {"1970-01-01", "1970-W01", "Thu", "1970-01", "1970-Q1", "1970"}},
      {2020, 12, 31, {"2020-12-31", "2020-W53", "Thu", "2020-12", "2020-Q4", "2020"}},
      {2021, 1, 3, {"2021-01-03", "2020-W53", "Sun", "2021-01", "2021-Q1", "2021"}},
      {2021, 1, 4, {"2021-01-04", "2021-W01", "Mon", "2021-01", "2021-Q1", "2021"}},
      {2024, 2, 29, {"2024-02-29", "2024-W09", "Thu", "2024-02", "2024-Q1", "2024"}},
      {2024, 3, 31, {"2024-03-31", "2024-W13", "Sun", "2024-03", "2024-Q1", "2024"}},
      {2024, 4, 1, {"2024-04-01", "2024-W14", "Mon", "2024-04", "2024-Q2", "2024"}},
      {2024, 6, 30, {"2024-06-30", "2024-W26", "Sun", "2024-06", "2024-Q2", "2024"}},
      {2024, 7, 1, {"2024-07-01", "2024-W27", "Mon", "2024-07", "2024-Q3", "2024"}},
      {2024, 9, 30, {"2024-09-30", "2024-W40", "Mon", "2024-09", "2024-Q3", "2024"}},
      {2024, 10, 1, {"2024-10-01", "2024-W40", "Tue", "2024-10", "2024-Q4", "2024"}},
      {2024, 12, 30, {"2024-12-30", "2025-W01", "Mon", "2024-12", "2024-Q4", "2024"}},
      {2027, 1, 1, {"2027-01-01", "2026-W53", "Fri", "2027-01", "2027-Q1", "2027"}},
      {9999, 12, 31, {"9999-12-31", "9999-W52", "Fri", "9999-12", "9999-Q4", "9999"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.labels[0]);
    const std::int64_t day = dayOf(c.year, c.month, c.day);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(labelOf(&groupKeyTable()[i], day), c.labels[i]) << groupKeyTable()[i].name;
    }
  }
}

// A year that begins on another day is named by its first and last day, the
// first and the last year by their days from 0001-01-01 and to 9999-12-31;
// the start moves the year key alone.
TEST(GroupKey, YearStartMovesTheYearOnly) {
  const GroupKey year = groupKeyNamed("year");
  const struct {
    int startMonth;
    int startDay;
    std::int64_t day;
    const char* label;
  } cases[] = {
      {1, 1, dayOf(2024, 12, 31), "2024"},
      {7, 1, dayOf(2024, 6, 30), "2023-07-01/2024-06-30"},
      {7, 1, dayOf(2024, 7, 1), "2024-07-01/2025-06-30"},
      {3, 1, dayOf(2024, 2, 29), "2023-03-01/2024-02-29"},
      {3, 1, dayOf(2024, 3, 1), "2024-03-01/2025-02-28"},
      {4, 6, dayOf(2025, 4, 5), "2024-04-06/2025-04-05"},
      {4, 6, dayOf(2025, 4, 6), "2025-04-06/2026-04-05"},
      {12, 31, dayOf(2024, 12, 30), "2023-12-31/2024-12-30"},
      {12, 31, dayOf(2024, 12, 31), "2024-12-31/2025-12-30"},
      {7, 1, dayOf(1, 1, 1), "0001-01-01/0001-06-30"},
      {7, 1, dayOf(1, 7, 1), "0001-07-01/0002-06-30"},
      {12, 31, dayOf(1, 12, 30), "0001-01-01/0001-12-30"},
      {7, 1, dayOf(9999, 6, 30), "9998-07-01/9999-06-30"},
      {7, 1, dayOf(9999, 12, 31), "9999-07-01/9999-12-31"},
      {1, 2, dayOf(9999, 1, 2), "9999-01-02/9999-12-31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(labelOf(year, c.day, c.startMonth, c.startDay), c.label);
  }
  for (std::int64_t day = dayOf(2023, 1, 1); day <= dayOf(2025, 12, 31); ++day) {
    for (const char* name : {"day", "week", "weekday", "month", "quarter"}) {
      const GroupKey key = groupKeyNamed(name);
      ASSERT_EQ(key->ofDay(day, 7, 1), key->ofDay(day, 1, 1)) << name << " on day " << day;
      ASSERT_EQ(key->ofDay(day, 4, 6), key->ofDay(day, 1, 1)) << name << " on day " << day;
    }
  }
}

// Over 65 years of days: a period key's value rises with the days and turns
// exactly where the manual page's period begins, and its label turns with
// it; the weekdays rise from Monday to Sunday, the order they are listed in.
TEST(GroupKey, PeriodsRunInOrder) {
  struct Turn {
    const char* key;
    int startMonth;
    int startDay;
    bool (*begins)(const chrono::year_month_day& date, unsigned isoWeekday);
  };
  const Turn turns[] = {
      {"day", 1, 1, [](const chrono::year_month_day&, unsigned) { return true; }},
      {"week", 1, 1, [](const chrono::year_month_day&, unsigned weekday) { return weekday == 1; }},
      {"month", 1, 1, [](const chrono::year_month_day& date, unsigned) { return date.day() == chrono::day{1}; }},
      {"quarter", 1, 1,
       [](const chrono::year_month_day& date, unsigned) {
         return date.day() == chrono::day{1} && static_cast<unsigned>(date.month()) % 3 == 1;
       }},
      {"year", 1, 1,
       [](const chrono::year_month_day& date, unsigned) {
         return date.day() == chrono::day{1} && date.month() == chrono::January;
       }},
      {"year", 7, 1,
       [](const chrono::year_month_day& date, unsigned) {
         return date.day() == chrono::day{1} && date.month() == chrono::July;
       }},
  };
  const GroupKey weekday = groupKeyNamed("weekday");
  const char* weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (std::int64_t day = dayOf(1968, 1, 1); day <= dayOf(2032, 12, 31); ++day) {
    const chrono::sys_days next{chrono::days{day + 1}};
    const unsigned isoWeekday = chrono::weekday{next}.iso_encoding();
    for (const Turn& turn : turns) {
      const GroupKey key = groupKeyNamed(turn.key);
      const std::int64_t before = key->ofDay(day, turn.startMonth, turn.startDay);
      const std::int64_t after = key->ofDay(day + 1, turn.startMonth, turn.startDay);
      const bool turned = turn.begins(chrono::year_month_day{next}, isoWeekday);
      ASSERT_EQ(after != before, turned) << turn.key << " on day " << day + 1;
      ASSERT_GE(after, before) << turn.key << " on day " << day + 1;
      const std::string label = labelOf(key, day, turn.startMonth, turn.startDay);
      ASSERT_EQ(labelOf(key, day + 1, turn.startMonth, turn.startDay) != label, turned)
          << turn.key << " on day " << day + 1;
    }
    if (isoWeekday != 1) {
      ASSERT_GT(weekday->ofDay(day + 1, 1, 1), weekday->ofDay(day, 1, 1)) << "day " << day + 1;
    }
    ASSERT_EQ(labelOf(weekday, day + 1), weekdays[isoWeekday - 1]) << "day " << day + 1;
  }
}

// A record's text, as the reader hands it over: a view into its line, with
// more of the line after it.
struct Texts {
  std::string name;
  std::string program;
  std::string nameLine;
  std::string programLine;
  Texts(std::string n, std::string p)
      : name(std::move(n)),
        program(std::move(p)),
        nameLine(name + "\",\"qrstuvwxyz"),
        programLine(program + "\",\"\",60,0\r\n") {}
  LogRecord record(std::int64_t day) const {
    LogRecord r;
    r.day = day;
    r.userName = std::string_view(nameLine).substr(0, name.size());
    r.programName = std::string_view(programLine).substr(0, program.size());
    return r;
  }
};

// Names and programs of 0 to 17 bytes, around each word's end, encoded
// with a date key or the file and decoded again: a text comes back as its
// capitals, the part after it whole, and two records have one key exactly
// when their parts' labels are the same.
TEST(GroupKey, EncodedAndDecoded) {
  const std::vector<std::string> files = {"A.DTA", "B.DTA", "C.DTA", "D.DTA"};
  const LabelContext context{1, 1, files};
  const std::vector<std::vector<const char*>> pairs = {{"name", "program"}, {"day", "name"}, {"name", "file"}};
  const std::string letters = "abcdefghIJKLMNOPq";
  const std::string capitals = "ABCDEFGHIJKLMNOPQ";
  const std::int64_t leapDay = dayOf(2024, 2, 29);
  const std::string days[] = {"2024-02-29", "2024-03-01", "2024-03-02"};
  for (const auto& pair : pairs) {
    const std::vector<GroupKey> by = {groupKeyNamed(pair[0]), groupKeyNamed(pair[1])};
    SCOPED_TRACE(std::string(pair[0]) + "," + pair[1]);
    KeyEncoder encoder(by, 1, 1);
    std::set<std::string> keys;
    std::set<std::vector<std::string>> labels;
    std::size_t records = 0;
    for (std::size_t nameLength : {0, 1, 7, 8, 9, 15, 16, 17}) {
      for (std::size_t programLength : {0, 7, 8, 9}) {
        const Texts texts(letters.substr(0, nameLength), letters.substr(0, programLength));
        // The day changes from record to record, to and fro.
        const std::size_t dayIndex = records++ % 3;
        const std::int64_t day = leapDay + static_cast<std::int64_t>(dayIndex);
        const std::string key(encoder.encode(texts.record(day), 3));
        EXPECT_EQ(key.size() % 8, 0u);
        const std::vector<KeyPart> parts = decodeKey(key, by);
        ASSERT_EQ(parts.size(), 2u);
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < 2; ++i) {
          const std::string part = pair[i];
          SCOPED_TRACE(part + " of the name " + texts.name + " and the program " + texts.program);
          expected.push_back(part == "name"      ? capitals.substr(0, nameLength)
                             : part == "program" ? capitals.substr(0, programLength)
                             : part == "file"    ? files[3]
                                                 : days[dayIndex]);
          if (part == "name" || part == "program") {
            EXPECT_EQ(parts[i].text, expected[i]);
          }
          EXPECT_EQ(by[i]->label(parts[i], context), expected[i]);
        }
        keys.insert(key);
        labels.insert(expected);
      }
    }
    EXPECT_EQ(keys.size(), labels.size());
  }

  const std::vector<GroupKey> by = {groupKeyNamed("name"), groupKeyNamed("program")};
  KeyEncoder encoder(by, 1, 1);
  auto key = [&](std::string name, std::string program) {
    return std::string(encoder.encode(Texts(std::move(name), std::move(program)).record(leapDay), 0));
  };
  EXPECT_EQ(key("js", "Ledger"), key("JS", "LEDGER"));
  EXPECT_EQ(key("jS", "lEDGER"), key("JS", "LEDGER"));
  EXPECT_EQ(key("anna-maria_z", "cad"), key("ANNA-MARIA_Z", "CAD"));
  // Code page 437's letters keep their case: 0x84 a small a with diaeresis,
  // 0x8E its capital.
  EXPECT_NE(key("\x84" "b", "WP"), key("\x8E" "B", "WP"));
  EXPECT_EQ(key("\x84" "b", "WP"), key("\x84" "B", "wp"));
  EXPECT_EQ(by[0]->label(decodeKey(key("\x84" "b", "WP"), by)[0], LabelContext{1, 1, noFiles}), "\u00E4B");
  // Where one text ends and the next begins.
  const std::set<std::string> split = {
      key("AB", "C"),       key("A", "BC"),         key("ABC", ""),
      key("", "ABC"),       key("ABCDEFGH", "X"),   key("ABCDEFGHX", ""),
      key("ABCDEFG", "HX"), key("ABCDEFGHIJKLMNOP", ""), key("ABCDEFGH", "IJKLMNOP"),
  };
  EXPECT_EQ(split.size(), 9u);
}

}  // namespace
}  // namespace timelog::report
