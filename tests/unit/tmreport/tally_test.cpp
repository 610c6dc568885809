/*
 * Drives Tally over five fixed log lines and compares the results with sums worked out by hand.
 * tallied runs the usual path: a Tally made for a selection and a shape reads the chunk, leaves
 * its findings in ChunkFindings, and is then merged into a TallySums, where group looks up one
 * name. The expected line numbers and minutes follow from the fixture, so a line changed there
 * changes what several tests must expect.
 */
#include "tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar.h"

namespace timelog::report {
namespace {

// Builds one record ended by CR LF; minutes holds both figures, business before non-business, as
// in 60,30.
std::string record(const std::string& date, const std::string& start, const std::string& name,
                   const std::string& program, const std::string& minutes) {
  return "\"" + date + "\",\"START= " + start + "\",\"" + name + "\",\"" + program + "\",\"\"," + minutes + "\r\n";
}

const std::string lines = record("01-05-2024", "09:00", "js", "LEDGER", "60,30") +   // 1
                          record("01-06-2024", "09:00", "AB", "WP", "15,0") +        // 2
                          "damaged\r\n" +                                            // 3
                          record("02-01-2024", "10:00", "Js", "LEDGER", "30,0") +    // 4
                          "\"02-02-2024\",\"START= 10:00\",\"JS\",\"CAD\",\"\",1,2\n";  // 5

StatementShape byName() {
  StatementShape shape;
  shape.by = {groupKeyNamed("name")};
  return shape;
}

TallySums tallied(const Selection& selection, const StatementShape& shape, ChunkFindings& findings) {
  Tally tally(selection, shape, true, 2);
  tally.tallyChunk(lines, 1, findings);
  TallySums sums;
  sums.files.resize(2);
  tally.mergeInto(sums);
  return sums;
}

// Scans the groups and decodes each key by the shape that made it; a name that is not there gives
// empty Sums.
Sums group(const TallySums& sums, const StatementShape& shape, const std::string& name) {
  for (const auto& [key, found] : sums.groups) {
    if (decodeKey(key, shape.by)[0].text == name) return found;
  }
  return {};
}

TEST(Tally, SumsBySelectedGroupAndFile) {
  const StatementShape shape = byName();
  ChunkFindings findings;
  const TallySums sums = tallied({}, shape, findings);
  ASSERT_EQ(sums.groups.size(), 2u) << "names are grouped by their capitals";
  const Sums js = group(sums, shape, "JS");
  EXPECT_EQ(js.records, 3);
  EXPECT_EQ(js.business, 91 * fixedPerMinute);
  EXPECT_EQ(js.nonBusiness, 32 * fixedPerMinute);
  EXPECT_EQ(js.firstDay, dayNumber(2024, 1, 5));
  EXPECT_EQ(js.lastDay, dayNumber(2024, 2, 2));
  EXPECT_EQ(group(sums, shape, "AB").records, 1);
  EXPECT_EQ(sums.files[0].records, 0);
  EXPECT_EQ(sums.files[1].records, 4) << "the chunk's file";
  EXPECT_EQ(findings.checks.lines, 5);
  EXPECT_EQ(findings.checks.damages.size(), 1u);
  EXPECT_EQ(findings.checks.damages[0].first, 3);
  EXPECT_EQ(findings.checks.lfOnlyLines, 1);
  EXPECT_EQ(findings.checks.firstLfOnly, 5);
  EXPECT_TRUE(findings.checks.anomalies.empty()) << "anomalies only when asked for";
  EXPECT_TRUE(sums.days.empty()) << "days only for windows";
}

TEST(Tally, SelectionListingAndChecks) {
  StatementShape shape = byName();
  shape.records = true;
  shape.check = true;
  shape.windows = 7;
  Selection selection;
  selection.days = {dayNumber(2024, 1, 6), dayNumber(2024, 2, 1)};
  selection.programPattern = "l*";
  ChunkFindings findings;
  const TallySums sums = tallied(selection, shape, findings);
  ASSERT_EQ(findings.listed.size(), 1u) << "only line 4 is in the days and of a program matching l*";
  EXPECT_EQ(findings.listed[0].line, 4);
  EXPECT_EQ(findings.listed[0].userName, "Js");
  EXPECT_EQ(sums.days.size(), 1u);
  EXPECT_EQ(sums.days.at(dayNumber(2024, 2, 1)).total, 30 * fixedPerMinute);
  // The check sees every record, selected or not: none of these overlap.
  EXPECT_TRUE(findings.checks.anomalies.empty());
  ASSERT_TRUE(findings.checks.first && findings.checks.last);
  EXPECT_EQ(findings.checks.first->line, 1);
  EXPECT_EQ(findings.checks.last->line, 5);
}

// Tallies of the lines split between two threads add up to one tally of
// them all.
TEST(Tally, TalliesMergeToTheWhole) {
  const StatementShape shape = byName();
  const std::size_t split = lines.find("damaged");
  Tally first({}, shape, true, 2);
  Tally second({}, shape, false, 2);
  ChunkFindings a, b, whole;
  first.tallyChunk(std::string_view(lines).substr(0, split), 0, a);
  second.tallyChunk(std::string_view(lines).substr(split), 0, b);
  TallySums merged;
  merged.files.resize(2);
  first.mergeInto(merged);
  second.mergeInto(merged);
  const TallySums all = tallied({}, shape, whole);
  for (const char* name : {"JS", "AB"}) {
    EXPECT_EQ(group(merged, shape, name).records, group(all, shape, name).records) << name;
    EXPECT_EQ(group(merged, shape, name).total(), group(all, shape, name).total()) << name;
  }
  // The halves were tallied as file 0 while tallied uses file 1; both come to four records.
  EXPECT_EQ(merged.files[0].records, all.files[1].records);
  EXPECT_EQ(a.checks.lines + b.checks.lines, whole.checks.lines);
}

}  // namespace
}  // namespace timelog::report
