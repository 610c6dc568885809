// What more than one format writes: the statement's head, its own line,
// the windows' and the anomalies' lines, the figures of a sum as people read
// them and by their names, and a listed record's cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "selection.h"
#include "statement.h"
#include "writer.h"

namespace timelog::report {

bool moreThanHalf(const Sums& sums);

// "2024-01-01 to 2024-12-31", - for a day not known
std::string periodText(const Statement& statement);

// "business use 62.5 % of 12:30 over 2024-01-01 to 2024-12-31 (more than half)",
// the total in the unit asked for: 12:30, 12.50 h or 750.00 min.
std::string businessUseLine(const Statement& statement, Units units);

// A duration in a unit, as a cell under a header that names the unit:
// 12:30 (H:MM), 12.50 (hours), 750.00 (minutes), each with two decimals as
// CSV writes them; and the unit's name there: h:min, h or min.
std::string durationCell(FixedMinutes minutes, Units units);
const char* unitName(Units units);
// The same duration in words: "12 h 30 min", "12.50 h", "750.00 min".
std::string durationWords(FixedMinutes minutes, Units units);

// The statement's head and the lines of what looks wrong and of no use, in
// the words every format shows. A sentence holds the bytes of the title, the
// patterns and the files' names as they were given: a format makes the whole
// sentence safe as it does a file's name (terminalText, utf8Text, htmlText).

// Whether the statement counts no use at all, neither business nor other
// (use that negative minutes cancel is use): its own line is then
// noUseLine's, not businessUseLine's.
bool noUse(const Statement& statement);
// "no use recorded from 2024-01-01 to 2024-12-31"; "from A on", "up to B",
// or nothing after "recorded" for an end not known.
std::string noUseLine(const Statement& statement);
// The statement's own line: businessUseLine's, or noUseLine's for no use.
std::string useLine(const Statement& statement, Units units);

// What the records selected are, each selection in words, the days first:
// "2024-01-01 to 2024-12-31", "all records", "records from 2024-01-01 on",
// "records up to 2024-12-31"; then "records of name JS only", "records of
// names matching j* only" (a pattern with * ? or [ matches many), and so
// for the program; joined by ", ". No selection: "all records".
std::string selectionText(const Selection* selection);
// "covers: " and selectionText.
std::string coversLine(const Selection* selection);

// Where a statement's figures came from, one line for each file read:
// "file PRGTIM.DTA: 31,744 bytes, 310 records, SHA-256 " and the 64 hex
// digits as sha256sum prints them; for a file that could not be read,
// "file GONE: not read: No such file or directory".
std::string fileLine(const FileSummary& file);

// The time of preparation in ISO 8601, to the minute with the UTC offset:
// "2027-01-04T15:30+01:00".
std::string preparedTime(const ClockReading& prepared);
// "prepared 2027-01-04T15:30+01:00 by tmreport 1.0.0".
std::string preparedLine(const ClockReading& prepared, const std::string& version);

// "anomalies: 1 start used twice, 2 overlaps; tmreport --check lists them",
// or "anomalies: none".
std::string anomaliesLine(const AnomalyCounts& counts);
// Each kind's count as CSV and JSON name it, in the order of the sentence,
// then their "total".
struct NamedCount {
  const char* name;
  std::int64_t count;
};
std::vector<NamedCount> namedAnomalyCounts(const AnomalyCounts& counts);

// The head of a statement in its order: the title (when there is one), the
// covers line, a file line for each file, the preparation line.
std::vector<std::string> headLines(const WriterSettings& settings, const Statement& statement);

// "windows of 30 days: lowest 40.0 % (2024-01-01 to 2024-01-30), highest ..."
std::string windowsLine(const WindowShares& windows);

// "corrected records: 3 (2 corrections in A.JNL, B.JNL)": the records the
// corrections in force of the logs' journals changed, the journals' names
// as they are. Only for a statement of a log with a journal.
std::string correctedRecordsLine(const Statement& statement);

// The figures of a sum for people: records, total, business and
// non-business use in the unit, "62.5 %" (or -), the first and the last day
// (or -); and their columns' names.
std::vector<std::string> figureCells(const Sums& sums, Units units);
const std::vector<std::string>& figureHeader();

// A listed record for people: file:line, start, stop, name, program,
// comments (as UTF-8; the file's name as it was given) and its total,
// business and non-business use in the unit; and the columns' names.
std::vector<std::string> recordCells(const std::string& file, const ListedRecord& record, Units units);
const std::vector<std::string>& recordHeader();

// One figure of a sum as CSV and JSON name it; its value by its kind:
// a count, hundredths of a minute or an hour, tenths of a percent, a day.
struct NamedFigure {
  enum class Kind { count, hundredths, tenths, day };
  const char* name;
  Kind kind;
  std::optional<std::int64_t> value;  // nothing: no share, or no day
};
std::vector<NamedFigure> namedFigures(const Sums& sums);

}  // namespace timelog::report
