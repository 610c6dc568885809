#include "shared_parts.h"

#include "code_page.h"
#include "figures.h"

namespace timelog::report {

namespace {

std::string dayText(const std::optional<std::int64_t>& day) { return day ? isoDate(*day) : "-"; }

}  // namespace

std::string periodText(const Statement& statement) {
  return dayText(statement.period.first) + " to " + dayText(statement.period.last);
}

bool moreThanHalf(const Sums& sums) { return sums.total() > 0 && sums.business * 2 > sums.total(); }

std::string durationCell(FixedMinutes minutes, Units units) {
  switch (units) {
    case Units::hours: return decimalHours(minutes);
    case Units::minutes: return decimalMinutes(minutes);
    case Units::hm: break;
  }
  return hoursAndMinutes(minutes);
}

const char* unitName(Units units) {
  switch (units) {
    case Units::hours: return "h";
    case Units::minutes: return "min";
    case Units::hm: break;
  }
  return "h:min";
}

std::string durationWords(FixedMinutes minutes, Units units) {
  if (units != Units::hm) return durationCell(minutes, units) + " " + unitName(units);
  const std::int64_t whole = wholeMinutes(minutes);
  const std::int64_t magnitude = whole < 0 ? -whole : whole;
  return (whole < 0 ? "-" : "") + std::to_string(magnitude / 60) + " h " + std::to_string(magnitude % 60) + " min";
}

// H:MM keeps the line as it has always been; another unit is named.
std::string businessUseLine(const Statement& statement, Units units) {
  const Sums& total = statement.total;
  return "business use " + shareText(shareTenths(total.business, total.total())) + " % of " +
         (units == Units::hm ? hoursAndMinutes(total.total()) : durationWords(total.total(), units)) + " over " + periodText(statement) + (moreThanHalf(total) ? " (more than half)" : " (not more than half)");
}

std::string windowsLine(const WindowShares& windows) {
  std::string line = "windows of " + std::to_string(windows.days) + (windows.days == 1 ? " day: " : " days: ");
  if (windows.periodDays < windows.days) {
    return line + "period has only " + std::to_string(windows.periodDays) + " days";
  }
  if (!windows.lowest) return line + "no use in any";
  auto extreme = [&](const WindowShares::Extreme& e) {
    return shareText(shareTenths(e.business, e.total)) + " % (" + isoDate(e.firstDay) + " to " +
           isoDate(e.firstDay + windows.days - 1) + ")";
  };
  return line + "lowest " + extreme(*windows.lowest) + ", highest " + extreme(*windows.highest);
}

std::string correctedRecordsLine(const Statement& statement) {
  int corrections = 0;
  std::string journals;
  for (const FileSummary& file : statement.files) {
    if (!file.corrections) continue;
    corrections += file.corrections->corrections;
    journals += (journals.empty() ? "" : ", ") + file.journal;
  }
  return "corrected records: " + std::to_string(statement.correctedRecords.value_or(0)) + " (" +
         correctionsText(corrections) + " in " + journals + ")";
}

std::vector<std::string> figureCells(const Sums& sums, Units units) {
  auto tenths = shareTenths(sums.business, sums.total());
  bool any = sums.records > 0;
  return {std::to_string(sums.records),
          durationCell(sums.total(), units),
          durationCell(sums.business, units),
          durationCell(sums.nonBusiness, units),
          tenths ? shareText(tenths) + " %" : "-",
          any ? isoDate(sums.firstDay) : "-",
          any ? isoDate(sums.lastDay) : "-"};
}

const std::vector<std::string>& figureHeader() {
  static const std::vector<std::string> names{"records", "total", "business", "non-business", "share", "first", "last"};
  return names;
}

const std::vector<std::string>& recordHeader() {
  static const std::vector<std::string> names{"file:line", "start", "stop",  "name",        "program",
                                              "comments",  "total", "business", "non-business"};
  return names;
}

std::vector<std::string> recordCells(const std::string& file, const ListedRecord& r, Units units) {
  return {file + ":" + std::to_string(r.line),   isoMinute(r.start()),
          isoMinute(r.stop()),                   utf8OfCodePageText(r.userName),
          utf8OfCodePageText(r.programName),     utf8OfCodePageText(r.comments),
          durationCell(r.total(), units),        durationCell(r.business, units),
          durationCell(r.nonBusiness, units)};
}

std::vector<NamedFigure> namedFigures(const Sums& sums) {
  using Kind = NamedFigure::Kind;
  const bool any = sums.records > 0;
  auto day = [&](std::int64_t value) { return any ? std::optional<std::int64_t>(value) : std::nullopt; };
  return {
      {"records", Kind::count, sums.records},
      {"total_minutes", Kind::hundredths, hundredthsOfMinutes(sums.total())},
      {"total_hours", Kind::hundredths, hundredthsOfHours(sums.total())},
      {"business_minutes", Kind::hundredths, hundredthsOfMinutes(sums.business)},
      {"business_hours", Kind::hundredths, hundredthsOfHours(sums.business)},
      {"non_business_minutes", Kind::hundredths, hundredthsOfMinutes(sums.nonBusiness)},
      {"non_business_hours", Kind::hundredths, hundredthsOfHours(sums.nonBusiness)},
      {"business_share", Kind::tenths, shareTenths(sums.business, sums.total())},
      {"first_day", Kind::day, day(sums.firstDay)},
      {"last_day", Kind::day, day(sums.lastDay)},
  };
}

}  // namespace timelog::report
