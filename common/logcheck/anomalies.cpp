#include "anomalies.h"

#include "figures.h"
#include "value_text.h"

namespace timelog {

std::string afterMarkText(std::int64_t hiddenAt) {
  return "data after the end mark's block at byte " + std::to_string(hiddenAt) + " (possibly hidden records)";
}
const char* const deadTailText = "unfinished append after the end mark (the next tmlog run cuts it)";

const char* anomalyText(AnomalyKind kind) {
  switch (kind) {
    case AnomalyKind::negativeNonBusiness: return "negative non-business minutes";
    case AnomalyKind::earlierDate: return "date earlier than the previous record's";
    case AnomalyKind::sameStart: return "same start as the previous record (a start record used twice)";
    case AnomalyKind::overlap: return "job overlaps the previous one";
    case AnomalyKind::unusualNumber: return "number in an unusual form: ";
  }
  return "";
}

CheckPoint checkPointOf(const LogRecord& record, std::int64_t line) {
  FixedMinutes start = static_cast<FixedMinutes>(record.day * minutesPerDay + record.startMinute) * fixedPerMinute;
  return {line, record.day, start, start + record.total()};
}

namespace {

// Whether the programs write this text for the number it reads as.
bool usualNumberForm(std::string_view text) {
  auto number = Number::tryRound(scanNumber(text, 0, Precision::dual).value);
  return number && recordNumberText(*number) == text;
}

}  // namespace

void checkRecord(const LogRecord& record, std::string_view content, std::int64_t line, Anomalies& out) {
  if (record.nonBusiness < 0) out.push_back({line, AnomalyKind::negativeNonBusiness, {}});
  // The two numbers follow the last text's closing quote and its comma.
  std::string_view numbers = content.substr(content.rfind('"') + 2);
  const std::size_t comma = numbers.find(',');
  const std::string_view fields[] = {numbers.substr(0, comma), numbers.substr(comma + 1)};
  const FixedMinutes values[] = {record.business, record.nonBusiness};
  for (int i = 0; i < 2; ++i) {
    if (usualNumberForm(fields[i])) continue;
    out.push_back({line, AnomalyKind::unusualNumber, std::string(fields[i]) + " read as " + decimalMinutes(values[i])});
  }
}

void compareWithPrevious(const CheckPoint& previous, const CheckPoint& current, Anomalies& out) {
  if (current.day < previous.day) out.push_back({current.line, AnomalyKind::earlierDate, {}});
  // Each job is [start, stop) in minutes since day 0: two meet when each
  // starts before the other stops, in whatever order they are listed.
  if (current.start == previous.start) {
    out.push_back({current.line, AnomalyKind::sameStart, {}});
  } else if (current.start < previous.stop && previous.start < current.stop) {
    out.push_back({current.line, AnomalyKind::overlap, {}});
  }
}

}  // namespace timelog
