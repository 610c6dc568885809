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

// What the text of a number field surely is, without reading it: a plain
// decimal (a minus sign or none, digits with at most one point) in the
// programs' form, or in a form they never write, or neither of these.
enum class PlainForm : std::uint8_t { usual, unusual, unsure };

// The programs write digits with no zero first, a point with digits after
// it and no zero last, or 0 alone. Below 10^7, a decimal of up to 7
// significant digits and none past the seventh place comes back unchanged
// from a 24-bit number's 7-digit text, being less than half a unit of its
// seventh digit away; but not from 10^-4 to 10^-3, where the numbers'
// spacing is more than that unit (.0009851 is 9.851001E-04). From 10^-7 to
// 10^-6, the other such decade, the seventh place leaves one digit, and
// those nine come back.
[[gnu::always_inline]] inline PlainForm plainForm(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  auto digitsFrom = [&](const char* from) {
    while (p < end && static_cast<unsigned>(*p - '0') < 10) ++p;
    return static_cast<std::size_t>(p - from);
  };
  if (p < end && *p == '-') ++p;
  const char* const wholeStart = p;
  const std::size_t whole = digitsFrom(wholeStart);
  const bool zeroFirst = whole > 0 && *wholeStart == '0';
  if (p == end) {
    if (whole == 0) return PlainForm::unsure;
    if (zeroFirst) return text.size() == 1 ? PlainForm::usual : PlainForm::unusual;
    return whole <= 7 ? PlainForm::usual : PlainForm::unsure;
  }
  if (*p++ != '.') return PlainForm::unsure;
  const char* const fractionStart = p;
  const std::size_t fraction = digitsFrom(fractionStart);
  if (p != end || whole + fraction == 0) return PlainForm::unsure;
  if (zeroFirst || fraction == 0 || end[-1] == '0') return PlainForm::unusual;
  std::size_t leadingZeros = 0;
  if (whole == 0) {
    while (fractionStart[leadingZeros] == '0') ++leadingZeros;
    if (leadingZeros == 3) return PlainForm::unsure;
  }
  return fraction <= 7 && whole + fraction - leadingZeros <= 7 ? PlainForm::usual : PlainForm::unsure;
}

// The programs' form of the value the number reader takes the text for.
bool programsForm(std::string_view text) {
  auto number = Number::tryRound(scanNumber(text, 0, Precision::dual).value);
  return number && recordNumberText(*number) == text;
}

}  // namespace

std::string Anomaly::text() const {
  if (kind == AnomalyKind::unusualNumber) return anomalyText(kind) + field + " read as " + decimalMinutes(value);
  return anomalyText(kind);
}

bool usualNumberForm(std::string_view text) {
  const PlainForm form = plainForm(text);
  return form == PlainForm::unsure ? programsForm(text) : form == PlainForm::usual;
}

void checkRecord(const LogRecord& record, std::int64_t line, Anomalies& out) {
  if (record.nonBusiness < 0) out.push_back({line, AnomalyKind::negativeNonBusiness, {}});
  const std::string_view fields[] = {record.businessText, record.nonBusinessText};
  const FixedMinutes values[] = {record.business, record.nonBusiness};
  for (int i = 0; i < 2; ++i) {
    // Read again only when the text's form alone does not tell.
    const PlainForm form = plainForm(fields[i]);
    if (form == PlainForm::usual || (form == PlainForm::unsure && programsForm(fields[i]))) continue;
    out.push_back({line, AnomalyKind::unusualNumber, std::string(fields[i]), values[i]});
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
