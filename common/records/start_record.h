// The start-time record: the date and the moment a job began, written by the
// recorder into TMSTRT.DTA and read back by the logger. Also the two text
// forms the record holds, which the usage log copies.
//
// The file holds one record line of three items, in this order:
//   "MM-DD-YYYY","START= HH:MM",minutes<CR><LF>
// then the end-of-file mark and zero bytes up to one 128-byte block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "block_file.h"
#include "calendar.h"
#include "failure.h"
#include "value_text.h"

namespace timelog {

inline constexpr const char* startRecordFileName = "TMSTRT.DTA";

// What to do about a failure of the start-time record, for diagnosticLine:
// the one file the programs read, so a missing or unreadable one needs a new
// run of tmstart. Empty for other files and for failures with the general
// advice.
std::string_view startRecordAdvice(const Failure& failure);

struct StartRecord {
  std::string dateText;   // MM-DD-YYYY
  std::string startText;  // START= HH:MM
  Number startMinutes;    // HH x 60 + MM: 0 to 1439, and 1440 for 24:00
  friend bool operator==(const StartRecord&, const StartRecord&) = default;
};

// The record's items in file order, for writeRecordLine.
std::vector<RecordItem> startRecordItems(const StartRecord& record);
// The kinds to read the record with (readItems), in file order.
inline const std::vector<ItemKind> startRecordKinds = {ItemKind::string, ItemKind::string, ItemKind::number};
// The record from items of startRecordKinds.
StartRecord startRecordOf(const std::vector<RecordItem>& items);

// Whether a record read back is one the recorder wrote, the only kind the
// logger takes: the date a real day, the start text the start minute's (24:00
// only as 1440), and the file exactly one block long, holding the record line
// the recorder forms of these items, the mark and zero bytes, nothing else.
// `firstBlock` is the file's first block as read; `fileLength` its length.
bool usableStartRecord(const StartRecord& record, const Block& firstBlock, std::int64_t fileLength);

// Whether a line (without its line end) is a start-time record as the
// recorder forms it: a real day, a start text and its minutes. What tells a
// start-time record file from a usage log.
bool isStartRecordLine(std::string_view line);

// The date text, MM-DD-YYYY: month and day with a leading zero, a four-digit
// year.
// Each field is taken modulo its width (month and day 100, year 10000).
std::string dateText(const CalendarDate& date);
// The date of a text of exactly that form that names a real day.
std::optional<CalendarDate> parseDateText(std::string_view text);

// The start text, "START= HH:MM": the hour and minute of the clock text,
// 24-hour, hour 00 to 24 (24 only as 24:00, the last half second of a day
// rounded up), minute 00 to 59.
struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int minutes() const { return hour * 60 + minute; }
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};
// "START= " and characters 1 to 5 (HH:MM) of a clock text.
std::string startTextOf(const std::string& clockText);
// The time of a text of exactly that form.
std::optional<TimeOfDay> parseStartText(std::string_view text);

}  // namespace timelog
