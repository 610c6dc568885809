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
  const std::int64_t start = record.day * minutesPerDay + record.startMinute;
  return {line, record.day - (record.dayEnd ? 1 : 0), start, start + wholeMinutes(record.total())};
}

namespace {

// Whether the text is surely the programs' form of its value, without
// reading it: a minus sign or none, digits with no zero first, a point with
// digits after it and no zero last, or 0 alone. A whole number of up to 7
// digits is exact; up to 6 significant digits, and none past the seventh
// place, come back unchanged from a 24-bit number's 7-digit text.
bool plainlyUsual(std::string_view text) {
  if (text == "0") return true;
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  auto digits = [](std::string_view part) {
    for (char c : part) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  if (!digits(whole) || !digits(fraction)) return false;
  if (!whole.empty() && whole[0] == '0') return false;
  if (point == std::string_view::npos) return !whole.empty() && whole.size() <= 7;
  if (fraction.empty() || fraction.back() == '0' || fraction.size() > 7) return false;
  const std::size_t leadingZeros = whole.empty() ? fraction.find_first_not_of('0') : 0;
  return whole.size() + fraction.size() - leadingZeros <= 6;
}

}  // namespace

bool usualNumberForm(std::string_view text) {
  if (plainlyUsual(text)) return true;
  auto number = Number::tryRound(scanNumber(text, 0, Precision::dual).value);
  return number && recordNumberText(*number) == text;
}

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
  if (current.date < previous.date) out.push_back({current.line, AnomalyKind::earlierDate, {}});
  // Two jobs meet when each starts before the other stops, in whatever
  // order they are listed; an empty one meets none.
  const bool empty = current.stop <= current.start || previous.stop <= previous.start;
  if (current.start == previous.start) {
    out.push_back({current.line, AnomalyKind::sameStart, {}});
  } else if (!empty && current.start < previous.stop && previous.start < current.stop) {
    out.push_back({current.line, AnomalyKind::overlap, {}});
  }
}

}  // namespace timelog
