// What more than one format writes: the statement's own line, the windows'
// line, the figures of a sum as people read them and by their names, and a
// listed record's cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
