/*
 * Turns a statement's numbers into the sentences and table cells that the output formats share.
 * Small functions each build one phrase and larger ones join them: headLines strings together the
 * covers, file and preparation lines, and useLine chooses between the two closing sentences.
 * Missing values travel as empty optionals and become "-" or other words here. Apart from fixed
 * tables of names nothing is kept between calls, so the functions can be called in any order. Text
 * from titles, patterns and file names goes through unaltered, and the caller has to make it fit
 * for its own output.
 */
#include "shared_parts.h"

#include <cstdio>
#include <cstdlib>

#include "code_page.h"
#include "failure.h"
#include "figures.h"

namespace timelog::report {

namespace {

// Tests whether a day is there, not its value, so a day numbered 0 still prints as a date.
std::string dayText(const std::optional<std::int64_t>& day) { return day ? isoDate(*day) : "-"; }

// "31,744": a count with its thousands apart.
std::string groupedCount(std::int64_t count) {
  std::string digits = std::to_string(count < 0 ? -count : count);
  // Works from the right, so an inserted comma never shifts a place still to be visited: 1234567
  // becomes 1234,567 at 4, then 1,234,567 at 1. The loop stops at 3 or less, so 310 stays as it is
  // and no comma comes first. The sign is set aside before this, or it would count as a digit.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return (count < 0 ? "-" : "") + digits;
}

// A pattern in words: one name, or the names it matches.
std::string patternText(const std::string& pattern, const char* one, const char* many) {
  const bool wild = pattern.find_first_of("*?[") != std::string::npos;
  return std::string("records of ") + (wild ? many : one) + pattern + " only";
}

}  // namespace

bool noUse(const Statement& statement) { return statement.total.business == 0 && statement.total.nonBusiness == 0; }

std::string noUseLine(const Statement& statement) {
  const DayRange& days = statement.period;
  std::string line = "no use recorded";
  if (days.first) line += " from " + isoDate(*days.first);
  // The joining word depends on the other end: " to " continues a "from", while " up to " stands
  // alone when the first day is not known.
  if (days.last) line += (days.first ? " to " : " up to ") + isoDate(*days.last);
  if (days.first && !days.last) line += " on";
  return line;
}

std::string useLine(const Statement& statement, Units units) {
  return noUse(statement) ? noUseLine(statement) : businessUseLine(statement, units);
}

// A null selection and one without days both begin with "all records", but the second can still
// have patterns after it: "all records, records of name JS only".
std::string selectionText(const Selection* selection) {
  if (!selection) return "all records";
  const DayRange& days = selection->days;
  std::string text;
  if (days.first && days.last) {
    text = isoDate(*days.first) + " to " + isoDate(*days.last);
  } else if (days.first) {
    text = "records from " + isoDate(*days.first) + " on";
  } else if (days.last) {
    text = "records up to " + isoDate(*days.last);
  } else {
    text = "all records";
  }
  if (selection->namePattern) text += ", " + patternText(*selection->namePattern, "name ", "names matching ");
  if (selection->programPattern) {
    text += ", " + patternText(*selection->programPattern, "program ", "programs matching ");
  }
  return text;
}

std::string coversLine(const Selection* selection) { return "covers: " + selectionText(selection); }

std::string fileLine(const FileSummary& file) {
  std::string line = "file " + file.name + ": ";
  // Returns before any figure is written, so a file that failed never shows a size or a record
  // count.
  if (file.error != 0) return line + "not read: " + errorText(file.error);
  return line + groupedCount(file.bytes) + (file.bytes == 1 ? " byte, " : " bytes, ") +
         groupedCount(file.fileRecords) + (file.fileRecords == 1 ? " record, " : " records, ") + "SHA-256 " +
         (file.sha256.empty() ? "not known" : file.sha256);
}

std::string preparedTime(const ClockReading& prepared) {
  // The sign is printed on its own and the division done on the magnitude. An offset of -90 gives
  // 90, then 1 and 30, hence "-01:30"; dividing -90 itself would put a second minus into the
  // minutes.
  const int offset = std::abs(prepared.utcOffsetMinutes);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d%c%02d:%02d", prepared.year, prepared.month, prepared.day,
                prepared.hour, prepared.minute, prepared.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

std::string preparedLine(const ClockReading& prepared, const std::string& version) {
  return "prepared " + preparedTime(prepared) + " by " + version;
}

std::string anomaliesLine(const AnomalyCounts& counts) {
  if (counts.total() == 0) return "anomalies: none";
  return "anomalies: " + anomalyCountsText(counts) + "; tmreport --check lists them";
}

std::vector<NamedCount> namedAnomalyCounts(const AnomalyCounts& counts) {
  // The names are matched to counts.records by position, so their order must follow the order of
  // the kinds. A kind added without a name would leave a null pointer at the end of the array;
  // this check stops the build instead.
  static_assert(anomalyKinds == 5, "each kind of anomaly has its name here");
  static const char* const recordNames[anomalyKinds] = {"negative_non_business", "earlier_date", "start_used_twice",
                                                        "overlap", "unusual_number"};
  std::vector<NamedCount> named;
  for (std::size_t kind = 0; kind < anomalyKinds; ++kind) named.push_back({recordNames[kind], counts.records[kind]});
  named.push_back({"lf_only_line", counts.lfOnlyLines});
  named.push_back({"data_after_end_mark", counts.hiddenData});
  named.push_back({"unfinished_append", counts.unfinishedAppends});
  named.push_back({"total", counts.total()});
  return named;
}

std::string periodText(const Statement& statement) {
  return dayText(statement.period.first) + " to " + dayText(statement.period.last);
}

// Doubles the business part instead of dividing, so exactly half is not more than half: 50 of 100
// gives 100 > 100, which is false. The test for a total above zero matters with negative minutes:
// -10 of -30 would otherwise pass, as -20 > -30.
bool moreThanHalf(const Sums& sums) { return sums.total() > 0 && sums.business * 2 > sums.total(); }

std::string durationCell(FixedMinutes minutes, Units units) {
  switch (units) {
    case Units::hours: return decimalHours(minutes);
    case Units::minutes: return decimalMinutes(minutes);
    // Leaves the switch for the return below it, which also gives the function a result on every
    // path.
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
  // Hours and minutes are both split from this one whole number, so they always agree with each
  // other. The sign is put in front once: -90 reads "-1 h 30 min", and -30 reads "-0 h 30 min".
  const std::int64_t whole = wholeMinutes(minutes);
  const std::int64_t magnitude = whole < 0 ? -whole : whole;
  return (whole < 0 ? "-" : "") + std::to_string(magnitude / 60) + " h " + std::to_string(magnitude % 60) + " min";
}

// H:MM keeps the line as it has always been; another unit is named.
std::string businessUseLine(const Statement& statement, Units units) {
  // The closing words come from moreThanHalf on the full sums, not from the printed share, which
  // has only tenths. A share barely over half may therefore show as 50.0 % and still be called
  // more than half.
  const Sums& total = statement.total;
  return "business use " + shareText(shareTenths(total.business, total.total())) + " % of " +
         (units == Units::hm ? hoursAndMinutes(total.total()) : durationWords(total.total(), units)) + " over " +
         periodText(statement) + (moreThanHalf(total) ? " (more than half)" : " (not more than half)");
}

std::string windowsLine(const WindowShares& windows) {
  std::string line = "windows of " + std::to_string(windows.days) + (windows.days == 1 ? " day: " : " days: ");
  // Comes before the test for use, so a period shorter than the window is given as the reason even
  // when no extremes were found.
  if (windows.periodDays && *windows.periodDays < windows.days) {
    return line + "period has only " + std::to_string(*windows.periodDays) + " days";
  }
  if (!windows.lowest) return line + "no use in any";
  auto extreme = [&](const WindowShares::Extreme& e) {
    // Both days belong to the window, hence the - 1: 7 days from 2024-01-01 end on 2024-01-07.
    return shareText(shareTenths(e.business, e.total)) + " % (" + isoDate(e.firstDay) + " to " +
           isoDate(e.firstDay + windows.days - 1) + ")";
  };
  // The highest is read without a test of its own, so it has to be set whenever the lowest is.
  return line + "lowest " + extreme(*windows.lowest) + ", highest " + extreme(*windows.highest);
}

// Two different counts meet here: the records changed come from the statement, while the
// corrections are added up over the files that have any. Files without them are passed over, so
// their journals are not named.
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

std::vector<std::string> headLines(const WriterSettings& settings, const Statement& statement) {
  std::vector<std::string> lines;
  if (!settings.face.title.empty()) lines.push_back(settings.face.title);
  lines.push_back(coversLine(settings.selection));
  for (const FileSummary& file : statement.files) lines.push_back(fileLine(file));
  lines.push_back(preparedLine(settings.face.prepared, settings.face.version));
  return lines;
}

std::vector<std::string> figureCells(const Sums& sums, Units units) {
  auto tenths = shareTenths(sums.business, sums.total());
  // The first and last day are plain numbers that cannot say "none", so the record count decides.
  // Without it a sum of no records would print a date that belongs to no record.
  bool any = sums.records > 0;
  return {std::to_string(sums.records),
          durationCell(sums.total(), units),
          durationCell(sums.business, units),
          durationCell(sums.nonBusiness, units),
          tenths ? shareText(tenths) + " %" : "-",
          any ? isoDate(sums.firstDay) : "-",
          any ? isoDate(sums.lastDay) : "-"};
}

// The names stand in the order of figureCells, and both must change together. The text table also
// relies on the order: it sets the first five figures to the right and the two days to the left.
const std::vector<std::string>& figureHeader() {
  static const std::vector<std::string> names{"records", "total", "business", "non-business", "share", "first", "last"};
  return names;
}

// One name for each cell of recordCells, in the same order. The text writer sizes its widths by
// this list and indexes them by cell, so an extra cell would run past their end; it also sets
// everything from the seventh column, "total", to the right.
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

// Values are scaled whole numbers, and the kind tells where the point goes: 12.50 hours is 1250
// and 62.5 percent is 625. Hours are taken from the sum itself, not from the minutes figure beside
// them, so one rounding is not built on another.
std::vector<NamedFigure> namedFigures(const Sums& sums) {
  using Kind = NamedFigure::Kind;
  const bool any = sums.records > 0;
  // Gives nothing for a sum of no records, so that a day never set is not passed on as a real one.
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
