/*
 * Turns a record into a check point of fixed-point minutes and appends findings to the caller's
 * list under the current record's line. checkRecord judges a record alone, compare judges it
 * against its predecessor, and anomalyText supplies the wording.
 */
#include "anomalies.h"

namespace timelog::report {

const char* const afterMarkText = "data after the end mark's block (possibly hidden records)";
const char* const deadTailText = "unfinished append after the end mark (the next tmlog run cuts it)";

const char* anomalyText(AnomalyKind kind) {
  switch (kind) {
    case AnomalyKind::negativeNonBusiness: return "negative non-business minutes";
    case AnomalyKind::earlierDate: return "date earlier than the previous record's";
    case AnomalyKind::sameStart: return "same start as the previous record (a start record used twice)";
    case AnomalyKind::overlap: return "job overlaps the previous one";
  }
  return "";
}

CheckPoint checkPointOf(const LogRecord& record, std::int64_t line) {
  FixedMinutes start = static_cast<FixedMinutes>(record.day * minutesPerDay + record.startMinute) * fixedPerMinute;
  return {line, record.day, start, start + record.total()};
}

void checkRecord(const LogRecord& record, std::int64_t line, Anomalies& out) {
  if (record.nonBusiness < 0) out.push_back({line, AnomalyKind::negativeNonBusiness});
}

void compare(const CheckPoint& previous, const CheckPoint& current, Anomalies& out) {
  // The chain gives a pair at most one finding, so an equal start is not also listed as an
  // overlap. A start equal to the previous stop passes: a job from 600 to 660 may be followed by
  // one at 660.
  if (current.day < previous.day) {
    out.push_back({current.line, AnomalyKind::earlierDate});
  } else if (current.start == previous.start) {
    out.push_back({current.line, AnomalyKind::sameStart});
  } else if (current.start < previous.stop) {
    out.push_back({current.line, AnomalyKind::overlap});
  }
}

}  // namespace timelog::report
