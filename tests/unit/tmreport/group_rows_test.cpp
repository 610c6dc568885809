#include "group_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar.h"

namespace timelog::report {
namespace {

// The rows a walk hands over, one line each: "row" or "sub", the labels of
// the key parts, the records.
class Rows : public GroupRowSink {
 public:
  Rows(const StatementShape& shape, std::size_t stopAfter = 1000) : shape_(shape), stopAfter_(stopAfter) {}
  bool row(const Group& group) override { return put("row", group); }
  bool subtotal(const Group& group) override { return put("sub", group); }
  std::vector<std::string> lines;

 private:
  bool put(const char* kind, const Group& group) {
    std::string line = kind;
    const std::vector<std::string> files;
    for (std::size_t i = 0; i < group.key.size(); ++i) {
      line += " " + shape_.by[i]->label(group.key[i], {shape_.yearStart.month, shape_.yearStart.day, files});
    }
    lines.push_back(line + " " + std::to_string(group.sums.records));
    return lines.size() < stopAfter_;
  }
  const StatementShape& shape_;
  std::size_t stopAfter_;
};

std::int64_t day(int year, int month, int dayOfMonth) { return dayNumber(year, month, dayOfMonth); }

// A group of the shape's keys for a day (and a name), of `records` records.
Group groupOf(const StatementShape& shape, std::int64_t on, const std::string& name, std::int64_t records) {
  Group group;
  for (GroupKey key : shape.by) {
    if (key->dateKey()) {
      group.key.push_back({key->ofDay(on, shape.yearStart.month, shape.yearStart.day), {}});
    } else {
      group.key.push_back({0, name});
    }
  }
  group.sums.records = records;
  return group;
}

StatementShape shapeBy(std::vector<const char*> keys, bool fill) {
  StatementShape shape;
  shape.by.clear();
  for (const char* key : keys) shape.by.push_back(groupKeyNamed(key));
  shape.fill = fill;
  return shape;
}

std::vector<std::string> walk(const StatementShape& shape, const Statement& statement) {
  Rows rows(shape);
  walkGroupRows(shape, statement, rows);
  return rows.lines;
}

TEST(GroupRows, OneKeyWithAndWithoutFill) {
  for (bool fill : {false, true}) {
    SCOPED_TRACE(fill);
    const StatementShape shape = shapeBy({"month"}, fill);
    Statement statement;
    statement.groups = {groupOf(shape, day(2024, 1, 5), "", 2), groupOf(shape, day(2024, 4, 1), "", 1)};
    statement.period = {day(2023, 12, 20), day(2024, 5, 2)};
    const std::vector<std::string> expected =
        fill ? std::vector<std::string>{"row 2023-12 0", "row 2024-01 2", "row 2024-02 0", "row 2024-03 0",
                                        "row 2024-04 1", "row 2024-05 0"}
             : std::vector<std::string>{"row 2024-01 2", "row 2024-04 1"};
    EXPECT_EQ(walk(shape, statement), expected);
    EXPECT_EQ(filledRows(shape, statement), fill ? 4 : 0);
  }
}

// With two keys each value of the first ends with its subtotal, the sum of
// its rows; a period of the first key with no use is filled as its subtotal
// of none, and a second date key is filled within each first key's period.
TEST(GroupRows, TwoKeysNestWithSubtotals) {
  {
    const StatementShape shape = shapeBy({"month", "name"}, true);
    Statement statement;
    statement.groups = {groupOf(shape, day(2024, 1, 2), "AB", 1), groupOf(shape, day(2024, 1, 9), "JS", 2),
                        groupOf(shape, day(2024, 3, 1), "JS", 4)};
    statement.period = {day(2024, 1, 1), day(2024, 3, 31)};
    EXPECT_EQ(walk(shape, statement), (std::vector<std::string>{"row 2024-01 AB 1", "row 2024-01 JS 2", "sub 2024-01 3",
                                                                "sub 2024-02 0", "row 2024-03 JS 4", "sub 2024-03 4"}));
  }
  {
    const StatementShape shape = shapeBy({"quarter", "month"}, true);
    Statement statement;
    statement.groups = {groupOf(shape, day(2024, 2, 2), "", 3)};
    statement.period = {day(2024, 1, 15), day(2024, 4, 10)};
    EXPECT_EQ(walk(shape, statement),
              (std::vector<std::string>{"row 2024-Q1 2024-01 0", "row 2024-Q1 2024-02 3", "row 2024-Q1 2024-03 0",
                                        "sub 2024-Q1 3", "row 2024-Q2 2024-04 0", "sub 2024-Q2 0"}));
  }
  {
    // A first key that is no period: the second is filled over the whole period.
    const StatementShape shape = shapeBy({"name", "month"}, true);
    Statement statement;
    statement.groups = {groupOf(shape, day(2024, 2, 2), "JS", 3)};
    statement.period = {day(2024, 1, 1), day(2024, 2, 29)};
    EXPECT_EQ(walk(shape, statement), (std::vector<std::string>{"row JS 2024-01 0", "row JS 2024-02 3", "sub JS 3"}));
  }
}

TEST(GroupRows, YearsFollowTheYearStartAndWeekdaysAreNotFilled) {
  StatementShape shape = shapeBy({"year"}, true);
  shape.yearStart = {7, 1};
  Statement statement;
  statement.period = {day(2023, 6, 30), day(2025, 7, 1)};
  EXPECT_EQ(walk(shape, statement),
            (std::vector<std::string>{"row 2022-07-01/2023-06-30 0", "row 2023-07-01/2024-06-30 0",
                                      "row 2024-07-01/2025-06-30 0", "row 2025-07-01/2026-06-30 0"}));
  const StatementShape weekdays = shapeBy({"weekday"}, true);
  statement.groups = {groupOf(weekdays, day(2024, 1, 3), "", 1)};
  EXPECT_EQ(walk(weekdays, statement), (std::vector<std::string>{"row Wed 1"}));
}

// Counting the rows of zeros stops one past the limit: a fill of centuries
// by day is refused without being walked to its end.
TEST(GroupRows, FilledRowsStopPastTheLimit) {
  const StatementShape shape = shapeBy({"day"}, true);
  Statement statement;
  statement.period = {day(1, 1, 1), day(9999, 12, 31)};
  EXPECT_EQ(filledRows(shape, statement), fillLimit + 1);
  Rows rows(shape, 3);
  walkGroupRows(shape, statement, rows);
  EXPECT_EQ(rows.lines, (std::vector<std::string>{"row 0001-01-01 0", "row 0001-01-02 0", "row 0001-01-03 0"}))
      << "a sink that says stop ends the walk";
}

}  // namespace
}  // namespace timelog::report
