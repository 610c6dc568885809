// The rules of a log's check (tmreport --check): what makes a record, or a
// log's end, an anomaly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "usage_log_reader.h"

namespace timelog {

enum class AnomalyKind : std::uint8_t { negativeNonBusiness, earlierDate, sameStart, overlap, unusualNumber };

const char* anomalyText(AnomalyKind kind);
inline constexpr std::size_t anomalyKinds = 5;

// What a check lists, counted by kind: the records' anomalies, the lines
// ended by an LF alone, data after an end mark's block, and appends cut
// short after it.
struct AnomalyCounts {
  std::array<std::int64_t, anomalyKinds> records{};  // by AnomalyKind
  std::int64_t lfOnlyLines = 0;
  std::int64_t hiddenData = 0;
  std::int64_t unfinishedAppends = 0;

  void add(AnomalyKind kind) { ++records[static_cast<std::size_t>(kind)]; }
  std::int64_t total() const;
};

// "1 start used twice, 2 overlaps", each kind there is in the order of
// AnomalyKind and then the log's end; empty when there is none.
std::string anomalyCountsText(const AnomalyCounts& counts);

// Data after the block that holds a log's end-of-file mark, and an append
// cut short there.
std::string afterMarkText(std::int64_t hiddenAt);
extern const char* const deadTailText;

// What --check compares between a record and the one before it: the day
// its date names, and its job [start, stop) in minutes since day 0, the
// stop being the start plus its total rounded to whole minutes. A job whose
// stop is not after its start is empty and meets no other.
struct CheckPoint {
  std::int64_t line = 0;
  std::int64_t date = 0;  // the date written, for a 24:00 start the day before the start's
  std::int64_t start = 0;
  std::int64_t stop = 0;
};

CheckPoint checkPointOf(const LogRecord& record, std::int64_t line);

// An anomaly of a line; a number in an unusual form keeps its field's text
// and the value it counts with, which its text names only when it is listed.
struct Anomaly {
  std::int64_t line = 0;
  AnomalyKind kind = AnomalyKind::negativeNonBusiness;
  std::string field;
  FixedMinutes value = 0;

  friend bool operator<(const Anomaly& a, const Anomaly& b) { return a.line < b.line; }
  std::string text() const;
};

using Anomalies = std::vector<Anomaly>;  // by line

// The anomalies of a record by itself. A number field not in the form the programs write for the value
// it holds (such as "1 2", "&HFFFF", "1D3" or "60.50") is listed with the
// value it counts with.
void checkRecord(const LogRecord& record, std::int64_t line, Anomalies& out);
// Whether a number field's text is the one the programs write for the value
// the number reader takes it for.
bool usualNumberForm(std::string_view text);
// The anomalies of a record after the one before it.
void compareWithPrevious(const CheckPoint& previous, const CheckPoint& current, Anomalies& out);

}  // namespace timelog
