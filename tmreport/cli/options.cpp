/*
 * Turns the argument list into a ReportOptions, or into an exit status when the run ends at the
 * command line. parseArguments drives getopt_long and hands each code to readOption, which passes
 * groups of options to smaller readers that fill a Scan. A reader returns a message to refuse a
 * value and nothing to accept it, and the first refusal ends the parse. Once the arguments are
 * scanned, finishScan rejects clashing options and works out the selected days, which must wait
 * because the year start can come last. getopt keeps its position in global variables, so two
 * parses must not overlap.
 */
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "calendar.h"
#include "command_line.h"
#include "period.h"
#include "start_record.h"
#include "usage_log.h"
#include "usage_log_reader.h"

namespace timelog::report {

namespace {

// The lines of the usage text after the options' column.
constexpr std::size_t usageIndent = 26;
constexpr std::size_t usageWidth = 78;

// "a, b or c" of the names.
template <typename Rows>
std::string choiceList(const Rows& rows, const char* last) {
  std::string list;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // The first name gets no separator and the final one gets the caller's: a, b and c with " or "
    // give "a, b or c". A caller passes ", " as the last separator for a plain list.
    if (i > 0) list += i + 1 == std::size(rows) ? last : ", ";
    list += rows[i].name;
  }
  return list;
}

// One option of the usage text: its description wrapped at word ends under
// the option's column.
std::string usageOption(const std::string& option, const std::string& description) {
  std::string text = "  " + option;
  // The option may have at most 24 characters, since the subtraction is unsigned and two blanks
  // already stand before it. "-p, --period PERIOD" has 19, which leaves 5 blanks of padding.
  text.append(usageIndent - text.size(), ' ');
  std::size_t lineStart = 0;
  std::size_t from = 0;
  bool firstWord = true;
  while (from < description.size()) {
    std::size_t space = description.find(' ', from);
    // At the last word space is npos, and substr cuts the oversized count down to the end of the
    // description.
    std::string word = description.substr(from, space - from);
    from = space == std::string::npos ? description.size() : space + 1;
    // The line so far, a blank and the word must fit in 78 columns: a line of 70 still takes a
    // word of 7 but not one of 8. The first word is exempt and stays beside the option.
    if (!firstWord && text.size() - lineStart + 1 + word.size() > usageWidth) {
      text += "\n";
      lineStart = text.size();
      text.append(usageIndent, ' ');
    } else if (!firstWord) {
      text += ' ';
    }
    text += word;
    firstWord = false;
  }
  return text + "\n";
}

// Rows that list periods, keys or formats are built from the same functions the parser uses, so
// they follow those tables. The literal rows are spaced by hand to the same column and must be
// changed along with usageIndent.
std::string usageText() {
  return "Usage: tmreport [OPTION]... [FILE]...\n"
         "Prints the business-use statement of usage logs (default PRGTIM.DTA; - is\n"
         "standard input).\n"
         "\n" +
         usageOption("-p, --period PERIOD", "only that period: " + periodForms() +
                     "; a year follows --year-start") +
         usageOption("--from P, --to P", "only records from the first day of period P, or to its last day") +
         "  --year YYYY             only that year (a tax year with --year-start)\n"
         "  --month YYYY-MM         only that month\n"
         "  --year-start MM-DD      the day the year begins (default 01-01)\n"
         "  --name PATTERN          only names matching the shell pattern (any case)\n"
         "  --program PATTERN       only programs matching the shell pattern (any case)\n" +
         usageOption("--by KEY[,KEY]",
                     "group by " + choiceList(groupKeyTable(), " or ") + " (default month); two keys nest, with subtotals") +
         usageOption("--format FORMAT", choiceList(writerFormats(), " or ") + " (default text)") +
         "  --records               list every selected record instead of groups\n"
         "  --windows N             lowest and highest share over N consecutive days\n"
         "  --check                 list the logs' anomalies\n"
         "  --chart                 end each group row with a bar of its share\n"
         "  --fill                  show date periods with no use as rows of zeros\n"
         "  --color=WHEN            colour the bars: auto (default), always or never\n"
         "  --strict                exit status 1 when a line is damaged\n"
         "  --title TEXT            whom the statement is for: a business or a computer\n"
         "  --units UNITS           durations in text and HTML: hm (H:MM, default), hours or minutes (two decimals)\n"
         "  --no-signature          no block to sign (prepared by, date, signature) ending the HTML page\n"
         "  --threads N             read with N threads (default: one per 8 MB, up to the cores)\n"
         "  -h, --help              print this help\n"
         "  -V, --version           print the version\n"
         "See tmreport(1).\n";
}

// Options with only a long form start at 256, above every character code, so they cannot collide
// with the short letters or with the '?' and ':' that getopt_long returns for errors.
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
  optFill,
  optStrict,
  optThreads,
  optColour,
  optTitle,
  optUnits,
  optNoSignature,
  optPeriod = 'p',
  optHelp = 'h',
  optVersion = 'V',
};

// A long option with a short twin returns the same letter, so -p and --period take one path. The
// row of nulls ends the table for getopt_long and must stay last.
const option longOptions[] = {
    {"from", required_argument, nullptr, optFrom},
    {"to", required_argument, nullptr, optTo},
    {"period", required_argument, nullptr, optPeriod},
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
    {"fill", no_argument, nullptr, optFill},
    {"strict", no_argument, nullptr, optStrict},
    {"threads", required_argument, nullptr, optThreads},
    {"color", required_argument, nullptr, optColour},
    {"title", required_argument, nullptr, optTitle},
    {"units", required_argument, nullptr, optUnits},
    {"no-signature", no_argument, nullptr, optNoSignature},
    {"help", no_argument, nullptr, optHelp},
    {"version", no_argument, nullptr, optVersion},
    {nullptr, 0, nullptr, 0},
};

// The digits are checked first because from_chars would accept a leading minus sign. A number too
// large for an int makes from_chars report an error, so it is refused like a non-number and value
// keeps what it had.
bool readDigits(std::string_view text, int& value) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

// YYYY-MM-DD of a real day, with a year from 0001 on.
std::optional<CalendarDate> isoDay(std::string_view text) {
  int year = 0, month = 0, day = 0;
  // The length is tested first, which keeps the indexing and the substr calls in range. isRealDay
  // is asked only once the three numbers have been read.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !readDigits(text.substr(0, 4), year) ||
      !readDigits(text.substr(5, 2), month) || !readDigits(text.substr(8, 2), day) || year < 1 ||
      !isRealDay(year, month, day)) {
    return std::nullopt;
  }
  return CalendarDate{year, month, day};
}

// Keys keep the order they are typed in, and one unknown name refuses the whole list.
std::optional<std::vector<GroupKey>> groupKeys(std::string_view text) {
  std::vector<GroupKey> keys;
  while (true) {
    std::size_t comma = text.find(',');
    // Without a comma, substr takes the rest of the text. For "month,x" the first pass looks up
    // "month" and drops six characters, and the second looks up "x" and ends the loop.
    GroupKey key = groupKeyNamed(text.substr(0, comma));
    if (key == nullptr) return std::nullopt;
    keys.push_back(key);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // Keys are pointers to rows, so comparing them finds the same key named twice.
  if (keys.size() > 2 || (keys.size() == 2 && keys[0] == keys[1])) return std::nullopt;
  return keys;
}

// The options as they are scanned: the period's options are read once all
// are known, as a year follows --year-start wherever it stands.
struct Scan {
  ReportOptions options;
  // An optional tells an option left out from one given an empty value, which the clash tests in
  // finishScan rely on. When an option is repeated, the last value wins.
  std::optional<std::string> period;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<int> year;
  std::optional<CalendarDate> month;
};

// A usage error's message, or nothing for an option taken.
using Refusal = std::optional<std::string>;

// The texts of --period, --from and --to are stored unread, since their meaning can depend on the
// year start. The other three are checked here because their form depends on nothing else.
Refusal readPeriodOption(int code, const std::string& value, Scan& scan) {
  switch (code) {
    case optPeriod: scan.period = value; return std::nullopt;
    case optFrom: scan.from = value; return std::nullopt;
    case optTo: scan.to = value; return std::nullopt;
    case optYear: {
      int year = 0;
      // The length test refuses 24 and 02024, and the lower bound refuses 0000.
      if (value.size() != 4 || !readDigits(value, year) || year < 1) return "invalid year '" + value + "' (want YYYY)";
      scan.year = year;
      return std::nullopt;
    }
    case optMonth:
      // Adding a first day lets isoDay check the month: 2024-05 becomes 2024-05-01, while 2024-13
      // is refused.
      scan.month = isoDay(value + "-01");
      if (!scan.month) return "invalid month '" + value + "' (want YYYY-MM)";
      return std::nullopt;
    default: {
      // A day that every year has (2001 is no leap year): 02-29 cannot begin a year.
      auto start = isoDay("2001-" + value);
      if (!start) return "invalid year start '" + value + "' (want MM-DD)";
      scan.options.request.shape.yearStart = {start->month, start->day};
      return std::nullopt;
    }
  }
}

Refusal readShapeOption(int code, const std::string& value, ReportOptions& options) {
  if (code == optBy) {
    auto keys = groupKeys(value);
    if (!keys) return "invalid --by '" + value + "' (want one or two of " + choiceList(groupKeyTable(), ", ") + ")";
    options.request.shape.by = *keys;
  } else {
    // The lookup only checks the name; the options keep the text, so the writer is found by name
    // again later.
    if (writerFormatNamed(value) == nullptr) {
      return "invalid format '" + value + "' (want " + choiceList(writerFormats(), " or ") + ")";
    }
    options.format = value;
  }
  return std::nullopt;
}

Refusal readCountOption(int code, const std::string& value, ReportOptions& options) {
  if (code == optWindows) {
    // The number is read straight into the shape. A zero is stored before it is refused, which
    // does no harm because a refusal discards the whole scan.
    if (!readDigits(value, options.request.shape.windows) || options.request.shape.windows < 1) {
      return "invalid --windows '" + value + "' (want a number of days)";
    }
    return std::nullopt;
  }
  int threads = 0;
  // Zero is refused although ReportOptions uses it to mean a count chosen by the logs' size;
  // leaving the option out is how to ask for that.
  if (!readDigits(value, threads) || threads < 1 || threads > 256) {
    return "invalid --threads '" + value + "' (want 1 to 256)";
  }
  options.threads = static_cast<unsigned>(threads);
  return std::nullopt;
}

Refusal readFaceOption(int code, const std::string& value, StatementFace& face) {
  switch (code) {
    case optTitle: face.title = value; break;
    case optNoSignature: face.signature = false; break;
    // Only --units reaches this branch, as readOption sends three codes here and the other two
    // have their own cases.
    default:
      if (value == "hm") {
        face.units = Units::hm;
      } else if (value == "hours") {
        face.units = Units::hours;
      } else if (value == "minutes") {
        face.units = Units::minutes;
      } else {
        return "invalid --units '" + value + "' (want hm, hours or minutes)";
      }
  }
  return std::nullopt;
}

// Routes one code to its reader; value is empty for options that take none. There is no default
// case, so a new code without a case here would be accepted and do nothing.
Refusal readOption(int code, const std::string& value, Scan& scan) {
  ReportOptions& options = scan.options;
  StatementShape& shape = options.request.shape;
  switch (code) {
    case optPeriod:
    case optFrom:
    case optTo:
    case optYear:
    case optMonth:
    case optYearStart: return readPeriodOption(code, value, scan);
    case optName: options.request.selection.namePattern = value; break;
    case optProgram: options.request.selection.programPattern = value; break;
    case optBy:
    case optFormat: return readShapeOption(code, value, options);
    case optWindows:
    case optThreads: return readCountOption(code, value, options);
    case optColour:
      if (value == "auto") {
        options.colour = ColourWhen::automatic;
      } else if (value == "always") {
        options.colour = ColourWhen::always;
      } else if (value == "never") {
        options.colour = ColourWhen::never;
      } else {
        return "invalid --color '" + value + "' (want auto, always or never)";
      }
      break;
    case optTitle:
    case optUnits:
    case optNoSignature: return readFaceOption(code, value, options.face);
    case optRecords: shape.records = true; break;
    case optCheck: shape.check = true; break;
    case optChart: options.chart = true; break;
    case optFill: shape.fill = true; break;
    case optStrict: options.strict = true; break;
  }
  return std::nullopt;
}

// The selected days of --period, of --from and --to, or of --year or
// --month.
Refusal selectDays(Scan& scan, Today& today) {
  // A reference, so the assignments below write the selection into the options that parseArguments
  // returns.
  DayRange& days = scan.options.request.selection.days;
  const YearStart start = scan.options.request.shape.yearStart;
  // Reads one period text into a range. An option left out leaves its range untouched, and a
  // string coming back from readPeriod is the message of a refusal.
  auto read = [&](const std::optional<std::string>& text, const char* option, DayRange& named) -> Refusal {
    if (!text) return std::nullopt;
    auto period = readPeriod(*text, option, start, today);
    if (auto* message = std::get_if<std::string>(&period)) return *message;
    named = std::get<DayRange>(period);
    return std::nullopt;
  };
  DayRange period, from, to;
  if (Refusal refusal = read(scan.period, "--period", period)) return refusal;
  if (Refusal refusal = read(scan.from, "--from", from)) return refusal;
  if (Refusal refusal = read(scan.to, "--to", to)) return refusal;
  // finishScan has already refused mixtures, so the order of these branches does not hide an
  // option that was given.
  if (scan.period) {
    days = period;
  } else if (scan.year) {
    days = yearDays(*scan.year, start);
    // A tax year from 9999 on runs into 10000, which no date is written in.
    char year[8];
    // The padding shows year 7 as 0007, the way it had to be typed. The year has at most four
    // digits here, so the buffer is large enough.
    std::snprintf(year, sizeof year, "%04d", *scan.year);
    if (auto message = outsideCalendar(days, "year", year)) return *message;
  } else if (scan.month) {
    days = monthDays(scan.month->year, scan.month->month);
  } else {
    // Takes the start of one period and the end of the other, so the same period given to both
    // selects exactly that period. An option left out leaves its end open, and with neither the
    // selection has no bounds.
    days = {from.first, to.last};
    // Only two known ends can be in the wrong order; equal ones select a single day.
    if (days.first && days.last && *days.first > *days.last) return "--from is after --to";
  }
  return std::nullopt;
}

// --fill lists the periods of a date key: it needs one among the keys, and
// groups, which a listing of records has not.
Refusal fillRefusal(const StatementShape& shape) {
  if (!shape.fill) return std::nullopt;
  if (shape.records) return "--fill and --records cannot go together";
  // One date key is enough, so with two keys the other may be of a different kind.
  if (std::none_of(shape.by.begin(), shape.by.end(), [](GroupKey key) { return key->periodKey(); })) {
    // The message is built from the key table, so a new date key appears in it without a change
    // here. Rows are copied because choiceList reads names from rows, not from pointers.
    std::vector<GroupKeyRow> periods;
    for (const GroupKeyRow& key : groupKeyTable()) {
      if (key.periodKey()) periods.push_back(key);
    }
    return "--fill needs a key of " + choiceList(periods, " or ") + " in --by";
  }
  return std::nullopt;
}

// The options that cannot go together, then the selected days.
Refusal finishScan(Scan& scan, Today& today) {
  // These tests run before the period texts are read, so a clash is reported ahead of a malformed
  // period. --from and --to may stand together.
  if (scan.period && (scan.from || scan.to || scan.year || scan.month)) {
    return "--period cannot go with --from, --to, --year or --month";
  }
  if ((scan.year || scan.month) && (scan.from || scan.to)) return "--from/--to cannot go with --year/--month";
  if (scan.year && scan.month) return "--year and --month cannot go together";
  if (scan.options.request.shape.records && scan.options.request.shape.check) return "--records and --check cannot go together";
  return selectDays(scan, today);
}

// The arguments as getopt takes them, with the program's name first.
struct ArgumentVector {
  explicit ArgumentVector(const std::vector<std::string>& args) : copies{"tmreport"} {
    copies.insert(copies.end(), args.begin(), args.end());
    // The pointers are taken only after the last insertion, because growing the vector could move
    // the strings they point into.
    for (std::string& arg : copies) pointers.push_back(arg.data());
    // The closing null mirrors argv[argc]; count leaves it out.
    pointers.push_back(nullptr);
  }
  int count() const { return static_cast<int>(copies.size()); }
  std::vector<std::string> copies;
  std::vector<char*> pointers;
};

// Returning the status lets a caller report the error and end the parse in one statement.
int usageError(std::ostream& err, const std::string& message) {
  err << "tmreport: " << message << "\nTry 'tmreport --help' for more information.\n";
  return exitUsage;
}

}  // namespace

std::variant<ReportOptions, int> parseArguments(const std::vector<std::string>& args, Clock& clock, std::ostream& out,
                                                std::ostream& err) {
  ArgumentVector argv(args);
  Scan scan;
  optind = 0;  // a fresh scan on every call
  // Stops getopt from printing its own messages, so that errors go to err in this program's
  // wording.
  opterr = 0;
  int code = 0;
  // The leading colon makes a missing value come back as ':' instead of '?', which gives it a
  // message of its own.
  while ((code = getopt_long(argv.count(), argv.pointers.data(), ":hVp:", longOptions, nullptr)) != -1) {
    // getopt_long orders the pointers, not the copies.
    const std::string argument = argv.pointers[static_cast<std::size_t>(optind - 1)];
    if (code == ':') return usageError(err, "option '" + argument + "' needs a value");
    // Takes effect as soon as it is met: a bad option before it is still reported, and later ones
    // are not looked at. The flush turns a failed write into status 1.
    if (code == optHelp) return out << usageText() && out.flush() ? 0 : 1;
    if (code == optVersion) return out << versionLine("tmreport") && out.flush() ? 0 : 1;
    // With ':' and the two letters above handled, what remains below 256 is 'p' and the '?' of an
    // option getopt_long refused.
    if (code < optFrom && code != optPeriod) return usageError(err, "unknown option '" + argument + "'");
    // optarg is null for an option without a value, and a std::string must not be built from a
    // null pointer.
    if (Refusal refusal = readOption(code, optarg != nullptr ? optarg : "", scan)) return usageError(err, *refusal);
  }
  // By default getopt_long moves the operands behind the options as it scans, so the files start
  // at optind wherever they were typed, in their original order.
  for (int i = optind; i < argv.count(); ++i) {
    scan.options.request.files.emplace_back(argv.pointers[static_cast<std::size_t>(i)]);
  }
  std::vector<std::string>& files = scan.options.request.files;
  // Must be noted before the default name is added, or a run that names the same file itself could
  // not be told from one that names none.
  scan.options.defaultLog = files.empty();
  if (files.empty()) files.push_back(usageLogFileName);
  // The same Today supplies the statement's preparation time and the meaning of periods named from
  // the current day.
  Today today(clock);
  StatementFace& face = scan.options.face;
  face.prepared = today.reading();
  face.version = versionLine("tmreport");
  while (!face.version.empty() && face.version.back() == '\n') face.version.pop_back();
  if (Refusal refusal = finishScan(scan, today)) return usageError(err, *refusal);
  // Comes after finishScan, so a clash or a bad period is reported before a misuse of --fill.
  if (Refusal refusal = fillRefusal(scan.options.request.shape)) return usageError(err, *refusal);
  // A member of a local is not moved implicitly on return, so without std::move the options would
  // be copied into the variant.
  return std::move(scan.options);
}

}  // namespace timelog::report
