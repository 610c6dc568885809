/*
 * Turns the command line into ReportOptions, or into an exit status when the run is to end at
 * once. parseArguments lets getopt_long split the arguments, checks dates, numbers and group keys
 * through the small readers before it, and stops at the first bad value. A year or month becomes a
 * first and last day only after the loop, because --year-start may follow --year. Either way of
 * naming a period ends up in the same two inclusive day numbers, from and to.
 */
#include "options.h"

#include <getopt.h>

#include <charconv>
#include <cstring>

#include "start_record.h"
#include "usage_log.h"
#include "usage_log_reader.h"

#ifndef TIMELOG_VERSION
// A build that defines no version still compiles, and --version then prints "unknown".
#define TIMELOG_VERSION "unknown"
#endif

namespace timelog::report {

namespace {

// Written by hand: an option added to longOptions needs its line here too.
constexpr const char* usageText =
    "Usage: tmreport [OPTION]... [FILE]...\n"
    "Prints the business-use statement of usage logs (default PRGTIM.DTA; - is\n"
    "standard input).\n"
    "\n"
    "  --from DATE, --to DATE  only records from/to that day (YYYY-MM-DD, inclusive)\n"
    "  --year YYYY             only that year (a tax year with --year-start)\n"
    "  --month YYYY-MM         only that month\n"
    "  --year-start MM-DD      the day the year begins (default 01-01)\n"
    "  --name PATTERN          only names matching the shell pattern (any case)\n"
    "  --program PATTERN       only programs matching the shell pattern (any case)\n"
    "  --by KEY[,KEY]          group by day, week, month, quarter, year, name,\n"
    "                          program or file (default month)\n"
    "  --format FORMAT         text, csv or json (default text)\n"
    "  --records               list every selected record instead of groups\n"
    "  --windows N             lowest and highest share over N consecutive days\n"
    "  --check                 list the logs' anomalies\n"
    "  --chart                 end each group row with a bar of its share\n"
    "  --strict                exit status 1 when a line is damaged\n"
    "  --threads N             read with N threads (default: one per core)\n"
    "  --help, --version\n"
    "See tmreport(1).\n";

// The codes start above the values of a char, so none can equal the ':' or '?' that getopt_long
// returns for an error.
enum OptionCode {
  optFrom = 256,
  optTo,
  optYear,
  optMonth,
  optYearStart,
  optName,
  optProgram,
  optBy,
  optFormat,
  optRecords,
  optWindows,
  optCheck,
  optChart,
  optStrict,
  optThreads,
  optHelp,
  optVersion,
};

// getopt_long finds the table's end by the row of zeros, which must stay last. It also takes an
// unambiguous beginning of a name, so a new option can make a short form ambiguous: --ye fits both
// year and year-start, while --year is an exact match.
const option longOptions[] = {
    {"from", required_argument, nullptr, optFrom},
    {"to", required_argument, nullptr, optTo},
    {"year", required_argument, nullptr, optYear},
    {"month", required_argument, nullptr, optMonth},
    {"year-start", required_argument, nullptr, optYearStart},
    {"name", required_argument, nullptr, optName},
    {"program", required_argument, nullptr, optProgram},
    {"by", required_argument, nullptr, optBy},
    {"format", required_argument, nullptr, optFormat},
    {"records", no_argument, nullptr, optRecords},
    {"windows", required_argument, nullptr, optWindows},
    {"check", no_argument, nullptr, optCheck},
    {"chart", no_argument, nullptr, optChart},
    {"strict", no_argument, nullptr, optStrict},
    {"threads", required_argument, nullptr, optThreads},
    {"help", no_argument, nullptr, optHelp},
    {"version", no_argument, nullptr, optVersion},
    {nullptr, 0, nullptr, 0},
};

// Accepts decimal digits alone. The loop refuses a minus sign, which from_chars would take, and
// trailing text, which it would leave unread. A number too large for an int gives false and leaves
// value as it was.
bool readDigits(std::string_view text, int& value) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

// A date given on the command line has a year from 0001 on.
bool realDay(int year, int month, int day) { return year >= 1 && isRealDay(year, month, day); }

// YYYY-MM-DD of a real day.
std::optional<std::int64_t> isoDay(std::string_view text) {
  int year = 0, month = 0, day = 0;
  // The length is tested first, which keeps every index and substr in range. 2024-2-29 has nine
  // characters and fails here; 2023-02-29 has the right form but is no real day.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !readDigits(text.substr(0, 4), year) ||
      !readDigits(text.substr(5, 2), month) || !readDigits(text.substr(8, 2), day) || !realDay(year, month, day)) {
    return std::nullopt;
  }
  return dayNumber(year, month, day);
}

// Splits the text at its commas and compares each part with groupKeyName, so the spelling is kept
// in one place. An empty part matches no key, hence "month," is refused.
std::optional<std::vector<GroupKey>> groupKeys(std::string_view text) {
  std::vector<GroupKey> keys;
  while (true) {
    std::size_t comma = text.find(',');
    // With no comma left, the count is npos and substr takes all the rest.
    std::string_view name = text.substr(0, comma);
    bool found = false;
    for (GroupKey key : {GroupKey::day, GroupKey::week, GroupKey::month, GroupKey::quarter, GroupKey::year,
                         GroupKey::name, GroupKey::program, GroupKey::file}) {
      if (name == groupKeyName(key)) {
        keys.push_back(key);
        found = true;
      }
    }
    if (!found) return std::nullopt;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // The order of two keys is kept, so "name,month" differs from "month,name"; "month,month" is
  // refused.
  if (keys.size() > 2 || (keys.size() == 2 && keys[0] == keys[1])) return std::nullopt;
  return keys;
}

}  // namespace

// With no default case, a compiler can warn of a key missing here. A new key must also join the
// list in groupKeys, or --by will not know it.
const char* groupKeyName(GroupKey key) {
  switch (key) {
    case GroupKey::day: return "day";
    case GroupKey::week: return "week";
    case GroupKey::month: return "month";
    case GroupKey::quarter: return "quarter";
    case GroupKey::year: return "year";
    case GroupKey::name: return "name";
    case GroupKey::program: return "program";
    case GroupKey::file: return "file";
  }
  return "";
}

std::variant<ReportOptions, int> parseArguments(const std::vector<std::string>& args, std::ostream& out,
                                                std::ostream& err) {
  std::vector<char*> argv;
  // Stands in for argv[0], which getopt_long skips.
  std::vector<std::string> copies{"tmreport"};
  copies.insert(copies.end(), args.begin(), args.end());
  // Pointers are taken only once copies is complete: a later insertion could move the strings and
  // leave them dangling.
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());
  ReportOptions options;
  // Held apart from options.from and options.to so that the checks after the loop can tell which
  // form was used.
  std::optional<int> year;
  std::optional<std::int64_t> monthFirst;
  auto usageError = [&](const std::string& message) {
    err << "tmreport: " << message << "\nTry 'tmreport --help' for more information.\n";
    return 2;
  };

  optind = 0;  // a fresh scan on every call
  // Silences getopt_long's own messages; usageError reports on err instead.
  opterr = 0;
  int code = 0;
  // The lone ':' defines no short options and makes a missing value come back as ':' instead of
  // '?', so the two errors get different messages.
  while ((code = getopt_long(argc, argv.data(), ":", longOptions, nullptr)) != -1) {
    // optarg is null for an option without a value, and a string must not be built from null.
    std::string value = optarg != nullptr ? optarg : "";
    // An option given again replaces its earlier value.
    switch (code) {
      case optFrom:
      case optTo: {
        auto day = isoDay(value);
        if (!day) return usageError("invalid date '" + value + "' (want YYYY-MM-DD)");
        (code == optFrom ? options.from : options.to) = day;
        break;
      }
      case optYear: {
        int y = 0;
        if (value.size() != 4 || !readDigits(value, y) || y < 1) {
          return usageError("invalid year '" + value + "' (want YYYY)");
        }
        year = y;
        break;
      }
      case optMonth:
        // With the first day added, isoDay checks the month as well: "2024-13" becomes 2024-13-01
        // and is refused.
        monthFirst = isoDay(value + "-01");
        if (!monthFirst) return usageError("invalid month '" + value + "' (want YYYY-MM)");
        break;
      case optYearStart: {
        // A day that every year has (2001 is no leap year): 02-29 cannot begin a year.
        auto day = isoDay("2001-" + value);
        if (!day) return usageError("invalid year start '" + value + "' (want MM-DD)");
        CivilDay start = civilDay(*day);
        options.yearStartMonth = start.month;
        options.yearStartDay = start.day;
        break;
      }
      case optName: options.namePattern = value; break;
      case optProgram: options.programPattern = value; break;
      case optBy: {
        auto keys = groupKeys(value);
        if (!keys) {
          return usageError("invalid --by '" + value +
                            "' (want one or two of day, week, month, quarter, year, name, program, file)");
        }
        options.by = *keys;
        break;
      }
      case optFormat:
        if (value == "text") {
          options.format = Format::text;
        } else if (value == "csv") {
          options.format = Format::csv;
        } else if (value == "json") {
          options.format = Format::json;
        } else {
          return usageError("invalid format '" + value + "' (want text, csv or json)");
        }
        break;
      case optRecords: options.records = true; break;
      case optWindows:
        // A refused 0 has already been stored, which does no harm because the options are dropped
        // with the error.
        if (!readDigits(value, options.windows) || options.windows < 1) {
          return usageError("invalid --windows '" + value + "' (want a number of days)");
        }
        break;
      case optCheck: options.check = true; break;
      case optChart: options.chart = true; break;
      case optStrict: options.strict = true; break;
      case optThreads: {
        int threads = 0;
        // 0 is refused as a value; left as the default, it lets the reading choose the number of
        // threads.
        if (!readDigits(value, threads) || threads < 1 || threads > 256) {
          return usageError("invalid --threads '" + value + "' (want 1 to 256)");
        }
        options.threads = static_cast<unsigned>(threads);
        break;
      }
      // Ends the scan at once: a mistake after --help goes unreported, one before it wins. The
      // status is 1 when the text cannot be written.
      case optHelp: out << usageText; return out.flush() ? 0 : 1;
      case optVersion: out << "tmreport " << TIMELOG_VERSION << "\n"; return out.flush() ? 0 : 1;
      case ':': return usageError(std::string("option '") + argv[static_cast<std::size_t>(optind - 1)] + "' needs a value");
      default: return usageError(std::string("unknown option '") + argv[static_cast<std::size_t>(optind - 1)] + "'");
    }
  }
  for (int i = optind; i < argc; ++i) options.files.push_back(copies[static_cast<std::size_t>(i)]);
  if (options.files.empty()) options.files.push_back(usageLogFileName);

  // Has to precede the steps below that fill from and to, or a year or month would look like a
  // clash with itself.
  if ((year || monthFirst) && (options.from || options.to)) return usageError("--from/--to cannot go with --year/--month");
  if (year && monthFirst) return usageError("--year and --month cannot go together");
  if (options.records && options.check) return usageError("--records and --check cannot go together");
  if (year) {
    options.from = dayNumber(*year, options.yearStartMonth, options.yearStartDay);
    // The last day is the one before the next year begins: 2024 with a start of 04-06 runs from
    // 2024-04-06 to 2025-04-05.
    options.to = dayNumber(*year + 1, options.yearStartMonth, options.yearStartDay) - 1;
  }
  if (monthFirst) {
    CivilDay first = civilDay(*monthFirst);
    options.from = monthFirst;
    // The day before the next month's first. For 2024-12 that month is 12 % 12 + 1 = 1 of 2025,
    // which gives 2024-12-31.
    options.to = dayNumber(first.month == 12 ? first.year + 1 : first.year, first.month % 12 + 1, 1) - 1;
  }
  // Equal days pass and select a single day.
  if (options.from && options.to && *options.from > *options.to) return usageError("--from is after --to");
  return options;
}

std::string terminalSafe(const std::string& name) {
  std::string shown;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control character
    // below 0x20.
    auto byte = static_cast<unsigned char>(name[i]);
    // U+0080 to U+009F are control characters too, written in UTF-8 as C2 followed by 80 to 9F.
    bool c1 = byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
              static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F || c1) {
      shown += '?';
      // The pair gives one '?', so its second byte is skipped.
      if (c1) ++i;
    } else {
      shown += name[i];
    }
  }
  return shown;
}

}  // namespace timelog::report
