// The rules of --check: what makes a record, or a log's end, an anomaly.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "usage_log_reader.h"

namespace timelog::report {

enum class AnomalyKind : std::uint8_t { negativeNonBusiness, earlierDate, sameStart, overlap };

const char* anomalyText(AnomalyKind kind);

// Data after the block that holds a log's end-of-file mark, and an append
// cut short there.
extern const char* const afterMarkText;
extern const char* const deadTailText;

// What --check compares between a record and the one before it.
struct CheckPoint {
  std::int64_t line = 0;
  std::int64_t day = 0;
  FixedMinutes start = 0;  // minutes since day 0, fixed point
  FixedMinutes stop = 0;
};

CheckPoint checkPointOf(const LogRecord& record, std::int64_t line);

using Anomalies = std::vector<std::pair<std::int64_t, AnomalyKind>>;  // by line

// The anomalies of a record by itself.
void checkRecord(const LogRecord& record, std::int64_t line, Anomalies& out);
// The anomaly of a record after the one before it, if any.
void compare(const CheckPoint& previous, const CheckPoint& current, Anomalies& out);

}  // namespace timelog::report
