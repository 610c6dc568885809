/*
 * Checks the start record from three sides: its line in the file and the way back, which records
 * count as usable, and the date and start texts it is made of. The usability cases build a block
 * from the record itself, so block and record agree and the verdict turns on the field values. The
 * text tests pin the exact forms, in both directions, that those values are written in.
 */
#include "start_record.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "record_files.h"
#include "record_line.h"

namespace timelog {
namespace {

using testing::ReadBack;
using testing::writtenAndReadBack;

TEST(StartRecord, FieldsInFileOrderAndBack) {
  StartRecord record{"03-07-1986", "START= 24:00", Number::round(1440)};
  ReadBack back = writtenAndReadBack(startRecordItems(record), startRecordKinds);
  EXPECT_EQ(back.line, "\"03-07-1986\",\"START= 24:00\",1440\r\n");
  EXPECT_TRUE(startRecordOf(back.items) == record);
}

// The record's fields, each in the block the recorder writes for them; the
// file's other bytes are the program tests' table.
TEST(StartRecord, WhatTheLoggerCanUse) {
  struct Case {
    const char* name;
    StartRecord record;
    bool usable;
  };
  auto at = [](std::string date, std::string start, double minutes) {
    return StartRecord{std::move(date), std::move(start), Number::round(minutes)};
  };
  // The minute has to match the start text: 09:05 is 9 * 60 + 5 = 545, so 546 is refused. 24:00
  // and 00:00 are kept apart as 1440 and 0, and neither number is taken for the other text. The
  // zero-byte date is given its length, 11, to keep the trailing zero in the string.
  const Case cases[] = {
      {"as written", at("03-07-1986", "START= 09:05", 545), true},
      {"midnight", at("03-07-1986", "START= 00:00", 0), true},
      {"end of the day", at("03-07-1986", "START= 24:00", 1440), true},
      {"leap day", at("02-29-1988", "START= 09:05", 545), true},
      {"texts of another form", at("tomorrow", "soon", 545), false},
      {"no such day", at("02-29-1987", "START= 09:05", 545), false},
      {"minute not the start text's", at("03-07-1986", "START= 09:05", 546), false},
      {"24:00 as 0", at("03-07-1986", "START= 24:00", 0), false},
      {"00:00 as 1440", at("03-07-1986", "START= 00:00", 1440), false},
      {"past the day", at("03-07-1986", "START= 09:05", 1441), false},
      {"negative", at("03-07-1986", "START= 09:05", -1), false},
      {"fraction", at("03-07-1986", "START= 09:05", 545.5), false},
      {"quote", at("03-07\"1986", "START= 09:05", 545), false},
      {"line feed", at("03-07-1986", "START=\n09:05", 545), false},
      {"zero byte", at(std::string("03-07-1986\0", 11), "START= 09:05", 545), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = recordLineText(startRecordItems(c.record));
    Block block{};
    std::copy(line.begin(), line.end(), block.begin());
    // The mark goes right behind the line end: the "as written" line is 33 bytes long, so its mark
    // is at index 33 and the rest of the block stays zero.
    block[line.size()] = endOfFileMark;
    EXPECT_EQ(usableStartRecord(c.record, block, 128), c.usable);
  }
}

TEST(RecordForms, DateText) {
  EXPECT_EQ(dateText({1986, 3, 7}), "03-07-1986");
  EXPECT_EQ(dateText({2101, 12, 31}), "12-31-2101");
  struct Case {
    const char* text;
    std::optional<CalendarDate> date;
  };
  // The form is fixed at ten characters with two-digit month and day, so a missing zero, a leading
  // blank or a trailing one is refused. The day is checked against its month and year: 2000 is a
  // leap year, being divisible by 400, while 1900 is not.
  const Case cases[] = {
      {"03-07-1986", CalendarDate{1986, 3, 7}},  {"12-31-1999", CalendarDate{1999, 12, 31}},
      {"02-29-2000", CalendarDate{2000, 2, 29}}, {"02-29-1988", CalendarDate{1988, 2, 29}},
      {"02-29-1900", std::nullopt},              {"02-29-1987", std::nullopt},
      {"04-31-1986", std::nullopt},              {"13-01-1986", std::nullopt},
      {"00-10-1986", std::nullopt},              {"01-00-1986", std::nullopt},
      {"3-07-1986", std::nullopt},               {"03/07/1986", std::nullopt},
      {"03-07-86", std::nullopt},                {"03-07-1986 ", std::nullopt},
      {" 3-07-1986", std::nullopt},              {"03-07-198x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseDateText(c.text), c.date);
  }
}

TEST(RecordForms, StartText) {
  // The seconds are cut off, not rounded: 09:05:59 stays 09:05.
  EXPECT_EQ(startTextOf("09:05:59"), "START= 09:05");
  EXPECT_EQ(startTextOf("24:00:00"), "START= 24:00");
  struct Case {
    const char* text;
    std::optional<TimeOfDay> time;
  };
  // Hour 24 is accepted with minute 00 alone, as the end of the day. The capitals, the single
  // blank after the equals sign and the two-digit hour are all required.
  const Case cases[] = {
      {"START= 09:05", TimeOfDay{9, 5}},  {"START= 00:00", TimeOfDay{0, 0}}, {"START= 23:59", TimeOfDay{23, 59}},
      {"START= 24:00", TimeOfDay{24, 0}}, {"START= 24:01", std::nullopt},   {"START= 25:00", std::nullopt},
      {"START= 09:60", std::nullopt},     {"START=09:05", std::nullopt},    {"START= 9:05", std::nullopt},
      {"start= 09:05", std::nullopt},     {"START= 09.05", std::nullopt},   {"START= 09:05 ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseStartText(c.text), c.time);
  }
  EXPECT_EQ(parseStartText("START= 24:00")->minutes(), 1440);
  EXPECT_EQ(parseStartText("START= 09:05")->minutes(), 545);
}

}  // namespace
}  // namespace timelog
