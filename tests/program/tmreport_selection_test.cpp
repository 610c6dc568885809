// tmreport's selection and command line: periods and their refusals, today,
// names and programs without regard to case, usage errors.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "figures.h"
#include "options.h"
#include "tmreport_fixture.h"

namespace timelog::report {
namespace {

// Each case runs one selection over the same sample log and compares only the last line of the
// output, the statement, which shows share, total and days together. Days that the selection gives
// are printed as given, even where the log has no record. Where it gives none, as with --name
// alone, the days come from the records chosen.
TEST_F(Tmreport, SelectionOnItsBoundaryDays) {
  std::string log = file("PRGTIM.DTA", logOf(sample));
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // Neighbouring periods must meet with no gap and no shared day. With --year-start 02-02 the year
  // 2023 ends on 2024-02-01 and 2024 begins on 2024-02-02, and their totals 3:10 and 2:00 add up
  // to the 5:10 of the whole log. The cut between 2024-01-31 and February does the same with 2:10
  // and 3:00. A share above 100 % comes from negative non-business minutes: 180.5 business minutes
  // of 180 make 100.3 %.
  const Case cases[] = {
      {{"--month", "2024-02"}, "business use 100.3 % of 3:00 over 2024-02-01 to 2024-02-29 (more than half)"},
      // 01-31 at 24:00 is 1 February
      {{"--to", "2024-01-31"}, "business use 76.9 % of 2:10 over 2024-01-01 to 2024-01-31 (more than half)"},
      {{"--from", "2024-02-01", "--to", "2024-02-01"},
       "business use 100.8 % of 1:00 over 2024-02-01 to 2024-02-01 (more than half)"},
      {{"--year", "2023", "--year-start", "07-01"},
       "business use 90.5 % of 5:10 over 2023-07-01 to 2024-06-30 (more than half)"},
      {{"--year", "2023", "--year-start", "02-02"},
       "business use 84.5 % of 3:10 over 2023-02-02 to 2024-02-01 (more than half)"},
      {{"--year", "2024", "--year-start", "02-02"},
       "business use 100.0 % of 2:00 over 2024-02-02 to 2025-02-01 (more than half)"},
      {{"--year", "2024"}, "business use 90.5 % of 5:10 over 2024-01-01 to 2024-12-31 (more than half)"},
      {{"--name", "j*"}, "business use 88.0 % of 4:10 over 2024-01-01 to 2024-02-29 (more than half)"},
      {{"--program", "[lw]*"}, "business use 84.5 % of 3:10 over 2024-01-01 to 2024-02-01 (more than half)"},
      {{"--name", "nobody"}, "no use recorded"},
      {{"--from", "2025-01-01"}, "no use recorded from 2025-01-01 on"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(log);
    // Reading args[1] needs at least two arguments, which each case has before the log is added.
    SCOPED_TRACE(args[0] + " " + args[1]);
    Outcome r = run(args);
    // A selection that matches no record is still a success: the statement says that no use was
    // recorded, and the status stays 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lastLine(r.out), c.line);
  }
}

// Options may follow the files: the files are the arguments that are left.
TEST_F(Tmreport, FilesBeforeOptions) {
  // The two records lie on different days, so with --by day each file has a row of its own and a
  // file that was skipped would show in the output.
  std::string first = file("A", logOf(record("06-01-2024", "10:00", "A", "B", "", "30", "0")));
  std::string second = file("B", logOf(record("06-02-2024", "10:00", "A", "B", "", "10", "5")));
  Outcome optionsFirst = run({"--by", "day", first, second});
  Outcome optionsBetween = run({first, "--by", "day", second});
  EXPECT_EQ(optionsBetween.status, 0);
  EXPECT_EQ(optionsBetween.err, "");
  // The expected text is the run with the options in front, so the test depends on the order of
  // the arguments and not on the report's layout.
  EXPECT_EQ(optionsBetween.out, optionsFirst.out);
}

// A period's first and last day ("open" for an open end), for a given today.
TEST_F(Tmreport, PeriodsAsTheirDays) {
  struct Case {
    ClockReading today;
    std::vector<std::string> args;
    std::string from;
    std::string to;
  };
  const ClockReading christmasEve{2026, 12, 24, 12, 0, 0, 0};  // a Thursday
  // From this day yesterday, last-month, last-quarter and last-year all reach back into 2026,
  // while this-week began there and ends in 2027.
  const ClockReading newYear{2027, 1, 1, 0, 0, 0, 0};          // a Friday, in ISO week 2026-W53
  // This is the last day of a tax year that begins on 07-01, so this-year must still be 2025-07-01
  // to 2026-06-30. One day later it would be the next one.
  const ClockReading taxYearEnd{2026, 6, 30, 23, 59, 59, 99};
  // A period stands for all its days: --from takes its first day, --to its last, and A..B runs
  // from the first day of A to the last of B, so 2024-W10..today is 2024-03-04 to 2026-12-24.
  // --year-start moves whole years only, on either side of the period on the command line: 2024
  // with 07-01 begins on 2024-07-01, but the month 9999-07 stays as it is. Weeks are ISO weeks, so
  // 2026-W01 begins on 2025-12-29. Capitals do not matter, and a space may stand for the hyphen in
  // a name.
  const Case cases[] = {
      {christmasEve, {"-p", "2024"}, "2024-01-01", "2024-12-31"},
      {christmasEve, {"--period", "2024", "--year-start", "07-01"}, "2024-07-01", "2025-06-30"},
      {christmasEve, {"--year-start", "04-06", "--period=2024"}, "2024-04-06", "2025-04-05"},
      {christmasEve, {"-p", "2024-02"}, "2024-02-01", "2024-02-29"},
      {christmasEve, {"-p", "2023-02"}, "2023-02-01", "2023-02-28"},
      {christmasEve, {"-p", "2024-12"}, "2024-12-01", "2024-12-31"},
      {christmasEve, {"-p", "2024-Q1"}, "2024-01-01", "2024-03-31"},
      {christmasEve, {"-p", "2024-Q4"}, "2024-10-01", "2024-12-31"},
      {christmasEve, {"-p", "2020-W53"}, "2020-12-28", "2021-01-03"},
      {christmasEve, {"-p", "2021-W01"}, "2021-01-04", "2021-01-10"},
      {christmasEve, {"-p", "2026-W01"}, "2025-12-29", "2026-01-04"},
      {christmasEve, {"-p", "2024-02-29"}, "2024-02-29", "2024-02-29"},
      {christmasEve, {"-p", "02-29-2024"}, "2024-02-29", "2024-02-29"},
      {christmasEve, {"-p", "today"}, "2026-12-24", "2026-12-24"},
      {christmasEve, {"-p", "yesterday"}, "2026-12-23", "2026-12-23"},
      {christmasEve, {"-p", "this-week"}, "2026-12-21", "2026-12-27"},
      {christmasEve, {"-p", "last-week"}, "2026-12-14", "2026-12-20"},
      {christmasEve, {"-p", "this-month"}, "2026-12-01", "2026-12-31"},
      {christmasEve, {"-p", "last-month"}, "2026-11-01", "2026-11-30"},
      {christmasEve, {"-p", "this-quarter"}, "2026-10-01", "2026-12-31"},
      {christmasEve, {"-p", "last-quarter"}, "2026-07-01", "2026-09-30"},
      {christmasEve, {"-p", "this-year"}, "2026-01-01", "2026-12-31"},
      {christmasEve, {"-p", "last-year"}, "2025-01-01", "2025-12-31"},
      {christmasEve, {"-p", "this-year", "--year-start", "07-01"}, "2026-07-01", "2027-06-30"},
      {christmasEve, {"-p", "last-year", "--year-start", "07-01"}, "2025-07-01", "2026-06-30"},
      {newYear, {"-p", "this-week"}, "2026-12-28", "2027-01-03"},
      {newYear, {"-p", "last-week"}, "2026-12-21", "2026-12-27"},
      {newYear, {"-p", "yesterday"}, "2026-12-31", "2026-12-31"},
      {newYear, {"-p", "last-month"}, "2026-12-01", "2026-12-31"},
      {newYear, {"-p", "last-quarter"}, "2026-10-01", "2026-12-31"},
      {newYear, {"-p", "last-year"}, "2026-01-01", "2026-12-31"},
      {newYear, {"-p", "last-year", "--year-start", "07-01"}, "2025-07-01", "2026-06-30"},
      {taxYearEnd, {"-p", "this-year", "--year-start", "07-01"}, "2025-07-01", "2026-06-30"},
      {taxYearEnd, {"-p", "last-year", "--year-start", "07-01"}, "2024-07-01", "2025-06-30"},
      {{2024, 3, 1, 0, 0, 0, 0}, {"-p", "yesterday"}, "2024-02-29", "2024-02-29"},
      {christmasEve, {"-p", "2024-03..2024-05"}, "2024-03-01", "2024-05-31"},
      {christmasEve, {"-p", "2024-W10..today"}, "2024-03-04", "2026-12-24"},
      {christmasEve, {"-p", "..2024-06"}, "open", "2024-06-30"},
      {christmasEve, {"-p", "2024-Q2.."}, "2024-04-01", "open"},
      {christmasEve, {"-p", "last-month..this-month"}, "2026-11-01", "2026-12-31"},
      {christmasEve, {"-p", "03-06-2026..2026-03-06"}, "2026-03-06", "2026-03-06"},
      {christmasEve, {"-p", ".."}, "open", "open"},
      {christmasEve, {"--from", "this-month"}, "2026-12-01", "open"},
      {christmasEve, {"--to", "last-year"}, "open", "2025-12-31"},
      {christmasEve, {"--from", "2024", "--to", "2024-Q1"}, "2024-01-01", "2024-03-31"},
      {christmasEve, {"--from", "03-06-2026", "--to", "03-06-2026"}, "2026-03-06", "2026-03-06"},
      {christmasEve, {"--from", "2024-02..2024-03", "--to", "2024-02..2024-03"}, "2024-02-01", "2024-03-31"},
      {christmasEve, {"--year", "2024", "--year-start", "07-01"}, "2024-07-01", "2025-06-30"},
      {christmasEve, {"--month", "2024-02"}, "2024-02-01", "2024-02-29"},
      {christmasEve, {"-p", "last month"}, "2026-11-01", "2026-11-30"},
      {christmasEve, {"--from", "Last Week", "--to", "THIS-WEEK"}, "2026-12-14", "2026-12-27"},
      {christmasEve, {"-p", "2026-w50..2026-q4"}, "2026-12-07", "2026-12-31"},
      {christmasEve, {"--year", "9999"}, "9999-01-01", "9999-12-31"},
      {christmasEve, {"--year", "0001", "--year-start", "07-01"}, "0001-07-01", "0002-06-30"},
      {christmasEve, {"--from", "9999-07", "--year-start", "07-01"}, "9999-07-01", "open"},
  };
  // An end without a value becomes "open" and a day number its ISO date, so that both kinds of end
  // compare as plain text.
  auto text = [](const std::optional<std::int64_t>& day) { return day ? isoDate(*day) : std::string("open"); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " on " + std::to_string(c.today.year) + "-" +
                 std::to_string(c.today.month) + "-" + std::to_string(c.today.day));
    // Today comes from this clock and not from the machine, which keeps the relative periods the
    // same on whatever day the test runs.
    SetClock clock;
    clock.reading = c.today;
    std::ostringstream out;
    std::ostringstream err;
    // The parser is called directly, since the days are wanted as it stores them and no log has to
    // be read.
    auto parsed = parseArguments(c.args, clock, out, err);
    // This has to stop the test and not merely record a failure: std::get below throws when the
    // result holds something other than options.
    ASSERT_TRUE(std::holds_alternative<ReportOptions>(parsed)) << err.str();
    const ReportOptions& options = std::get<ReportOptions>(parsed);
    EXPECT_EQ(text(options.request.selection.days.first), c.from);
    EXPECT_EQ(text(options.request.selection.days.last), c.to);
  }
}

// Today is read once, so that both ends of a run's period see the same day
// even when the run begins at midnight.
TEST_F(Tmreport, TodayReadOnce) {
  // Every read moves on by a day: the first gives 2026-12-24, a second would give 2026-12-25. If
  // each end read the clock for itself, yesterday to today could span three days.
  struct NextDayEachRead : Clock {
    int reads = 0;
    ClockReading readClock() override { return {2026, 12, 24 + reads++, 23, 59, 59, 99}; }
  } clock;
  std::ostringstream out;
  std::ostringstream err;
  auto parsed = parseArguments({"--from", "yesterday", "--to", "today"}, clock, out, err);
  ASSERT_TRUE(std::holds_alternative<ReportOptions>(parsed)) << err.str();
  // The count is checked besides the days, because some orders of reading could give one right end
  // by chance.
  EXPECT_EQ(clock.reads, 1);
  const DayRange& days = std::get<ReportOptions>(parsed).request.selection.days;
  EXPECT_EQ(isoDate(*days.first), "2026-12-23");
  EXPECT_EQ(isoDate(*days.last), "2026-12-24");
}

// A refusal ends with status 2, nothing on standard output, and one message followed by the hint
// at --help.
TEST_F(Tmreport, PeriodRefusals) {
  // This tail goes with text that fits none of the forms. Text in a known form with a number out
  // of range gets the range instead, as 2026-Q5 does.
  const std::string forms =
      "(want YYYY, YYYY-MM, YYYY-Qn, YYYY-Www, YYYY-MM-DD, MM-DD-YYYY, today, yesterday, this-week, last-week, "
      "this-month, last-month, this-quarter, last-quarter, this-year, last-year, or A..B of these with either end "
      "open)";
  const std::string together = "--period cannot go with --from, --to, --year or --month";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The range named depends on the date itself: February ends at 28 in 2026 but at 29 in 2024, and
  // 2027 has 52 ISO weeks where 2026 has 53. Year 9999 is refused with either year start, as it
  // would end on 10000-06-30 with 07-01 and on 10000-01-01, a single day too late, with 01-02. A
  // slip close to a known name, such as last-moth, gets a suggestion, while tomorrow gets none.
  const Case cases[] = {
      {{"-p", "2026-02-30"}, "invalid day '2026-02-30' (want 01 to 28)"},
      {{"-p", "02-30-2024"}, "invalid day '02-30-2024' (want 01 to 29)"},
      {{"--from", "2024-04-31"}, "invalid day '2024-04-31' (want 01 to 30)"},
      {{"-p", "2026-01-00"}, "invalid day '2026-01-00' (want 01 to 31)"},
      {{"-p", "2027-W53"}, "invalid week '2027-W53' (want W01 to W52)"},
      {{"-p", "2026-W54"}, "invalid week '2026-W54' (want W01 to W53)"},
      {{"-p", "2026-W00"}, "invalid week '2026-W00' (want W01 to W53)"},
      {{"-p", "2026-Q5"}, "invalid quarter '2026-Q5' (want Q1 to Q4)"},
      {{"-p", "2026-Q0"}, "invalid quarter '2026-Q0' (want Q1 to Q4)"},
      {{"-p", "2026-13"}, "invalid month '2026-13' (want 01 to 12)"},
      {{"-p", "13-01-2026"}, "invalid month '13-01-2026' (want 01 to 12)"},
      {{"-p", "0000"}, "invalid year '0000' (want 0001 to 9999)"},
      {{"-p", "2026-03..2026-01"}, "period '2026-03..2026-01' ends before it begins"},
      {{"-p", "today..yesterday"}, "period 'today..yesterday' ends before it begins"},
      {{"-p", "2026-1"}, "invalid --period '2026-1' " + forms},
      {{"-p", "2024-x1"}, "invalid --period '2024-x1' " + forms},
      {{"-p", "last-moth"}, "invalid --period 'last-moth' " + forms + "; did you mean 'last-month'?"},
      {{"--from", "thismonth"}, "invalid --from 'thismonth' " + forms + "; did you mean 'this-month'?"},
      {{"-p", "9999", "--year-start", "07-01"}, "period '9999' ends after 9999-12-31"},
      {{"--year-start", "07-01", "--year", "9999"}, "year '9999' ends after 9999-12-31"},
      {{"--year", "9999", "--year-start", "01-02"}, "year '9999' ends after 9999-12-31"},
      {{"-p", ""}, "invalid --period '' " + forms},
      {{"-p", "2024..x"}, "invalid --period '2024..x' " + forms},
      {{"--from", "tomorrow"}, "invalid --from 'tomorrow' " + forms},
      {{"--to", "2024..2025..2026"}, "invalid --to '2024..2025..2026' " + forms},
      {{"-p", "2024", "--from", "2024-01-01"}, together},
      {{"--to", "2024", "-p", "2024"}, together},
      {{"-p", "2024", "--year", "2024"}, together},
      {{"--month", "2024-01", "--period", "2024"}, together},
      {{"--from", "2024-03", "--to", "2024-02"}, "--from is after --to"},
      {{"-p"}, "option '-p' needs a value"},
  };
  for (const Case& c : cases) {
    // The last case is an option without its value, so there is no args[1] to read.
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tmreport: " + c.message + "\nTry 'tmreport --help' for more information.\n");
  }
  // On 1 March of year 1 the tax year from 07-01 began in the year before, which the calendar does
  // not have. The message repeats the period as typed, with its space.
  clock_.reading = {1, 3, 1, 9, 0, 0, 0};
  Outcome r = run({"-p", "this year", "--year-start", "07-01"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "tmreport: period 'this year' begins before 0001-01-01\nTry 'tmreport --help' for more information.\n");
}

// The tax years at the calendar's ends are named by their days in it, also
// when --fill lists them.
TEST_F(Tmreport, TaxYearsAtTheCalendarsEnds) {
  // Both records lie in tax years that cross an end of the calendar: one would begin in the year
  // before 0001, the other end in the year after 9999. Their labels are cut to the days that
  // exist, whereas the same year asked for as a period is refused.
  std::string log = file("PRGTIM.DTA", logOf(record("03-01-0001", "09:00", "JS", "LEDGER", "", "60", "0") +
                                            record("12-31-9999", "09:00", "JS", "LEDGER", "", "30", "30")));
  Outcome r = run({"--by", "year", "--year-start", "07-01", log});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(belowHead(r.out),
            "year                   records  total  business  non-business    share  first       last\n"
            "0001-01-01/0001-06-30        1   1:00      1:00          0:00  100.0 %  0001-03-01  0001-03-01\n"
            "9999-07-01/9999-12-31        1   1:00      0:30          0:30   50.0 %  9999-12-31  9999-12-31\n"
            "total                        2   2:00      1:30          0:30   75.0 %  0001-03-01  9999-12-31\n"
            "damaged lines: 0\n"
            "anomalies: none\n"
            "business use 75.0 % of 2:00 over 0001-03-01 to 9999-12-31 (more than half)\n");
  // June and July of year 1 lie on both sides of the 07-01 boundary and hold no record, so --fill
  // must list two empty groups. Their labels name the whole tax years, not just the two months
  // selected.
  r = run({"--by", "year", "--year-start", "07-01", "--fill", "-p", "0001-06..0001-07", "--format", "csv", log});
  EXPECT_EQ(r.status, 0);
  const std::string out = r.out;
  EXPECT_NE(out.find("\r\ngroup,,0001-01-01/0001-06-30,0,"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\ngroup,,0001-07-01/0002-06-30,0,"), std::string::npos) << out;
}

// Today's total, with the clock set: a record started at 24:00 the day
// before counts, one at 24:00 today does not.
TEST_F(Tmreport, TodaysTotal) {
  // 24:00 is 00:00 of the next day, so 2026-12-24 gets the second and third records: 30 + 10 + 20
  // = 60 minutes, of which 50 are business, or 83.3 %. The fourth falls on 2026-12-25.
  std::string log = file("PRGTIM.DTA", logOf(record("12-23-2026", "09:00", "JS", "LEDGER", "", "50", "0") +
                                            record("12-23-2026", "24:00", "JS", "LEDGER", "", "30", "10") +
                                            record("12-24-2026", "10:00", "JS", "CAD", "", "20", "0") +
                                            record("12-24-2026", "24:00", "JS", "CAD", "", "70", "0")));
  clock_.reading = {2026, 12, 24, 16, 30, 0, 0};
  const std::string today = "business use 83.3 % of 1:00 over 2026-12-24 to 2026-12-24 (more than half)";
  // The name, both ways to write the date and a range of one day must all select the same day.
  for (const char* period : {"today", "2026-12-24", "12-24-2026", "today..today"}) {
    SCOPED_TRACE(period);
    Outcome r = run({"--period", period, log});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lastLine(r.out), today);
  }
  EXPECT_EQ(lastLine(run({"-p", "yesterday", log}).out),
            "business use 100.0 % of 0:50 over 2026-12-23 to 2026-12-23 (more than half)");
  // With the end open the fourth record counts too: 120 business minutes of 130 make 92.3 %, and
  // the last day shown is that record's, 2026-12-25.
  EXPECT_EQ(lastLine(run({"--from", "today", log}).out),
            "business use 92.3 % of 2:10 over 2026-12-24 to 2026-12-25 (more than half)");
}

// Names and programs are grouped by their ASCII capitals, the label is the
// capitals, and --name and --program match the same way; --records shows
// each record as written. Code page 437's letters keep their case: 0x84 is
// a small a with diaeresis, 0x8E its capital.
TEST_F(Tmreport, NamesAndProgramsWithoutRegardToCase) {
  // The literals are split after \x84 and \x8E because b and B are hex digits and would otherwise
  // be read as part of the escape.
  const std::string log =
      file("L", logOf(record("06-01-2024", "10:00", "JS", "Ledger", "", "10", "0") +
                      record("06-01-2024", "11:00", "Js", "LEDGER", "", "20", "0") +
                      record("06-02-2024", "10:00", "js", "ledger", "", "30", "0") +
                      record("06-02-2024", "11:00", "\x84" "b", "wp", "", "1", "0") +
                      record("06-02-2024", "12:00", "\x8E" "B", "WP", "", "2", "0") +
                      record("06-03-2024", "10:00", "anna-maria_z", "cad", "", "4", "0")));
  OutputSetting utf8;
  utf8.utf8 = true;
  // Runs the report as CSV and returns its group rows, each cut after the fourth field. That field
  // is the record count with one key and the second key with two.
  auto groups = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"--format", "csv", log});
    std::string rows;
    std::istringstream lines(run(args, utf8).out);
    for (std::string line; std::getline(lines, line);) {
      // Position 7 is just past "group,,". The search finds the comma that ends the label, then
      // the one after it: "group,,JS,3,..." becomes "group,,JS,3". This holds as long as no label
      // contains a comma, which none here does.
      if (line.rfind("group,", 0) == 0) rows += line.substr(0, line.find(',', line.find(',', 7) + 1)) + "\n";
    }
    return rows;
  };
  // The small letter's row comes before the capital's, which is the order of the log's bytes 0x84
  // and 0x8E; in Unicode the capital comes first.
  EXPECT_EQ(groups({"--by", "name"}),
            "group,,ANNA-MARIA_Z,1\ngroup,,JS,3\ngroup,,\u00E4B,1\ngroup,,\u00C4B,1\n");
  EXPECT_EQ(groups({"--by", "program,name"}),
            "group,,CAD,ANNA-MARIA_Z\ngroup,,LEDGER,JS\ngroup,,WP,\u00E4B\ngroup,,WP,\u00C4B\n");
  EXPECT_EQ(groups({"--by", "name", "--name", "jS"}), "group,,JS,3\n");
  EXPECT_EQ(groups({"--by", "name", "--program", "Ledg*"}), "group,,JS,3\n");
  // A range ignores case as well: a-j takes in the A of ANNA-MARIA_Z and the J of JS.
  EXPECT_EQ(groups({"--by", "name", "--name", "[a-j]*"}), "group,,ANNA-MARIA_Z,1\ngroup,,JS,3\n");
  // The name of a class has to stay in small letters whatever is done to the rest of the pattern,
  // since [:ALPHA:] names no class.
  EXPECT_EQ(groups({"--by", "name", "--name", "[[:alpha:]]s"}), "group,,JS,3\n");
  EXPECT_EQ(groups({"--by", "name", "--name", "*[_]z"}), "group,,ANNA-MARIA_Z,1\n");
  // A ']' first in a bracket is one of its characters, not its end, so the
  // class name after it is still inside.
  EXPECT_EQ(groups({"--by", "name", "--name", "*[]_[:digit:]]z"}), "group,,ANNA-MARIA_Z,1\n");
  // After the '!' too, a ']' is an ordinary character. The bracket excludes ']', a to i and the
  // digits, so J, the letter right after the range, passes.
  EXPECT_EQ(groups({"--by", "name", "--name", "[!]a-i[:digit:]]s"}), "group,,JS,3\n");
  // A letter behind a backslash still matches without regard to case, and '?' takes the S.
  EXPECT_EQ(groups({"--by", "name", "--name", "\\j?"}), "group,,JS,3\n");
  // A pattern's letter beyond ASCII, in UTF-8, matches the log's code page
  // 437 letter as written: \u00C4 is the log's 0x8E, not its 0x84.
  EXPECT_EQ(groups({"--by", "name", "--name", "\u00C4?"}), "group,,\u00C4B,1\n");
  EXPECT_EQ(groups({"--by", "name", "--name", "\u00E4*"}), "group,,\u00E4B,1\n");
  Outcome records = run({"--records", "--format", "csv", log}, utf8);
  // The commas on both sides pin the whole name and program fields, so a changed letter in either
  // would be noticed.
  for (const char* asWritten : {",JS,Ledger,", ",Js,LEDGER,", ",js,ledger,", ",\u00E4b,wp,"}) {
    EXPECT_NE(records.out.find(asWritten), std::string::npos) << asWritten;
  }
}

TEST_F(Tmreport, UsageErrors) {
  // Some of these are wrong only in combination: --fill is refused with groups by name, with
  // weekday and program, and with --records. The year start 02-29 is a day that common years lack.
  const std::vector<std::vector<std::string>> cases = {
      {"--from", "2024-01-01", "--year", "2024"}, {"--month", "2024-01", "--to", "2024-02-01"},
      {"--year", "2024", "--month", "2024-01"},   {"--year-start", "02-29"},
      {"--from", "2024-02-30"},                   {"--by", "hour"},
      {"--by", "month,name,program"},             {"--format", "xml"},
      {"--windows", "0"},                         {"--bogus"},
      {"--from"},                                 {"--from", "2024-02-02", "--to", "2024-02-01"},
      {"--fill", "--by", "name"},                 {"--fill", "--by", "weekday,program"},
      {"--fill", "--records"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    Outcome r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // rfind from position 0 can match only at the very start, so this tests the prefix and leaves
    // the wording open.
    EXPECT_EQ(r.err.rfind("tmreport: ", 0), 0u);
  }
  // Help that was asked for is no error: it goes to standard output with status 0.
  for (const char* option : {"--help", "-h"}) {
    Outcome help = run({option});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tmreport", 0), 0u);
  }
  EXPECT_EQ(run({"-V"}).out, run({"--version"}).out);
  // Only the program's name is compared, so a new version number does not break the test.
  EXPECT_EQ(run({"-V"}).out.rfind("tmreport ", 0), 0u);
}

}  // namespace
}  // namespace timelog::report
