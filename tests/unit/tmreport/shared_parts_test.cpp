/*
 * Checks the wording of a statement's face: the records it covers, the file it was read from, when
 * it was prepared, its anomalies and its use. Each test fills a plain struct by hand, passes it to
 * the function that words it and compares the whole line, so a change of a comma or a plural fails
 * here. Several tests go on changing one struct from check to check, so their later expectations
 * rest on the values set before.
 */
#include "shared_parts.h"

#include <gtest/gtest.h>

#include "calendar.h"
#include "failure.h"

namespace timelog::report {
namespace {

std::int64_t day(int year, int month, int dayOfMonth) { return dayNumber(year, month, dayOfMonth); }

// A name or program holding a wildcard ('*', '?' or a bracket) is worded as "matching", a plain
// one as the name itself. An open end of the period turns the dates into "from ... on" or "up to
// ...", and two open ends into "all records".
TEST(StatementFace, SelectionInWords) {
  const std::int64_t first = day(2026, 12, 1);
  const std::int64_t last = day(2026, 12, 31);
  struct Case {
    Selection selection;
    const char* words;
  } cases[] = {
      {{{first, last}, std::nullopt, std::nullopt}, "2026-12-01 to 2026-12-31"},
      {{{}, std::nullopt, std::nullopt}, "all records"},
      {{{first, std::nullopt}, std::nullopt, std::nullopt}, "records from 2026-12-01 on"},
      {{{std::nullopt, last}, std::nullopt, std::nullopt}, "records up to 2026-12-31"},
      {{{first, last}, "JS", std::nullopt}, "2026-12-01 to 2026-12-31, records of name JS only"},
      {{{}, "j*", "WP"}, "all records, records of names matching j* only, records of program WP only"},
      {{{}, std::nullopt, "W?"}, "all records, records of programs matching W? only"},
      {{{}, std::nullopt, "[AB]C"}, "all records, records of programs matching [AB]C only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(selectionText(&c.selection), c.words);
  }
  EXPECT_EQ(selectionText(nullptr), "all records");
  // Taken by position: index 4 is the row with both dates and the name JS, so a row put in above
  // it breaks this check.
  EXPECT_EQ(coversLine(&cases[4].selection), "covers: 2026-12-01 to 2026-12-31, records of name JS only");
}

TEST(StatementFace, FileLine) {
  FileSummary file;
  file.name = "PRGTIM.DTA";
  file.bytes = 31744;
  file.fileRecords = 310;
  file.sha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  EXPECT_EQ(fileLine(file),
            "file PRGTIM.DTA: 31,744 bytes, 310 records, SHA-256 "
            "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
  // The singular stands for exactly 1, so 0 takes the plural; the comma comes in between 999 and
  // 1,000.
  struct Case {
    std::int64_t bytes, records;
    const char* figures;
  } cases[] = {
      {1, 1, "1 byte, 1 record"},
      {0, 0, "0 bytes, 0 records"},
      {999, 1000, "999 bytes, 1,000 records"},
      {1234567890, 12345, "1,234,567,890 bytes, 12,345 records"},
  };
  for (const Case& c : cases) {
    file.bytes = c.bytes;
    file.fileRecords = c.records;
    EXPECT_EQ(fileLine(file), std::string("file PRGTIM.DTA: ") + c.figures + ", SHA-256 " + file.sha256);
  }
  // The figures are still those of the loop's last case; an empty digest is worded, not left
  // blank.
  file.sha256.clear();
  EXPECT_EQ(fileLine(file), "file PRGTIM.DTA: 1,234,567,890 bytes, 12,345 records, SHA-256 not known");
  FileSummary gone;
  gone.name = "GONE";
  gone.error = ENOENT;
  // An error number takes the place of the figures and the digest. Its text is asked of errorText,
  // as the system's wording may differ.
  EXPECT_EQ(fileLine(gone), "file GONE: not read: " + errorText(ENOENT));
}

// Offsets are minutes from UTC, split into hours and minutes with the sign in front: -210 is 3 *
// 60 + 30 west, so -03:30. What follows the minute is cut, not rounded: 15:30 with 59 after it
// stays 15:30.
TEST(StatementFace, Preparation) {
  struct Case {
    int offset;
    const char* time;
  } cases[] = {
      {60, "2027-01-04T15:30+01:00"},
      {0, "2027-01-04T15:30+00:00"},
      {-210, "2027-01-04T15:30-03:30"},
      {345, "2027-01-04T15:30+05:45"},
  };
  for (const Case& c : cases) {
    ClockReading reading{2027, 1, 4, 15, 30, 59, 99};
    reading.utcOffsetMinutes = c.offset;
    EXPECT_EQ(preparedTime(reading), c.time);
  }
  // A year of three digits is padded to four, and an offset not set reads as +00:00.
  ClockReading morning{987, 3, 9, 7, 5, 0, 0};
  EXPECT_EQ(preparedLine(morning, "tmreport 1.2.3"), "prepared 0987-03-09T07:05+00:00 by tmreport 1.2.3");
}

TEST(StatementFace, AnomaliesByKind) {
  AnomalyCounts counts;
  EXPECT_EQ(anomaliesLine(counts), "anomalies: none");
  counts.add(AnomalyKind::sameStart);
  EXPECT_EQ(anomaliesLine(counts), "anomalies: 1 start used twice; tmreport --check lists them");
  counts.add(AnomalyKind::overlap);
  counts.add(AnomalyKind::overlap);
  counts.add(AnomalyKind::negativeNonBusiness);
  counts.add(AnomalyKind::earlierDate);
  counts.add(AnomalyKind::unusualNumber);
  counts.lfOnlyLines = 4;
  counts.hiddenData = 1;
  counts.unfinishedAppends = 3;
  std::vector<std::pair<std::string, std::int64_t>> named;
  for (const NamedCount& count : namedAnomalyCounts(counts)) named.emplace_back(count.name, count.count);
  // The order is the list's own, not that of the add calls. The total takes in both sorts of
  // count: 6 added by kind and 4 + 1 + 3 set directly make 14.
  const std::vector<std::pair<std::string, std::int64_t>> expected{
      {"negative_non_business", 1}, {"earlier_date", 1},        {"start_used_twice", 1},
      {"overlap", 2},               {"unusual_number", 1},      {"lf_only_line", 4},
      {"data_after_end_mark", 1},   {"unfinished_append", 3},   {"total", 14},
  };
  EXPECT_EQ(named, expected);
  AnomalyCounts lfOnly;
  lfOnly.lfOnlyLines = 2;
  EXPECT_EQ(anomaliesLine(lfOnly), "anomalies: 2 lines ended by LF only; tmreport --check lists them");
}

TEST(StatementFace, NoUse) {
  Statement statement;
  statement.period = {day(2026, 12, 1), day(2026, 12, 31)};
  EXPECT_TRUE(noUse(statement));
  EXPECT_EQ(useLine(statement, Units::hm), "no use recorded from 2026-12-01 to 2026-12-31");
  // Records of no minutes are no use either.
  statement.total.records = 2;
  EXPECT_EQ(useLine(statement, Units::hm), "no use recorded from 2026-12-01 to 2026-12-31");
  statement.period.last.reset();
  EXPECT_EQ(noUseLine(statement), "no use recorded from 2026-12-01 on");
  statement.period = {std::nullopt, day(2026, 12, 31)};
  EXPECT_EQ(noUseLine(statement), "no use recorded up to 2026-12-31");
  statement.period = {};
  EXPECT_EQ(noUseLine(statement), "no use recorded");
  // Use that negative non-business minutes cancel is use.
  statement.period = {day(2026, 12, 1), day(2026, 12, 31)};
  // The sum is 0, so there is no share to give and "-" stands for the percentage, yet the line is
  // not the one for no use: the two amounts count separately.
  statement.total.business = 10 * fixedPerMinute;
  statement.total.nonBusiness = -10 * fixedPerMinute;
  EXPECT_EQ(useLine(statement, Units::hm), "business use - % of 0:00 over 2026-12-01 to 2026-12-31 (not more than half)");
  statement.total.business = 0;
  // A single minute of non-business use is use.
  statement.total.nonBusiness = fixedPerMinute;
  EXPECT_FALSE(noUse(statement));
  EXPECT_EQ(useLine(statement, Units::hm), "business use 0.0 % of 0:01 over 2026-12-01 to 2026-12-31 (not more than half)");
}

}  // namespace
}  // namespace timelog::report
