/*
 * Forms and checks the one-block record of a job's start. The date and the start time each have a
 * function that makes the text and one that parses it, and both record checks begin with the
 * parsers. They then form the line again with recordLineText and compare the bytes, so a record
 * with the right meaning but another spelling is refused. Nothing here opens a file or keeps state
 * between calls.
 */
#include "start_record.h"

#include <algorithm>
#include <cstdio>

#include "record_line.h"

namespace timelog {

namespace {

// The value of `count` decimal digits at `start`, if they are all digits.
std::optional<int> digitsAt(std::string_view text, std::size_t start, std::size_t count) {
  // The caller checks first that the text reaches start + count, since indexing a string_view
  // checks no bounds.
  int value = 0;
  for (std::size_t i = start; i < start + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string_view startRecordAdvice(const Failure& failure) {
  // The record's file by its name in whatever directory holds it.
  const std::size_t slash = failure.file.find_last_of('/');
  const std::string_view name = std::string_view(failure.file).substr(slash == std::string::npos ? 0 : slash + 1);
  if (name != startRecordFileName) return {};
  switch (failure.kind) {
    case FailureKind::fileNotFound: return "run tmstart when the job begins";
    case FailureKind::inputPastEnd:
    case FailureKind::overflow: return "run tmstart again";
    default: return {};
  }
}

std::vector<RecordItem> startRecordItems(const StartRecord& record) {
  return {record.dateText, record.startText, record.startMinutes};
}

StartRecord startRecordOf(const std::vector<RecordItem>& items) {
  // An item that is absent or of another kind throws here, so the items must follow
  // startRecordKinds.
  return {std::get<std::string>(items.at(0)), std::get<std::string>(items.at(1)), std::get<Number>(items.at(2))};
}

bool usableStartRecord(const StartRecord& record, const Block& firstBlock, std::int64_t fileLength) {
  auto time = parseStartText(record.startText);
  // The stored minutes must agree with the start text: START= 08:05 goes only with 485.
  if (!parseDateText(record.dateText) || !time || record.startMinutes.value() != time->minutes()) return false;
  std::string line = recordLineText(startRecordItems(record));
  // A line shorter than the block leaves room for the mark and keeps the copy below inside the
  // block.
  if (fileLength != static_cast<std::int64_t>(blockSize) || line.size() >= blockSize) return false;
  Block written{};
  std::copy(line.begin(), line.end(), written.begin());
  written[line.size()] = endOfFileMark;
  return firstBlock == written;
}

bool isStartRecordLine(std::string_view line) {
  // "MM-DD-YYYY","START= HH:MM",minutes
  constexpr std::size_t shortest = 29;
  // The length is tested first because substr throws when it starts past the end. The shortest
  // line has 28 characters up to the second comma after the texts, then one digit.
  if (line.size() < shortest || line[0] != '"' || line.substr(11, 3) != "\",\"" || line.substr(26, 2) != "\",") {
    return false;
  }
  StartRecord record{std::string(line.substr(1, 10)), std::string(line.substr(14, 12)), Number()};
  auto time = parseStartText(record.startText);
  if (!parseDateText(record.dateText) || !time) return false;
  // The minutes are worked out from the start text, not read from the line, so START= 08:05
  // followed by 486 fails the comparison with the formed 485.
  record.startMinutes = Number::round(time->minutes());
  std::string formed = recordLineText(startRecordItems(record));
  // The formed line ends in CR LF, which the given line lacks.
  return formed.substr(0, formed.size() - 2) == line;
}

std::string dateText(const CalendarDate& date) {
  char text[24];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month % 100, date.day % 100, date.year % 10000);
  return text;
}

std::optional<CalendarDate> parseDateText(std::string_view text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return std::nullopt;
  auto month = digitsAt(text, 0, 2);
  auto day = digitsAt(text, 3, 2);
  auto year = digitsAt(text, 6, 4);
  if (!month || !day || !year || !isRealDay(*year, *month, *day)) return std::nullopt;
  return CalendarDate{*year, *month, *day};
}

// The seconds are cut off, not rounded: 08:05:59 gives START= 08:05.
std::string startTextOf(const std::string& clockText) { return "START= " + clockText.substr(0, 5); }

std::optional<TimeOfDay> parseStartText(std::string_view text) {
  if (text.size() != 12 || text.substr(0, 7) != "START= " || text[9] != ':') return std::nullopt;
  auto hour = digitsAt(text, 7, 2);
  auto minute = digitsAt(text, 10, 2);
  // 24:00 passes and counts as 1440 minutes, while 24:01 and 25:00 are refused.
  if (!hour || !minute || *hour > 24 || *minute > 59 || (*hour == 24 && *minute != 0)) return std::nullopt;
  return TimeOfDay{*hour, *minute};
}

}  // namespace timelog
