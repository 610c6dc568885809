// tmreport's groups and their sums: the statement, the keys' periods, the
// subtotals of two keys, --fill and the windows of consecutive days.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "tmreport_fixture.h"

namespace timelog::report {
namespace {

// Damaged lines are reported but do not fail the run: the statement goes to standard output, each
// damaged line to stderr with its file and line number, and the status stays 0. Only with --strict
// does the same log give 1.
TEST_F(Tmreport, TheStatement) {
  // This record is appended after the text logOf has made, and must not be counted. Its day would
  // open a 2024-03 row and its 999 minutes would far exceed the 5:10 total, so reading it would
  // show at once in the table below.
  std::string log = file("PRGTIM.DTA", logOf(sample) + record("03-02-2024", "08:00", "JS", "HIDDEN", "", "999", "0"));
  OutputSetting utf8;
  utf8.utf8 = true;
  Outcome r = run({"--by", "month,name", log}, utf8);
  EXPECT_EQ(r.status, 0);
  // Each cell is rounded on its own from the exact sums, so a printed row need not add up. The
  // second name has 60.5 business and -0.5 non-business minutes: 1:01 and -0:01 of 1:00, or 100.8
  // %. The total has 280.5 and 29.5 of 310 minutes, shown as 4:41 and 0:30 beside 5:10, and 90.5
  // %. Rounded cells must not be summed to get the totals.
  EXPECT_EQ(belowHead(r.out),
            "month    name     records  total  business  non-business    share  first       last\n"
            "2024-01  JS             2   2:10      1:40          0:30   76.9 %  2024-01-01  2024-01-01\n"
            "subtotal 2024-01        2   2:10      1:40          0:30   76.9 %  2024-01-01  2024-01-01\n"
            "2024-02  JS             1   2:00      2:00          0:00  100.0 %  2024-02-29  2024-02-29\n"
            "2024-02  \u00C4B             1   1:00      1:01         -0:01  100.8 %  2024-02-01  2024-02-01\n"
            "subtotal 2024-02        2   3:00      3:01         -0:01  100.3 %  2024-02-01  2024-02-29\n"
            "total                   4   5:10      4:41          0:30   90.5 %  2024-01-01  2024-02-29\n"
            "damaged lines: 2\n"
            "anomalies: none\n"
            "business use 90.5 % of 5:10 over 2024-01-01 to 2024-02-29 (more than half)\n");
  // Two messages, matching "damaged lines: 2" in the table. Nothing is said here of the record
  // after the log's text.
  EXPECT_EQ(r.err,
            "PRGTIM.DTA:5: date is not a real day in the form MM-DD-YYYY\n"
            "PRGTIM.DTA:6: a text holds a double quote\n");
  // The pair shows that it is the damaged lines that make --strict fail, not the option itself: a
  // log without any still gives 0.
  EXPECT_EQ(run({"--strict", log}).status, 1);
  EXPECT_EQ(run({"--strict", file("CLEAN.DTA", logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0")))}).status,
            0);
  // Outside a UTF-8 locale what cannot be shown becomes "?".
  EXPECT_NE(run({"--by", "name", log}).out.find("\n?B "), std::string::npos);
}

// More than half is business use over half of a positive total: a total of
// none or below none, which negative non-business minutes make, has no half.
TEST_F(Tmreport, HalfIsNotMoreThanHalf) {
  // The cases go from a total of exactly twice the business use, through a total of zero and one
  // below zero, to a record with no minutes at all. The third is why the total's sign has to be
  // looked at: 10 business minutes are more than half of -20, which is -10, yet the answer must be
  // "not more than half".
  const struct {
    const char* business;
    const char* nonBusiness;
    std::string line;
  } cases[] = {
      {"30", "30", "business use 50.0 % of 1:00 over 2024-06-01 to 2024-06-01 (not more than half)"},
      {"10", "-10", "business use - % of 0:00 over 2024-06-01 to 2024-06-01 (not more than half)"},
      {"10", "-30", "business use - % of -0:20 over 2024-06-01 to 2024-06-01 (not more than half)"},
      {"0", "0", "no use recorded from 2024-06-01 to 2024-06-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nonBusiness);
    std::string log = file("L", logOf(record("06-01-2024", "10:00", "A", "B", "", c.business, c.nonBusiness)));
    // The sentence is the last line of the text output and the "statement" of the JSON, so both
    // formats must give it word for word.
    EXPECT_EQ(lastLine(run({log}).out), c.line);
    nlohmann::json json = nlohmann::json::parse(run({"--format", "json", log}).out);
    EXPECT_EQ(json["more_than_half"], false);
    EXPECT_EQ(json["statement"], c.line);
    // "no_use" is expected in the last case alone, with the same sentence as its value. A missing
    // key is turned into a JSON null on both sides, so one comparison covers presence, absence and
    // value.
    EXPECT_EQ(json.contains("no_use") ? json["no_use"] : nlohmann::json(), c.line.rfind("no use", 0) == 0 ? nlohmann::json(c.line) : nlohmann::json());
  }
}

// An ISO week runs from Monday to Sunday and belongs to the year its Thursday falls in, so days
// around 1 January can carry the other year's number. Sunday 29 December 2019 is still 2019-W52,
// while the Monday after it is already 2020-W01.
TEST_F(Tmreport, IsoWeeksAroundNewYear) {
  std::string lines;
  // Nine dates that give eight weeks, since 31 December 2020 and 3 January 2021 share one. Each
  // turn of the year has a date on both sides of the week's boundary, and 2020 and 2026 are years
  // with a week 53.
  for (const char* date : {"12-29-2019", "12-30-2019", "12-31-2020", "01-03-2021", "01-04-2021", "12-29-2024",
                           "12-30-2024", "01-01-2027", "01-04-2027"}) {
    lines += record(date, "10:00", "A", "B", "", "1", "0");
  }
  Outcome r = run({"--by", "week", "--format", "csv", file("L", logOf(lines))});
  std::vector<std::string> weeks;
  std::istringstream rows(r.out);
  for (std::string row; std::getline(rows, row);) {
    // With no file key the file column is empty, so a group's row starts with "group,,", seven
    // characters, and the week's label such as 2020-W53 takes the next eight.
    if (row.rfind("group,,", 0) == 0) weeks.push_back(row.substr(7, 8));
  }
  EXPECT_EQ(weeks, (std::vector<std::string>{"2019-W52", "2020-W01", "2020-W53", "2021-W01", "2024-W52", "2025-W01",
                                             "2026-W53", "2027-W01"}));
  EXPECT_NE(r.out.find("group,,2020-W53,2,"), std::string::npos);  // 31 Dec 2020 and 3 Jan 2021
  EXPECT_NE(r.out.find("group,,2026-W53,1,"), std::string::npos);  // 1 Jan 2027
}

// Weekdays in ISO order from Monday, whatever the order of the log: days
// before 1970 and a 24:00 start (the next day's) among them; nested both ways
// in every format.
TEST_F(Tmreport, WeekdaysInIsoOrder) {
  std::string lines;
  // The first entry names std::tuple, which fixes the element type of the list; the others can
  // then be bare braces. The business minutes differ in every record, so a record put under the
  // wrong weekday changes that row's sum.
  for (auto [date, start, name, business] :
       {std::tuple{"01-07-2024", "10:00", "A", "10"}, {"01-03-2024", "10:00", "A", "20"},
        {"01-01-2024", "10:00", "B", "30"}, {"01-02-2024", "24:00", "B", "40"}, {"12-24-1969", "10:00", "A", "50"},
        {"01-01-1970", "10:00", "A", "60"}, {"01-05-2024", "10:00", "A", "70"}, {"01-06-2024", "10:00", "B", "80"},
        {"01-09-2024", "10:00", "B", "90"}}) {
    lines += record(date, start, name, "P", "", business, "0");
  }
  std::string log = file("L", logOf(lines));
  Outcome text = run({"--by", "weekday", log});
  EXPECT_EQ(text.status, 0);
  // Wednesday shows the special days together: 20 minutes of 3 January, 40 of the 24:00 start on 2
  // January, which counts for the 3rd, and 50 of 24 December 1969 make 110 minutes, or 1:50.
  // Tuesday is left with 9 January alone.
  EXPECT_EQ(belowHead(text.out),
            "weekday  records  total  business  non-business    share  first       last\n"
            "Mon            1   0:30      0:30          0:00  100.0 %  2024-01-01  2024-01-01\n"
            "Tue            1   1:30      1:30          0:00  100.0 %  2024-01-09  2024-01-09\n"
            "Wed            3   1:50      1:50          0:00  100.0 %  1969-12-24  2024-01-03\n"
            "Thu            1   1:00      1:00          0:00  100.0 %  1970-01-01  1970-01-01\n"
            "Fri            1   1:10      1:10          0:00  100.0 %  2024-01-05  2024-01-05\n"
            "Sat            1   1:20      1:20          0:00  100.0 %  2024-01-06  2024-01-06\n"
            "Sun            1   0:10      0:10          0:00  100.0 %  2024-01-07  2024-01-07\n"
            "total          9   7:30      7:30          0:00  100.0 %  1969-12-24  2024-01-09\n"
            "damaged lines: 0\n"
            "anomalies: none\n"
            "business use 100.0 % of 7:30 over 1969-12-24 to 2024-01-09 (more than half)\n");

  Outcome csv = run({"--by", "weekday,name", "--format", "csv", log});
  std::vector<std::string> groups;
  std::istringstream rows(csv.out);
  std::string header;
  std::getline(rows, header);
  EXPECT_EQ(header.substr(0, 30), "row,file,weekday,name,records,");
  for (std::string row; std::getline(rows, row);) {
    // Cuts the weekday, the name and the record count out of the row. The weekday's three letters
    // stand at 7 to 9 and its comma at 10, so the search from 11 finds the comma after the name,
    // and the outer one the comma after the count: "group,,Mon,B,1,..." gives "Mon,B,1".
    if (row.rfind("group,,", 0) == 0) groups.push_back(row.substr(7, row.find(',', row.find(',', 11) + 1) - 7));
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"Mon,B,1", "Tue,B,1", "Wed,A,2", "Wed,B,1", "Thu,A,1", "Fri,A,1",
                                              "Sat,B,1", "Sun,A,1"}));

  nlohmann::json json = nlohmann::json::parse(run({"--by", "name,weekday", "--format", "json", log}).out);
  EXPECT_EQ(json["by"], (nlohmann::json{"name", "weekday"}));
  std::vector<std::string> keys;
  for (const auto& group : json["groups"]) {
    keys.push_back(group["name"].get<std::string>() + " " + group["weekday"].get<std::string>());
  }
  // Weekdays restart from Monday within each name and are not sorted by their labels: by letters,
  // Fri would come before Wed.
  EXPECT_EQ(keys, (std::vector<std::string>{"A Wed", "A Thu", "A Fri", "A Sun", "B Mon", "B Tue", "B Wed", "B Sat"}));
}

// With two keys each value of the first has a subtotal after its rows: the
// sums of those rows alone, in CSV with the second key's column empty, in
// JSON in a list of its own beside the groups. One key has none.
TEST_F(Tmreport, SubtotalAfterEachValueOfTheFirstKey) {
  // KL has January records in both files, and the one in the second file is the earlier. Sums and
  // first days therefore have to be merged across files, not taken in reading order.
  const std::string a = file("A", logOf(record("01-05-2024", "10:00", "JS", "P", "", "90", "30") +
                                        record("01-09-2024", "10:00", "KL", "P", "", "10", "0") +
                                        record("03-02-2024", "10:00", "JS", "P", "", "60", "0")));
  const std::string b = file("B", logOf(record("01-03-2024", "10:00", "KL", "P", "", "0", "20")));
  // The rows of the CSV: kind, the columns file, month and name, records, first and last day.
  auto csvRows = [&](const std::string& by) {
    std::vector<std::string> rows;
    // The row is not const because it is indexed by column name, also for columns this CSV does
    // not have: with the keys file and name there is no month column, and the expected rows show
    // an empty text in its place.
    for (auto& row : csvTable(run({"--format", "csv", "--by", by, a, b}).out)) {
      if (row["row"] != "group" && row["row"] != "subtotal") continue;
      rows.push_back(row["row"] + " " + row["file"] + "|" + row["month"] + "|" + row["name"] + " " + row["records"] +
                     " " + row["first_day"] + " " + row["last_day"]);
    }
    return rows;
  };
  // KL's January row joins 9 January from the first file with 3 January from the second. The
  // subtotal then takes its first day, 3 January, from KL and not from JS, whose row comes first.
  EXPECT_EQ(csvRows("month,name"), (std::vector<std::string>{
                                       "group |2024-01|JS 1 2024-01-05 2024-01-05",
                                       "group |2024-01|KL 2 2024-01-03 2024-01-09",
                                       "subtotal |2024-01| 3 2024-01-03 2024-01-09",
                                       "group |2024-03|JS 1 2024-03-02 2024-03-02",
                                       "subtotal |2024-03| 1 2024-03-02 2024-03-02",
                                   }));
  // The file's own column holds the file key.
  EXPECT_EQ(csvRows("file,name"), (std::vector<std::string>{
                                      "group A||JS 2 2024-01-05 2024-03-02",
                                      "group A||KL 1 2024-01-09 2024-01-09",
                                      "subtotal A|| 3 2024-01-05 2024-03-02",
                                      "group B||KL 1 2024-01-03 2024-01-03",
                                      "subtotal B|| 1 2024-01-03 2024-01-03",
                                  }));
  // With the file as second key it is the file column that a subtotal leaves empty, and a name
  // found in one file still gets its subtotal.
  EXPECT_EQ(csvRows("name,file"), (std::vector<std::string>{
                                      "group A||JS 2 2024-01-05 2024-03-02",
                                      "subtotal ||JS 2 2024-01-05 2024-03-02",
                                      "group A||KL 1 2024-01-09 2024-01-09",
                                      "group B||KL 1 2024-01-03 2024-01-03",
                                      "subtotal ||KL 2 2024-01-03 2024-01-09",
                                  }));
  EXPECT_EQ(csvRows("name").size(), 2u);
  EXPECT_EQ(run({"--by", "name", a}).out.find("subtotal"), std::string::npos);

  nlohmann::json json = nlohmann::json::parse(run({"--format", "json", "--by", "name,month", a, b}).out);
  EXPECT_EQ(json["groups"].size(), 3u);
  ASSERT_EQ(json["subtotals"].size(), 2u);
  // The whole object is compared, so an extra key fails as well as a wrong figure. KL has 10
  // business and 20 non-business minutes: 10/60 is 0.17 hours, 20/60 is 0.33, and 10 of 30 is 33.3
  // %. There is no "month" key, the second key having no value in a subtotal.
  EXPECT_EQ(json["subtotals"][1], (nlohmann::json{{"name", "KL"},
                                                  {"records", 2},
                                                  {"total_minutes", 30.0},
                                                  {"total_hours", 0.5},
                                                  {"business_minutes", 10.0},
                                                  {"business_hours", 0.17},
                                                  {"non_business_minutes", 20.0},
                                                  {"non_business_hours", 0.33},
                                                  {"business_share", 33.3},
                                                  {"first_day", "2024-01-03"},
                                                  {"last_day", "2024-01-09"}}));
  EXPECT_EQ(json["subtotals"][0]["total_minutes"], 180.0);
  EXPECT_FALSE(nlohmann::json::parse(run({"--format", "json", a}).out).contains("subtotals"));
}

// --fill lists every period of the date keys over the selected period, or
// from the first to the last record's day: those with no use as rows of
// zeros. A second date key's periods are those within the first key's; a
// period of a first date key with no use over a name has its subtotal only;
// each name over a second date key has every period.
TEST_F(Tmreport, FillShowsThePeriodsWithNoUse) {
  // The records leave February 2024 without use, and KL has a record in March only, so both an
  // empty period and a name absent from some periods can be filled.
  const std::string log = file("L", logOf(record("12-30-2023", "10:00", "JS", "P", "", "60", "0") +
                                          record("01-02-2024", "10:00", "JS", "P", "", "30", "30") +
                                          record("03-15-2024", "10:00", "JS", "P", "", "45", "15") +
                                          record("03-16-2024", "10:00", "KL", "P", "", "0", "60")));
  const struct {
    // Each list must begin with --by and its keys as two arguments, because the loop below reads
    // the keys from args[1].
    std::vector<std::string> args;
    // A period that the selection cuts is still listed under its full label: --from 2022-01-01
    // falls in the year 2021-07-01/2022-06-30. Without --from the range starts at the first record
    // of the whole statement, so KL gets a row for 2023-Q4 though its own record is of March 2024.
    std::vector<std::string> rows;  // kind, the keys' labels, records
  } cases[] = {
      {{"--by", "month"}, {"group 2023-12 1", "group 2024-01 1", "group 2024-02 0", "group 2024-03 2"}},
      {{"--by", "month", "--from", "2023-11-15", "--to", "2024-04-01"},
       {"group 2023-11 0", "group 2023-12 1", "group 2024-01 1", "group 2024-02 0", "group 2024-03 2",
        "group 2024-04 0"}},
      {{"--by", "week", "--from", "2023-12-30", "--to", "2024-01-15"},
       {"group 2023-W52 1", "group 2024-W01 1", "group 2024-W02 0", "group 2024-W03 0"}},
      {{"--by", "day", "--from", "2024-02-28", "--to", "2024-03-01", "--name", "nobody"},
       {"group 2024-02-28 0", "group 2024-02-29 0", "group 2024-03-01 0"}},
      {{"--by", "year", "--year-start", "07-01", "--from", "2022-01-01", "--to", "2024-12-31"},
       {"group 2021-07-01/2022-06-30 0", "group 2022-07-01/2023-06-30 0", "group 2023-07-01/2024-06-30 4",
        "group 2024-07-01/2025-06-30 0"}},
      {{"--by", "quarter,month"},
       {"group 2023-Q4|2023-12 1", "subtotal 2023-Q4| 1", "group 2024-Q1|2024-01 1", "group 2024-Q1|2024-02 0",
        "group 2024-Q1|2024-03 2", "subtotal 2024-Q1| 3"}},
      {{"--by", "month,name"},
       {"group 2023-12|JS 1", "subtotal 2023-12| 1", "group 2024-01|JS 1", "subtotal 2024-01| 1",
        "subtotal 2024-02| 0", "group 2024-03|JS 1", "group 2024-03|KL 1", "subtotal 2024-03| 2"}},
      {{"--by", "name,quarter", "--to", "2024-06-30"},
       {"group JS|2023-Q4 1", "group JS|2024-Q1 2", "group JS|2024-Q2 0", "subtotal JS| 3", "group KL|2023-Q4 0",
        "group KL|2024-Q1 1", "group KL|2024-Q2 0", "subtotal KL| 1"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--fill", "--format", "csv", log});
    SCOPED_TRACE(args[1]);
    Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> keys;
    // Splits the keys at the commas. A search that finds none is cut to the text's length, which
    // makes the last key end there, and the next start, one past the end, stops the loop.
    for (std::size_t from = 0; from <= args[1].size();) {
      std::size_t comma = std::min(args[1].find(',', from), args[1].size());
      keys.push_back(args[1].substr(from, comma - from));
      from = comma + 1;
    }
    std::vector<std::string> rows;
    for (auto& row : csvTable(r.out)) {
      if (row["row"] != "group" && row["row"] != "subtotal") continue;
      std::string labels = row[keys[0]] + (keys.size() == 2 ? "|" + row[keys[1]] : "");
      rows.push_back(row["row"] + " " + labels + " " + row["records"]);
      if (row["records"] == "0") {
        // Four cells joined into one text: the minutes are "0.00" and the share and both days are
        // empty. A share of 0 or any date would make the text longer and fail. Subtotals with no
        // records are held to the same.
        EXPECT_EQ(row["total_minutes"] + row["business_share"] + row["first_day"] + row["last_day"], "0.00");
      }
    }
    EXPECT_EQ(rows, c.rows);
  }

  // In text a filled row's share and days are "-", and it has no bar.
  OutputSetting setting;
  setting.columns = 100;
  const std::string text = run({"--fill", "--chart", log}, setting).out;
  // The line feed right after the last day's padding proves that no bar follows. March, below, has
  // one after its share of 37.5 %, which is 45 of 120 minutes.
  EXPECT_NE(text.find("\n2024-02        0   0:00      0:00          0:00        -  -           -\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\n2024-03        2   2:00      0:45          1:15   37.5 %  2024-03-15  2024-03-16  #"),
            std::string::npos)
      << text;
  nlohmann::json json = nlohmann::json::parse(run({"--fill", "--format", "json", log}).out);
  ASSERT_EQ(json["groups"].size(), 4u);
  EXPECT_EQ(json["groups"][2], (nlohmann::json{{"month", "2024-02"},
                                               {"records", 0},
                                               {"total_minutes", 0.0},
                                               {"total_hours", 0.0},
                                               {"business_minutes", 0.0},
                                               {"business_hours", 0.0},
                                               {"non_business_minutes", 0.0},
                                               {"non_business_hours", 0.0},
                                               {"business_share", nullptr},
                                               {"first_day", nullptr},
                                               {"last_day", nullptr}}));
  json = nlohmann::json::parse(run({"--fill", "--by", "month,name", "--format", "json", log}).out);
  // Still four groups, as many as there are month and name pairs with records. February adds no
  // group, having no name to show, but it brings the subtotals to four.
  EXPECT_EQ(json["groups"].size(), 4u);
  EXPECT_EQ(json["subtotals"].size(), 4u);
}

// The rows a fill adds are bounded: the text table holds them all. Ten
// thousand years by year are within the bound, by day they are not.
TEST_F(Tmreport, FillOfAHugeRange) {
  const std::string log = file("L", logOf(record("12-30-2023", "10:00", "JS", "P", "", "60", "0")));
  // These years have more than 3.6 million days, well over the limit of 1000000 rows.
  Outcome r = run({"--fill", "--by", "day", "--from", "0001-01-01", "--to", "9999-12-31", "--format", "csv", log});
  EXPECT_EQ(r.status, 2);
  // CSV is written as it comes, so the refusal has to be made before the header goes out;
  // otherwise part of a table would stand on standard output beside status 2.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tmreport: --fill would add more than 1000000 rows of zeros; choose a shorter period\n");
  r = run({"--fill", "--by", "year", "--from", "0001-01-01", "--to", "9999-12-31", "--format", "csv", log});
  EXPECT_EQ(r.status, 0);
  const auto table = csvTable(r.out);
  ASSERT_EQ(table.size(), 10001u);  // the years, the file, the total
  // Row 0 is the year 0001, so the year y is at y - 1: 2023, the one with the record, at 2022, and
  // 9999 at 9998. The file's row and the total follow.
  EXPECT_EQ(table[2022].at("year") + " " + table[2022].at("records"), "2023 1");
  EXPECT_EQ(table[9998].at("year"), "9999");
}

// A window is a run of consecutive calendar days, and its share comes from the minutes of all its
// days together. Days without use count towards its length, but a window with no use at all has no
// share and can be neither lowest nor highest.
TEST_F(Tmreport, WindowsOfConsecutiveDays) {
  std::string lines = record("03-01-2024", "10:00", "A", "B", "", "60", "0") +   // 100 %
                      record("03-02-2024", "10:00", "A", "B", "", "0", "60") +   // 0 %
                      record("03-04-2024", "10:00", "A", "B", "", "30", "30") +  // 03-03 has no use
                      record("03-12-2024", "10:00", "A", "B", "", "45", "15");
  std::string log = file("L", logOf(lines));
  // The period is 1 to 12 March, so 13 days do not fit and 12 fit once: 135 of 240 minutes is
  // 56.25 %, shown as 56.3 %. With --to 5 March and two days, the windows from the 1st, 3rd and
  // 4th each have 50 %, and the earliest is named as highest. With one day, the lowest is 2 March
  // with its 0 %, not 3 March, which has no use.
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--windows", "28"}, "windows of 28 days: period has only 12 days"},
      {{"--windows", "13"}, "windows of 13 days: period has only 12 days"},
      // A period of exactly one window has that one.
      {{"--windows", "12"},
       "windows of 12 days: lowest 56.3 % (2024-03-01 to 2024-03-12), highest 56.3 % (2024-03-01 to 2024-03-12)"},
      {{"--windows", "2", "--to", "2024-03-05"},
       "windows of 2 days: lowest 0.0 % (2024-03-02 to 2024-03-03), highest 50.0 % (2024-03-01 to 2024-03-02)"},
      {{"--windows", "1"},
       "windows of 1 day: lowest 0.0 % (2024-03-02 to 2024-03-02), highest 100.0 % (2024-03-01 to 2024-03-01)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(log);
    SCOPED_TRACE(c.line);
    Outcome r = run(args);
    // The line is looked for between two line feeds, so it must match as a whole, "day" or "days"
    // included.
    EXPECT_NE(r.out.find("\n" + c.line + "\n"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace timelog::report
