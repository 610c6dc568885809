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

std::int64_t AnomalyCounts::total() const {
  std::int64_t sum = lfOnlyLines + hiddenData + unfinishedAppends;
  for (std::int64_t count : records) sum += count;
  return sum;
}

std::string anomalyCountsText(const AnomalyCounts& counts) {
  // Each kind's words for one and for more.
  static const char* const recordWords[anomalyKinds][2] = {
      {"record with negative non-business minutes", "records with negative non-business minutes"},
      {"date earlier than the previous record's", "dates earlier than the previous record's"},
      {"start used twice", "starts used twice"},
      {"overlap", "overlaps"},
      {"number in an unusual form", "numbers in an unusual form"},
  };
  std::string text;
  auto add = [&](std::int64_t count, const char* one, const char* more) {
    if (count == 0) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(count) + " " + (count == 1 ? one : more);
  };
  for (std::size_t kind = 0; kind < anomalyKinds; ++kind) add(counts.records[kind], recordWords[kind][0], recordWords[kind][1]);
  add(counts.lfOnlyLines, "line ended by LF only", "lines ended by LF only");
  add(counts.hiddenData, "log with data after its end mark", "logs with data after their end mark");
  add(counts.unfinishedAppends, "unfinished append", "unfinished appends");
  return text;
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
