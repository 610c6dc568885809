/*
 * Runs the usage report from its argument list to its exit status and checks the text it writes to
 * standard output and standard error. A test builds log bytes with record() and logOf(), puts them
 * in a temporary directory or on a fake disk, and hands them to runTmreport with a settable clock,
 * so that results do not depend on today's date. Some tests stop earlier, at parseArguments or at
 * a single writer. Expected figures are literals that follow from the minutes in the records, so
 * changing a record means recomputing them. The fixture moves the process's current directory,
 * which TearDown restores.
 */
#include "run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_disk.h"
#include "figures.h"
#include "letter_case.h"
#include "name_text.h"
#include "options.h"
#include "posix_disk.h"

namespace timelog::report {
namespace {

// A clock that reads the day the test sets.
struct SetClock : Clock {
  // A test that does not set the clock gets 24 December 2026 at noon, so relative periods such as
  // "today" have a fixed meaning by default.
  ClockReading reading{2026, 12, 24, 12, 0, 0, 0};
  ClockReading readClock() override { return reading; }
};

// The two streams are kept apart so that a test can require an empty error stream beside a full
// statement, or no output at all beside an error.
struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
};

// Builds one log line. The minutes are strings and go in unquoted, so a test can pass forms such
// as "-.5" or "&HFFFF" as they are. Nothing is escaped: a double quote in a text makes the line a
// damaged one. The line ends in CR LF, and several tests cut or alter it by counting two bytes
// back from its size, so the ending must stay two bytes long.
std::string record(const std::string& date, const std::string& start, const std::string& name,
                   const std::string& program, const std::string& comments, const std::string& business,
                   const std::string& nonBusiness) {
  return "\"" + date + "\",\"START= " + start + "\",\"" + name + "\",\"" + program + "\",\"" + comments + "\"," +
         business + "," + nonBusiness + "\r\n";
}

// A usage log as the logger leaves it: the lines, the end mark, zero bytes
// to the end of its block.
std::string logOf(const std::string& lines) {
  // The mark goes in before the padding is computed, because it counts as part of the last block.
  std::string data = lines + "\x1A";
  // The outer modulo leaves a text that already fills its blocks alone: at 128 bytes the inner
  // part gives 128, which becomes 0, not a whole extra block of zeros. A 52-byte record with its
  // mark makes 53 bytes and gets 75 zeros, so whatever a test appends after it starts at byte 128.
  data.append((128 - data.size() % 128) % 128, '\0');
  return data;
}

class Tmreport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tmreport-test.XXXXXX").string();
    // mkdtemp replaces the X's in the string's own buffer, so the pattern must be a modifiable
    // string, and it holds the real directory name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Files named as a user would, relative to the current directory.
    previous_ = std::filesystem::current_path();
    // The current directory belongs to the whole process, so tests of this fixture cannot run side
    // by side in threads of one process. Expected messages such as "PRGTIM.DTA:5:" hold the bare
    // name because of this step.
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The process leaves the directory before the directory is deleted, and the next test starts
    // from where this one did.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  // Writes the bytes unchanged, which needs binary mode as the data holds CR LF, zero bytes and
  // the end mark. An existing file of that name is replaced, so loops can reuse one name. The
  // temporary stream closes at the end of its statement, so the data is on disk when the name is
  // returned, and the call can stand directly inside an argument list.
  std::string file(const std::string& name, const std::string& data) {
    std::ofstream(name, std::ios::binary) << data;
    return name;
  }

  // Runs the whole report in this process with string streams in place of the terminal. The input
  // descriptor stands for standard input and stays the caller's to close; -1 is passed where a
  // test gives none. A reading setting is written as a pair: whether the quick reader may be used,
  // then the chunk size in bytes, so {false, 1 << 20} is the exact reader with chunks of one
  // mebibyte.
  Outcome run(std::vector<std::string> args, OutputSetting setting = {}, ReadingSetting reading = {}, int input = -1) {
    std::ostringstream out;
    std::ostringstream err;
    Outcome result;
    result.status = runTmreport(args, disk_, clock_, input, out, err, setting, reading);
    result.out = out.str();
    result.err = err.str();
    return result;
  }

  PosixDisk disk_;
  // A test may change the reading before it calls run(), which passes this same clock on.
  SetClock clock_;
  std::string dir_;
  std::filesystem::path previous_;
};

// The rows of a CSV without quoted fields, by the header's names.
std::vector<std::map<std::string, std::string>> csvTable(const std::string& csv) {
  std::vector<std::map<std::string, std::string>> table;
  std::istringstream lines(csv);
  std::vector<std::string> header;
  for (std::string line; std::getline(lines, line);) {
    // getline leaves the CR at the end of the line, and the substr drops it. The added comma is
    // needed because getline gives no cell after a final delimiter: "total,1," alone would lose
    // its empty last field, while "total,1,," gives all three.
    std::istringstream cells(line.substr(0, line.size() - 1) + ",");
    std::vector<std::string> fields;
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    // The first line supplies the column names and makes no row, so row 0 of the table is the
    // first line after the header.
    if (header.empty()) {
      header = fields;
      continue;
    }
    std::map<std::string, std::string> row;
    // Columns are found by name, so a test does not depend on where they stand. Asking a non-const
    // row for a column that the chosen keys do not produce gives an empty string, which the
    // subtotal tests rely on.
    for (std::size_t i = 0; i < fields.size() && i < header.size(); ++i) row[header[i]] = fields[i];
    table.push_back(std::move(row));
  }
  return table;
}

// Returns the text between the last two line feeds; the text must end in one. For "a\nbc\n" the
// final feed is at 4 and the one before it at 1, so two characters from position 2 are taken:
// "bc". With a single line the search fails, and npos plus one wraps to 0, which is the start of
// the text.
std::string lastLine(const std::string& text) {
  std::size_t end = text.size() - 1;
  return text.substr(text.rfind('\n', end - 1) + 1, end - text.rfind('\n', end - 1) - 1);
}

// Quoted commas, fractional and negative minutes, a 24:00 start, a job over
// midnight, 29 February, a code page 437 name, a start used twice, damaged
// lines, and records hidden after the mark.
const std::string sample = record("01-01-2024", "09:00", "JS", "LEDGER", "", "90", "30") +
                           record("01-01-2024", "09:00", "JS", "LEDGER", "again", "10", "0") +
                           record("01-31-2024", "24:00", "\x8E" "B", "WP", "a, b", "60.5", "-.5") +
                           record("02-29-2024", "23:30", "JS", "CAD", "late", "120", "0") +
                           record("02-30-2024", "08:00", "JS", "LEDGER", "", "1", "2") +
                           "\"03-01-2024\",\"START= 08:00\",\"JS\",\"LEDGER\",\"x\"y\",1,2\r\n";

// January is 90 + 30 and 10 + 0 minutes: 2:10 with 100 of business, or 76.9 %. The job of 01-31 at
// 24:00 counts on 1 February, and its 60.5 business and -0.5 other minutes make a total of 60 and
// a share above 100 %. Halves round away from zero, so they show as 1:01 and -0:01. Over the whole
// log 280.5 of 310 minutes are business, which is 90.5 %.
TEST_F(Tmreport, TheStatement) {
  // The extra record starts after the padding of the mark's block. Its 999 minutes must not reach
  // the statement, which still counts 4 records.
  std::string log = file("PRGTIM.DTA", logOf(sample) + record("03-02-2024", "08:00", "JS", "HIDDEN", "", "999", "0"));
  OutputSetting utf8;
  utf8.utf8 = true;
  Outcome r = run({"--by", "month,name", log}, utf8);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "month    name     records  total  business  non-business    share  first       last\n"
            "2024-01  JS             2   2:10      1:40          0:30   76.9 %  2024-01-01  2024-01-01\n"
            "subtotal 2024-01        2   2:10      1:40          0:30   76.9 %  2024-01-01  2024-01-01\n"
            "2024-02  JS             1   2:00      2:00          0:00  100.0 %  2024-02-29  2024-02-29\n"
            "2024-02  \u00C4B             1   1:00      1:01         -0:01  100.8 %  2024-02-01  2024-02-01\n"
            "subtotal 2024-02        2   3:00      3:01         -0:01  100.3 %  2024-02-01  2024-02-29\n"
            "total                   4   5:10      4:41          0:30   90.5 %  2024-01-01  2024-02-29\n"
            "damaged lines: 2\n"
            "business use 90.5 % of 5:10 over 2024-01-01 to 2024-02-29 (more than half)\n");
  EXPECT_EQ(r.err,
            "PRGTIM.DTA:5: date is not a real day in the form MM-DD-YYYY\n"
            "PRGTIM.DTA:6: a text holds a double quote\n");
  // The same damaged log ended with status 0 above: damaged lines are reported either way, and
  // they change the status only under --strict.
  EXPECT_EQ(run({"--strict", log}).status, 1);
  EXPECT_EQ(run({"--strict", file("CLEAN.DTA", logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0")))}).status,
            0);
  // Outside a UTF-8 locale what cannot be shown becomes "?".
  EXPECT_NE(run({"--by", "name", log}).out.find("\n?B "), std::string::npos);
}

// CSV, JSON and HTML write each group as it is handed over, so that a
// statement of a million groups is never held a second time as output.
TEST_F(Tmreport, CsvJsonAndHtmlWriteEachGroupAsItComes) {
  // The text format is left out because its column widths depend on the rows, so it holds the
  // table before writing it.
  for (const char* format : {"csv", "json", "html"}) {
    SCOPED_TRACE(format);
    std::ostringstream out;
    std::ostringstream err;
    // The arguments are only parsed, which gives the writer the same request a real run would; the
    // file X is not opened.
    auto parsed = parseArguments({"--by", "name", "--format", format, "X"}, clock_, out, err);
    ASSERT_TRUE(std::holds_alternative<ReportOptions>(parsed));
    const ReportOptions& options = std::get<ReportOptions>(parsed);
    const WriterSettings shown{options.request.shape, options.request.files};
    std::unique_ptr<Writer> writer = writerFormatNamed(options.format)->make(shown, {}, out);
    // The writer is driven by hand in the order of a statement: begin, heading, then the groups.
    // It is not told to finish, so whatever is found in the output was written during the calls
    // made so far.
    writer->begin();
    writer->heading(Statement{});
    for (const char* name : {"FIRSTNAME", "SECONDNAME"}) {
      Group group{{KeyPart{0, name}}, {}};
      // One record and a first and last day make this a group with use; a group of zero records is
      // shown without days.
      group.sums.records = 1;
      group.sums.firstDay = group.sums.lastDay = 0;
      writer->groupRow(group);
      // The search comes straight after each group. A writer that gathered its groups would hold
      // the first name back until later and fail here.
      EXPECT_NE(out.str().find(name), std::string::npos) << "not written when handed over: " << name;
    }
  }
}

TEST_F(Tmreport, SelectionOnItsBoundaryDays) {
  std::string log = file("PRGTIM.DTA", logOf(sample));
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // The sample has 130 minutes on 1 January (100 business), 60 on 1 February (60.5 business) and
  // 120 on 29 February (all business). A year that begins on 02-02 therefore splits February: 2023
  // takes the first two days, 160.5 of 190 minutes or 84.5 %, and 2024 takes the last, 120 of 120.
  // An end that is not selected is filled from the records' own days, and shows "-" when no record
  // matches.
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
      {{"--name", "nobody"}, "business use - % of 0:00 over - to - (not more than half)"},
      {{"--from", "2025-01-01"}, "business use - % of 0:00 over 2025-01-01 to - (not more than half)"},
  };
  for (const Case& c : cases) {
    // The log goes last, so the first two arguments of each case stay at the front, where the
    // trace message reads them.
    std::vector<std::string> args = c.args;
    args.push_back(log);
    SCOPED_TRACE(args[0] + " " + args[1]);
    Outcome r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lastLine(r.out), c.line);
  }
}

// More than half is business use over half of a positive total: a total of
// none or below none, which negative non-business minutes make, has no half.
TEST_F(Tmreport, HalfIsNotMoreThanHalf) {
  // The three cases give totals of 60, 0 and -20 minutes. The first has a share of exactly 50.0 %,
  // which is not more than half; the other two have no share, shown as "-", although business
  // minutes are positive in both.
  const struct {
    const char* business;
    const char* nonBusiness;
    std::string line;
  } cases[] = {
      {"30", "30", "business use 50.0 % of 1:00 over 2024-06-01 to 2024-06-01 (not more than half)"},
      {"10", "-10", "business use - % of 0:00 over 2024-06-01 to 2024-06-01 (not more than half)"},
      {"10", "-30", "business use - % of -0:20 over 2024-06-01 to 2024-06-01 (not more than half)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nonBusiness);
    std::string log = file("L", logOf(record("06-01-2024", "10:00", "A", "B", "", c.business, c.nonBusiness)));
    EXPECT_EQ(lastLine(run({log}).out), c.line);
    nlohmann::json json = nlohmann::json::parse(run({"--format", "json", log}).out);
    EXPECT_EQ(json["more_than_half"], false);
    // JSON carries the same closing sentence as the text statement, so the two are held to one
    // expected string.
    EXPECT_EQ(json["statement"], c.line);
  }
}

// An ISO week belongs to the year that holds its Thursday. 29 December 2019 is a Sunday and ends
// 2019-W52, while the Monday after it opens 2020-W01. 2020 and 2026 have 53 weeks, so 3 January
// 2021 and 1 January 2027 still fall in the old year's last week. The nine dates thus make eight
// weeks, with 2020-W53 holding two.
TEST_F(Tmreport, IsoWeeksAroundNewYear) {
  std::string lines;
  for (const char* date : {"12-29-2019", "12-30-2019", "12-31-2020", "01-03-2021", "01-04-2021", "12-29-2024",
                           "12-30-2024", "01-01-2027", "01-04-2027"}) {
    lines += record(date, "10:00", "A", "B", "", "1", "0");
  }
  Outcome r = run({"--by", "week", "--format", "csv", file("L", logOf(lines))});
  std::vector<std::string> weeks;
  std::istringstream rows(r.out);
  for (std::string row; std::getline(rows, row);) {
    // "group,," is seven characters, the row's kind and the empty file column; the week label
    // after it has eight, as in "2019-W52".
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
  // The first entry spells out std::tuple so that the list has a type for the others to convert
  // to. The minutes are all different, so a record put on the wrong weekday changes a visible sum.
  // Wednesday gets 20, 50 and the 40 of the job that started on Tuesday at 24:00: 110 minutes, or
  // 1:50.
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
  EXPECT_EQ(text.out,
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
            "business use 100.0 % of 7:30 over 1969-12-24 to 2024-01-09 (more than half)\n");

  Outcome csv = run({"--by", "weekday,name", "--format", "csv", log});
  std::vector<std::string> groups;
  std::istringstream rows(csv.out);
  std::string header;
  std::getline(rows, header);
  EXPECT_EQ(header.substr(0, 30), "row,file,weekday,name,records,");
  for (std::string row; std::getline(rows, row);) {
    // Cuts the two keys and the record count out of a row. In "group,,Mon,B,1,..." the weekday
    // takes positions 7 to 9, so the search from 11 finds the comma after the name and the next
    // one ends the count, leaving "Mon,B,1". It depends on weekday labels being three letters
    // long.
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
  // With the name as first key the weekdays start again from Monday's end of the week under each
  // name, so the order of the second key is tested apart from that of the first.
  EXPECT_EQ(keys, (std::vector<std::string>{"A Wed", "A Thu", "A Fri", "A Sun", "B Mon", "B Tue", "B Wed", "B Sat"}));
}

// With two keys each value of the first has a subtotal after its rows: the
// sums of those rows alone, in CSV with the second key's column empty, in
// JSON in a list of its own beside the groups. One key has none.
TEST_F(Tmreport, SubtotalAfterEachValueOfTheFirstKey) {
  // KL has a January record in both files, so its January group joins them: 2 records, with the
  // first day from B and the last from A. That shows that days and sums are gathered across files,
  // not taken from the last file read.
  const std::string a = file("A", logOf(record("01-05-2024", "10:00", "JS", "P", "", "90", "30") +
                                        record("01-09-2024", "10:00", "KL", "P", "", "10", "0") +
                                        record("03-02-2024", "10:00", "JS", "P", "", "60", "0")));
  const std::string b = file("B", logOf(record("01-03-2024", "10:00", "KL", "P", "", "0", "20")));
  // The rows of the CSV: kind, the columns file, month and name, records, first and last day.
  auto csvRows = [&](const std::string& by) {
    std::vector<std::string> rows;
    for (auto& row : csvTable(run({"--format", "csv", "--by", by, a, b}).out)) {
      if (row["row"] != "group" && row["row"] != "subtotal") continue;
      // The bars keep the three key columns apart even when they are empty, so an expected string
      // shows both which label a row has and which columns must be blank.
      rows.push_back(row["row"] + " " + row["file"] + "|" + row["month"] + "|" + row["name"] + " " + row["records"] +
                     " " + row["first_day"] + " " + row["last_day"]);
    }
    return rows;
  };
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
  // As second key the file still fills the CSV's own file column in the groups, but the subtotal
  // over files leaves it empty.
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
  // KL has 10 business and 20 other minutes over the two files: 30 in total, a third of it
  // business. Hours are rounded to two decimals, so 10 minutes are 0.17 and 20 are 0.33. The
  // comparison is of the whole object, so an extra or missing member fails too.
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
  // With a single key the list is left out altogether, not written empty.
  EXPECT_FALSE(nlohmann::json::parse(run({"--format", "json", a}).out).contains("subtotals"));
}

// --fill lists every period of the date keys over the selected period, or
// from the first to the last record's day: those with no use as rows of
// zeros. A second date key's periods are those within the first key's; a
// period of a first date key with no use over a name has its subtotal only;
// each name over a second date key has every period.
TEST_F(Tmreport, FillShowsThePeriodsWithNoUse) {
  const std::string log = file("L", logOf(record("12-30-2023", "10:00", "JS", "P", "", "60", "0") +
                                          record("01-02-2024", "10:00", "JS", "P", "", "30", "30") +
                                          record("03-15-2024", "10:00", "JS", "P", "", "45", "15") +
                                          record("03-16-2024", "10:00", "KL", "P", "", "0", "60")));
  // The record days run from 30 December 2023 to 16 March 2024, which leaves February 2024 without
  // use. Periods cut by the selection still get their row, as November does for a start on
  // 2023-11-15. With both ends given, rows appear even if no record matches. Filling under a name
  // runs over the statement's whole span: KL, whose one record is in March, still gets a zero row
  // for 2023-Q4.
  const struct {
    std::vector<std::string> args;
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
    // The options that every case shares go at the end, so that args[1] remains the value of --by,
    // from which the column names are taken below.
    args.insert(args.end(), {"--fill", "--format", "csv", log});
    SCOPED_TRACE(args[1]);
    Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> keys;
    // Splits the keys at their commas. A failed search gives npos, which min turns into the end of
    // the text, and the loop runs once more for the last key because it allows from to equal the
    // size. For "quarter,month" it takes 0 to 7, then 8 to 13, and stops at 14.
    for (std::size_t from = 0; from <= args[1].size();) {
      std::size_t comma = std::min(args[1].find(',', from), args[1].size());
      keys.push_back(args[1].substr(from, comma - from));
      from = comma + 1;
    }
    std::vector<std::string> rows;
    for (auto& row : csvTable(r.out)) {
      if (row["row"] != "group" && row["row"] != "subtotal") continue;
      // A subtotal has no second label, so its text ends in the bar, as in "2023-Q4|".
      std::string labels = row[keys[0]] + (keys.size() == 2 ? "|" + row[keys[1]] : "");
      rows.push_back(row["row"] + " " + labels + " " + row["records"]);
      if (row["records"] == "0") {
        // The four fields are joined to check them at once: the minutes read 0.00, while the share
        // and both days must be empty, since zero use has neither a share nor a day.
        EXPECT_EQ(row["total_minutes"] + row["business_share"] + row["first_day"] + row["last_day"], "0.00");
      }
    }
    EXPECT_EQ(rows, c.rows);
  }

  // In text a filled row's share and days are "-", and it has no bar.
  OutputSetting setting;
  // A width of 100 columns leaves room for the bars beside the table. The line feed right after
  // the last "-" in the February row shows that nothing follows it, not even spaces.
  setting.columns = 100;
  const std::string text = run({"--fill", "--chart", log}, setting).out;
  EXPECT_NE(text.find("\n2024-02        0   0:00      0:00          0:00        -  -           -\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\n2024-03        2   2:00      0:45          1:15   37.5 %  2024-03-15  2024-03-16  #"),
            std::string::npos)
      << text;
  nlohmann::json json = nlohmann::json::parse(run({"--fill", "--format", "json", log}).out);
  ASSERT_EQ(json["groups"].size(), 4u);
  // The sums of an unused month are the number 0, but what cannot be worked out from no records is
  // null, so a reader of the JSON can tell "no use" from "no business use", which would have the
  // share 0.0.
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
  // The four groups are the month and name pairs that have records. February adds a subtotal but
  // no group, so there are four subtotals for only three months with use.
  EXPECT_EQ(json["groups"].size(), 4u);
  EXPECT_EQ(json["subtotals"].size(), 4u);
}

// The rows a fill adds are bounded: the text table holds them all. Ten
// thousand years by year are within the bound, by day they are not.
TEST_F(Tmreport, FillOfAHugeRange) {
  const std::string log = file("L", logOf(record("12-30-2023", "10:00", "JS", "P", "", "60", "0")));
  // These years hold over three and a half million days, far above the limit. The refusal has
  // status 2 and leaves the output empty, so the bound is applied before the header is written.
  Outcome r = run({"--fill", "--by", "day", "--from", "0001-01-01", "--to", "9999-12-31", "--format", "csv", log});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tmreport: --fill would add more than 1000000 rows of zeros; choose a shorter period\n");
  r = run({"--fill", "--by", "year", "--from", "0001-01-01", "--to", "9999-12-31", "--format", "csv", log});
  EXPECT_EQ(r.status, 0);
  const auto table = csvTable(r.out);
  ASSERT_EQ(table.size(), 10001u);  // the years, the file, the total
  // Rows count from 0 and the years from 1, so the year 2023 is in row 2022, between rows that the
  // fill added.
  EXPECT_EQ(table[2022].at("year") + " " + table[2022].at("records"), "2023 1");
  EXPECT_EQ(table[9998].at("year"), "9999");
}

TEST_F(Tmreport, WindowsOfConsecutiveDays) {
  std::string lines = record("03-01-2024", "10:00", "A", "B", "", "60", "0") +   // 100 %
                      record("03-02-2024", "10:00", "A", "B", "", "0", "60") +   // 0 %
                      record("03-04-2024", "10:00", "A", "B", "", "30", "30") +  // 03-03 has no use
                      record("03-12-2024", "10:00", "A", "B", "", "45", "15");
  std::string log = file("L", logOf(lines));
  // The records span 12 days with 135 business minutes of 240, or 56.3 %, so a window of 12 days
  // fits once and one of 13 does not. For two days the windows starting on the 1st, 3rd and 4th
  // all have 50.0 %, and the earliest is named. A window without use has no share: with one day, 3
  // March is passed over and the lowest is 2 March with a real 0.0 %.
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
    // The line feeds on both sides make this a match of a whole line, so extra words before or
    // after it fail.
    EXPECT_NE(r.out.find("\n" + c.line + "\n"), std::string::npos) << r.out;
  }
}

TEST_F(Tmreport, TwoFilesEachWithItsTotal) {
  std::string a = file("A.DTA", logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0")));
  // The text after B's end mark adds neither a record nor a damaged line, as the two expected
  // totals and the "damaged lines: 0" show.
  std::string b = file("B.DTA", logOf(record("01-03-2024", "10:00", "B", "P", "", "0", "60")) + "junk");
  Outcome r = run({a, b});
  EXPECT_EQ(r.out,
            "month        records  total  business  non-business    share  first       last\n"
            "2024-01            2   2:00      1:00          1:00   50.0 %  2024-01-02  2024-01-03\n"
            "total A.DTA        1   1:00      1:00          0:00  100.0 %  2024-01-02  2024-01-02\n"
            "total B.DTA        1   1:00      0:00          1:00    0.0 %  2024-01-03  2024-01-03\n"
            "total              2   2:00      1:00          1:00   50.0 %  2024-01-02  2024-01-03\n"
            "damaged lines: 0\n"
            "business use 50.0 % of 2:00 over 2024-01-02 to 2024-01-03 (not more than half)\n");
  r = run({"--by", "file", a, "missing", b});
  // A missing file sets the status to 1 but does not stop the run: the files before and after it
  // are still read.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tmreport: missing: No such file or directory\n");
  EXPECT_NE(r.out.find("\nA.DTA        1   1:00"), std::string::npos) << r.out;
  // When the file is a key, the groups already give each file's sums, so the separate rows per
  // file are dropped.
  EXPECT_EQ(r.out.find("total A.DTA"), std::string::npos);
}

// A file name of any bytes. On the terminal and stderr, what the character
// set cannot show is '?': one per character for C0, DEL and C1, one per byte
// of an invalid sequence. CSV and JSON get valid UTF-8 with U+FFFD for an
// invalid byte, CSV also for a control character; JSON escapes the rest.
// HTML is as CSV but keeps a line feed, and also has U+FFFD for DEL and a
// noncharacter, which a page may not hold, and its markup characters as
// references.
TEST_F(Tmreport, FileNamesOfAnyBytes) {
  const std::string lines = record("01-02-2024", "10:00", "A", "P", "", "60", "-1") + "\"bad\"\r\n";
  const std::string fffd = "\uFFFD";
  // The noncharacters U+FDEF, U+1FFFE and U+10FFFF, then U+FDCF and U+FDF0,
  // the characters just outside U+FDD0 to U+FDEF.
  const std::string edges = "\xef\xb7\xaf\xf0\x9f\xbf\xbe\xf4\x8f\xbf\xbf\xef\xb7\x8f\xef\xb7\xb0";
  // Each case lists one name as each kind of output must show it. For
  // "caf\xc3\xa9\xc2\x9b\x7f.dta" a UTF-8 terminal keeps the accented letter and shows two "?" for
  // the C1 control and DEL; an ASCII one shows three. CSV replaces the C1 control but keeps DEL,
  // JSON gives both back once parsed, and HTML replaces both. The JSON column is the value after
  // parsing, not the escaped text.
  const struct {
    std::string name;
    std::string utf8Terminal;
    std::string asciiTerminal;
    std::string csv;
    std::string json;
    std::string html;
  } cases[] = {
      {"A\x1b[2J\x07.DTA", "A?[2J?.DTA", "A?[2J?.DTA", "A" + fffd + "[2J" + fffd + ".DTA", "A\x1b[2J\x07.DTA",
       "A" + fffd + "[2J" + fffd + ".DTA"},
      {"nx\x9b", "nx?", "nx?", "nx" + fffd, "nx" + fffd, "nx" + fffd},
      {"caf\xe9.dta", "caf?.dta", "caf?.dta", "caf" + fffd + ".dta", "caf" + fffd + ".dta", "caf" + fffd + ".dta"},
      {"caf\xc3\xa9\xc2\x9b\x7f.dta", "caf\xc3\xa9??.dta", "caf???.dta", "caf\xc3\xa9" + fffd + "\x7f.dta",
       "caf\xc3\xa9\xc2\x9b\x7f.dta", "caf\xc3\xa9" + fffd + fffd + ".dta"},
      {"\xe2\x82.dta", "??.dta", "??.dta", fffd + fffd + ".dta", fffd + fffd + ".dta", fffd + fffd + ".dta"},
      {"\xed\xa0\x80\xc0\xaf\xe0\x83\xa9", "????????", "????????", fffd + fffd + fffd + fffd + fffd + fffd + fffd + fffd,
       fffd + fffd + fffd + fffd + fffd + fffd + fffd + fffd, fffd + fffd + fffd + fffd + fffd + fffd + fffd + fffd},
      {"<script>&'x'.DTA", "<script>&'x'.DTA", "<script>&'x'.DTA", "<script>&'x'.DTA", "<script>&'x'.DTA",
       "&lt;script&gt;&amp;'x'.DTA"},
      {"\"q\"\xef\xbf\xbe\xef\xb7\x90", "\"q\"\xef\xbf\xbe\xef\xb7\x90", "\"q\"??", "\"\"\"q\"\"\xef\xbf\xbe\xef\xb7\x90\"",
       "\"q\"\xef\xbf\xbe\xef\xb7\x90", "&quot;q&quot;" + fffd + fffd},
      // A lead byte where a continuation byte should be ends the sequence
      // before it and starts one of its own.
      {"\xc3\xc3\xa9.dta", "?\xc3\xa9.dta", "??.dta", fffd + "\xc3\xa9.dta", fffd + "\xc3\xa9.dta",
       fffd + "\xc3\xa9.dta"},
      // U+00A0, the first character past C1, is no control.
      {"a\xc2\xa0" "b", "a\xc2\xa0" "b", "a?b", "a\xc2\xa0" "b", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
      {edges, edges, "?????", edges, edges, fffd + fffd + fffd + "\xef\xb7\x8f\xef\xb7\xb0"},
      // A line feed is a control, but the page may hold it.
      {"two\nlines", "two?lines", "two?lines", "two" + fffd + "lines", "two\nlines", "two\nlines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8Terminal);
    const std::string name = file(c.name, logOf(lines));
    for (bool utf8 : {true, false}) {
      OutputSetting setting;
      setting.utf8 = utf8;
      const std::string& shown = utf8 ? c.utf8Terminal : c.asciiTerminal;
      // The second name does not exist, so the message for an unreadable file passes through the
      // same conversion as the others. Its added byte is a continuation byte with nothing before
      // it to continue, so exactly one more "?" is expected.
      Outcome r = run({"--by", "file", name, name + "\x9b"}, setting);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, shown + ":2: not 7 fields\ntmreport: " + shown + "?: No such file or directory\n");
      r = run({"--by", "file", name}, setting);
      EXPECT_NE(r.out.find("\n" + shown + "  "), std::string::npos) << r.out;
      EXPECT_NE(run({"--records", name}, setting).out.find("\n" + shown + ":1  "), std::string::npos);
      // Position 0 means that the list of anomalies stands before the statement.
      EXPECT_EQ(run({"--check", name}, setting).out.find(shown + ":1: negative"), 0u);
    }
    for (const char* mode : {"--by=month", "--by=file", "--records", "--check"}) {
      SCOPED_TRACE(mode);
      Outcome r = run({"--format", "csv", mode, name});
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(r.out.find(c.csv + ","), std::string::npos) << r.out;
      EXPECT_EQ(utf8Text(r.out, false), r.out);
      // The cast matters where char is signed: the bytes of a UTF-8 character are 0x80 and above
      // and would otherwise compare as negative numbers. CSV may hold CR and LF as its line ends;
      // the JSON and HTML checks below allow LF alone.
      for (char byte : r.out) EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 || byte == '\r' || byte == '\n');
      r = run({"--format", "json", mode, name});
      EXPECT_EQ(r.status, 0);
      for (char byte : r.out) EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 || byte == '\n');
      nlohmann::json document;
      ASSERT_NO_THROW(document = nlohmann::json::parse(r.out)) << r.out;
      EXPECT_EQ(document["files"][0]["file"], c.json);
      for (const char* list : {"records", "anomalies", "groups"}) {
        // Which lists exist, and whether their entries name a file, depends on the mode: grouping
        // by month gives groups without one. Such lists are skipped, not failed.
        if (document.contains(list) && document[list][0].contains("file")) {
          EXPECT_EQ(document[list][0]["file"], c.json) << list;
        }
      }
      r = run({"--format", "html", mode, name});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(utf8Text(r.out, false), r.out);
      for (char byte : r.out) EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 || byte == '\n');
      // These are looked for as raw bytes in the whole page: DEL, a C1 control, two noncharacters
      // and an unescaped opening tag. The names of the cases above bring them in, so finding one
      // means it got through somewhere other than the places checked below.
      for (const char* banned : {"\x7f", "\xc2\x9b", "\xef\xbf\xbe", "\xef\xb7\x90", "<script"}) {
        EXPECT_EQ(r.out.find(banned), std::string::npos) << banned;
      }
      EXPECT_NE(r.out.find("<title>Business-use statement: " + c.html + ", "), std::string::npos) << r.out;
      // Gives the spot in the page where the mode shows the name: a table cell, a cell with the
      // line number, a list item, or the paragraph at the top. The mode is wrapped in std::string
      // because comparing it with a literal directly would compare two addresses.
      const std::string where = mode == std::string("--by=file")   ? ">" + c.html + "</td>"
                                : mode == std::string("--records") ? ">" + c.html + ":1</td>"
                                : mode == std::string("--check")   ? "<li>" + c.html + ":1: negative"
                                                                   : "<p>Business-use statement of " + c.html + "</p>";
      EXPECT_NE(r.out.find(where), std::string::npos) << r.out;
    }
  }
}

// A file is read once, whatever names it is given: a second name, a hard
// link or standard input on the same file is skipped and said so.
TEST_F(Tmreport, OneFileReadOnce) {
  const std::string log = file("A.DTA", logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0")));
  // A hard link has a name of its own and no sign in the name that it is the same file, so
  // comparing paths, even resolved ones, would not be enough to pass this test.
  std::filesystem::create_hard_link(log, "B.DTA");
  Outcome once = run({"--format", "csv", log});
  Outcome r = run({"--format", "csv", log, "B.DTA", "./A.DTA"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "tmreport: B.DTA: same file as A.DTA, read once\n"
                   "tmreport: ./A.DTA: same file as A.DTA, read once\n");
  // A skipped name leaves no trace in the output, not even a file row; it shows on standard error
  // alone, and the status stays 0.
  EXPECT_EQ(r.out, once.out);
  EXPECT_EQ(run({"--strict", log, log}).status, 0);
  // The descriptor is open on the log itself, not on a pipe, so standard input can be recognised
  // as the file that B.DTA also names. It is read first, and the message therefore calls the file
  // "-".
  const int input = ::open(log.c_str(), O_RDONLY);
  ASSERT_GE(input, 0);
  r = run({"--format", "csv", "-", "B.DTA"}, {}, {}, input);
  ::close(input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "tmreport: B.DTA: same file as -, read once\n");
  EXPECT_NE(r.out.find("\ntotal,,,1,60.00,"), std::string::npos) << r.out;
}

// In CSV a file name is quoted when it holds a comma or a double quote, with
// its double quotes doubled.
TEST_F(Tmreport, CsvQuotesAFileNameWhereItMust) {
  const struct {
    std::string name;
    std::string field;
  } cases[] = {
      {"plain.DTA", "plain.DTA"},
      {"a,b.DTA", "\"a,b.DTA\""},
      {"q\"b.DTA", "\"q\"\"b.DTA\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = run({"--format", "csv", file(c.name, logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0")))});
    // After the file's field come the empty month column and a count of 1, which shows that the
    // quoted comma did not move the columns.
    EXPECT_NE(r.out.find("\nfile," + c.field + ",,1,"), std::string::npos) << r.out;
  }
}

TEST_F(Tmreport, TheMarkAndTheLineEnds) {
  struct Case {
    std::string data;
    std::string err;
    std::int64_t records;
  };
  const std::string one = record("01-02-2024", "10:00", "A", "P", "", "60", "0");
  // A record line of `length` bytes before its CR LF.
  auto ofLength = [&](std::size_t length) {
    // Pads the comments to reach the wanted length. The plain record has 43 bytes before its line
    // end, so a length of 512 needs 469 letters. A length below 43 would make the unsigned
    // subtraction wrap.
    return record("01-02-2024", "10:00", "A", "P", std::string(length - (one.size() - 2), 'x'), "60", "0");
  };
  // Reading stops at the first mark, wherever it stands, and a log without one is read to its end
  // with no message. A last line with no complete line end is damaged even when its fields are
  // whole, so its record is not counted. The length limit applies to the bytes before the line
  // end: 512 pass and 513 do not. After a damaged line the reading goes on, and the next record
  // still counts.
  const Case cases[] = {
      {one + one, "", 2},                                         // no mark at all
      {one + "\x1A" + one, "", 1},                                // a mark in the middle
      {one + one.substr(0, one.size() - 2), "L:2: last line has no line end\n", 1},
      {one + one.substr(0, one.size() - 1) + "\x1A", "L:2: last line has no line end\n", 1},
      {one + "\n" + one, "L:2: not 7 fields\n", 2},  // an empty line
      {std::string(100000, 'x') + "\r\n" + one, "L:1: line longer than 512 bytes\n", 1},
      {ofLength(512) + one, "", 2},
      {ofLength(513) + one, "L:1: line longer than 512 bytes\n", 1},
      {"\x1A" + one, "", 0},
  };
  for (const Case& c : cases) {
    Outcome r = run({"--format", "csv", file("L", c.data)});
    EXPECT_EQ(r.err, c.err);
    EXPECT_NE(r.out.find("\ntotal,,," + std::to_string(c.records) + ","), std::string::npos) << r.out;
  }
}

// A log saved by an editor that ends lines with an LF alone: every record
// counts, line numbers are the editor's, and --check says so once, which is
// no damage, not even for --strict. A CR without an LF after it is damage.
TEST_F(Tmreport, AnLfAloneEndsALine) {
  const std::string a = record("01-02-2024", "10:00", "A", "P", "", "60", "0");
  const std::string b = record("01-02-2024", "12:00", "A", "P", "", "30", "0");
  const std::string c3 = record("01-02-2024", "14:00", "A", "P", "", "60", "0");
  // Removes the CR, which is the last byte but one. The line comes in by value, so the caller's
  // string keeps its own.
  auto lfOnly = [](std::string line) { return line.erase(line.size() - 2, 1); };
  // A lone CR does not end a line, so b runs on into the record after it and the two become one
  // damaged line: only the 60 minutes of a are left. In the last case that joined line ends in LF
  // alone, so it is damaged and is counted among the LF endings as well. In the second case the
  // broken line counts as the fourth.
  const struct {
    std::string lines;
    std::string err;
    std::string checked;
    const char* total;
  } cases[] = {
      {a + lfOnly(b) + c3 + "broken\r\n", "L:4: not 7 fields\n", "L:2: 1 line ends with LF only\n", "2:30"},
      {lfOnly(a) + lfOnly(b) + lfOnly(c3) + "broken\n", "L:4: not 7 fields\n", "L:1: 4 lines end with LF only\n",
       "2:30"},
      {a + b.substr(0, b.size() - 2) + "\r" + c3, "L:2: CR without LF in the line\n", "no anomalies\n", "1:00"},
      {a + b.substr(0, b.size() - 2) + "\r" + lfOnly(c3), "L:2: CR without LF in the line\n",
       "L:2: 1 line ends with LF only\n", "1:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    // Each log is read with one and with several threads and with the quick reader on and off,
    // since all four ways must number and count the lines alike.
    for (const char* threads : {"1", "3"}) {
      for (bool fast : {true, false}) {
        const std::string log = file("L", logOf(c.lines));
        Outcome r = run({"--threads", threads, log}, {}, {fast, 1024});
        EXPECT_EQ(r.err, c.err);
        EXPECT_NE(r.out.find("business use 100.0 % of " + std::string(c.total) + " "), std::string::npos) << r.out;
        Outcome checked = run({"--threads", threads, "--check", log}, {}, {fast, 1024});
        // The statement after the list begins with its header, whose first word is the default key
        // "month". Cutting there leaves the anomalies alone, so none of their texts may contain
        // that word.
        EXPECT_EQ(checked.out.substr(0, checked.out.find("month")), c.checked);
      }
    }
  }
  // Only what is damage counts for --strict.
  EXPECT_EQ(run({"--strict", file("S", logOf(lfOnly(a) + lfOnly(b)))}).status, 0);
  EXPECT_EQ(run({"--strict", file("S", logOf(a + b.substr(0, b.size() - 2) + "\r"))}).status, 1);
}

TEST_F(Tmreport, CheckListsTheAnomalies) {
  std::string lines = record("01-01-2024", "09:00", "JS", "LEDGER", "", "90", "30") +
                      record("01-01-2024", "09:00", "JS", "LEDGER", "again", "10", "0") +
                      record("01-01-2024", "09:05", "JS", "LEDGER", "", "10", "0") +      // overlaps 09:00-09:10
                      record("01-01-2024", "12:00", "JS", "LEDGER", "", "10", "-5") +
                      record("12-31-2023", "12:00", "JS", "LEDGER", "", "10", "0") +      // earlier date
                      "broken\r\n" + record("12-31-2023", "12:10", "JS", "LEDGER", "", "10", "0");
  // The mark's block is followed by another block: hidden records.
  std::string data = logOf(lines) + "\"01-01-2024\",\"START= 13:00\"\r\n\"hidden\"\r\n\x1A";
  // Rounds the size up to whole blocks, as a log's own padding does: the added 127 carries a
  // partly filled block over to the next multiple of 128 and leaves a full one as it is.
  data.resize((data.size() + 127) / 128 * 128, '\0');
  Outcome r = run({"--check", file("L", data)});
  EXPECT_EQ(r.out.substr(0, r.out.find("month")),
            "L:2: same start as the previous record (a start record used twice)\n"
            "L:3: job overlaps the previous one\n"
            "L:4: negative non-business minutes\n"
            "L:5: date earlier than the previous record's\n"
            "L:8: data after the end mark's block at byte 384 (possibly hidden records)\n");
  EXPECT_EQ(r.err, "L:6: not 7 fields\n");
  // What tmlog cuts: zero blocks go unreported, an unfinished append is
  // named; anything else after the mark's block is hidden data, by its byte.
  // Read from the file and through a pipe alike.
  const std::string one = record("01-01-2024", "09:00", "JS", "LEDGER", "", "90", "30");
  const std::string unfinished = "T:2: unfinished append after the end mark (the next tmlog run cuts it)\n";
  // The base log is one 52-byte record and its mark, padded to 128 bytes, so an offset is 128 plus
  // the zeros that come before the first other byte. With 130 zeros it is 258.
  auto hidden = [](int byte) {
    return "T:2: data after the end mark's block at byte " + std::to_string(byte) + " (possibly hidden records)\n";
  };
  struct Tail {
    std::string after;
    std::string listed;
  };
  const std::string added = record("01-02-2024", "09:00", "JS", "HAND", "", "30", "0");
  std::string padded = added + "\x1A";
  padded.resize(128, '\0');
  // Two of the tails have the same 384 bytes in length and differ in their text: one has the
  // closing fields of a record before its line end and counts as an unfinished append, the other
  // has none and counts as hidden data. A tail that holds whole records is hidden data too, even
  // when it is padded and marked like a log of its own.
  const Tail tails[] = {
      {std::string(256, '\0'), "no anomalies\n"},
      {std::string(200 * 128, '\0'), "no anomalies\n"},
      {"\",\"\",1,0\r\n\x1A" + std::string(117, '\0'), unfinished},
      {std::string(300, 'x') + "\",1,0\r\n\x1A" + std::string(76, '\0'), unfinished},
      {std::string(300, 'x') + "\r\n\x1A" + std::string(81, '\0'), hidden(128)},
      {added, hidden(128)},
      {padded, hidden(128)},
      {"note\n", hidden(128)},
      {std::string(130, '\0') + "b\r\n", hidden(258)},
      {std::string(200 * 128, '\0') + "b\r\n", hidden(128 + 200 * 128)},
      {std::string(560, 'x') + "\",1,0\r\n\x1A" + std::string(72, '\0'), unfinished},
      // Records added past where a dead tail may reach.
      {[&] {
         std::string many;
         while (many.size() <= 6 * 128) many += added;
         return many;
       }(),
       hidden(128)},
      // More than a pipe holds: the stream is read on to its end.
      {std::string(3000 * 128, '\0') + "b\r\n", hidden(128 + 3000 * 128)},
  };
  for (const Tail& tail : tails) {
    SCOPED_TRACE(tail.listed);
    Outcome t = run({"--check", file("T", logOf(one) + tail.after)});
    EXPECT_EQ(t.out.substr(0, t.out.find("month")), tail.listed);
    const std::string bytes = logOf(one) + tail.after;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The bytes are written from a thread because the largest tail is more than a pipe holds:
    // written from here, the call would wait for a reader that has not started yet.
    std::thread writer([&] {
      // EXPECT lets the thread go on to close its end after a failure. An ASSERT would return
      // first, and the report would wait for an end of input that does not come.
      EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      ::close(ends[1]);
    });
    Outcome piped = run({"--check", "-"}, {}, {}, ends[0]);
    writer.join();
    ::close(ends[0]);
    std::string listed = tail.listed;
    // Standard input is called "-" in messages, so the file's letter is swapped in the expected
    // text. "no anomalies" does not start with a name and stays as it is.
    if (listed.rfind("T:", 0) == 0) listed.replace(0, 1, "-");
    EXPECT_EQ(piped.out.substr(0, piped.out.find("month")), listed) << "through a pipe";
    // CSV and JSON judge the tail the same way.
    const bool anomaly = tail.listed != "no anomalies\n";
    EXPECT_EQ(run({"--check", "--format", "csv", "T"}).out.find("\r\nanomaly,T,") != std::string::npos, anomaly);
    nlohmann::json document = nlohmann::json::parse(run({"--check", "--format", "json", "T"}).out);
    EXPECT_EQ(document["anomalies"].size(), anomaly ? 1u : 0u);
    if (anomaly) {
      // JSON holds the remark without its place, so the five characters of "T:2: " at the front
      // and the line feed at the end come off: six fewer in length, counted from position 5.
      std::string text = tail.listed.substr(5, tail.listed.size() - 6);
      EXPECT_EQ(document["anomalies"][0]["anomaly"], text);
    }
  }
  // A line of zero bytes only is no line, but it counts as one, as an editor
  // shows it.
  EXPECT_EQ(run({file("Z", logOf(one + std::string(5, '\0') + "\r\nbroken\r\n"))}).err, "Z:3: not 7 fields\n");
  // Zero bytes after the data go, a last line of one byte stays.
  EXPECT_EQ(run({file("Y", one + "x" + std::string(3, '\0'))}).err, "Y:2: last line has no line end\n");
  // Jobs overlap when their times meet, in whatever order the records come;
  // an earlier date is an anomaly of its own.
  struct Pair {
    std::string first;
    std::string second;
    std::string listed;
  };
  // Name, program and the empty comments are the same for both jobs of a pair, so the results can
  // differ by nothing but day, start and length.
  auto job = [](const std::string& date, const std::string& start, const std::string& minutes) {
    return record(date, start, "JS", "LEDGER", "", minutes, "0");
  };
  const std::string earlier = "P:2: date earlier than the previous record's\n";
  const std::string overlaps = "P:2: job overlaps the previous one\n";
  // A job covers its start but not its end: from 09:00 for 30 minutes, the next may start at 09:30
  // but not at 09:29. The second may also begin first, as 13:30 to 14:30 does against 14:00 to
  // 15:00. Times are compared across midnight, so 23:50 plus 30 minutes runs into a job at 00:10,
  // while 23:30 plus 40 just meets it. 24:00 equals 00:00 of the next day, which is reported as
  // the same start and not also as an overlap.
  const Pair pairs[] = {
      {job("03-14-1988", "14:00", "30"), job("03-14-1988", "09:00", "30"), "no anomalies\n"},
      {job("03-14-1988", "14:00", "60"), job("03-14-1988", "13:30", "60"), overlaps},
      {job("03-14-1988", "09:00", "30"), job("03-14-1988", "09:30", "10"), "no anomalies\n"},
      {job("03-14-1988", "09:00", "30"), job("03-14-1988", "09:29", "10"), overlaps},
      {job("03-14-1988", "00:10", "30"), job("03-13-1988", "23:50", "30"), earlier + overlaps},
      {job("03-14-1988", "00:10", "30"), job("03-13-1988", "23:30", "40"), earlier},
      {job("03-13-1988", "23:50", "30"), job("03-14-1988", "00:10", "5"), overlaps},
      {job("03-13-1988", "24:00", "30"), job("03-14-1988", "00:00", "5"),
       "P:2: same start as the previous record (a start record used twice)\n"},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.first + pair.second);
    Outcome p = run({"--check", file("P", logOf(pair.first + pair.second))});
    EXPECT_EQ(p.out.substr(0, p.out.find("month")), pair.listed);
  }
  // A number not in the form the programs write counts as the logger's
  // reader takes it, and is listed with that value.
  const struct {
    // Minutes are usual without a leading zero, a trailing zero, a space or an exponent, so ".5"
    // passes and "0.5" is listed. The hexadecimal FFFF is taken as a signed 16-bit number, -1, and
    // so brings the remark on negative minutes as well, which is listed before the ones on form.
    std::string business;
    std::string nonBusiness;
    std::string listed;
  } numbers[] = {
      {"90", ".5", ""},
      {"12", "3.25", ""},
      {"1 2", "0", "N:1: number in an unusual form: 1 2 read as 12.00\n"},
      {"1D3", "&HFFFF", "N:1: negative non-business minutes\n"
                        "N:1: number in an unusual form: 1D3 read as 1000.00\n"
                        "N:1: number in an unusual form: &HFFFF read as -1.00\n"},
      {"60.50", "0.5", "N:1: number in an unusual form: 60.50 read as 60.50\n"
                       "N:1: number in an unusual form: 0.5 read as 0.50\n"},
      {"007", "1E3", "N:1: number in an unusual form: 007 read as 7.00\n"
                     "N:1: number in an unusual form: 1E3 read as 1000.00\n"},
  };
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.business + "," + n.nonBusiness);
    // The program's name holds a comma within its quotes, so these lines also show that an unusual
    // number does not upset the splitting of the fields.
    const std::string log = file("N", logOf(record("01-01-2024", "09:00", "JS", "A,B", "", n.business, n.nonBusiness)));
    Outcome c = run({"--check", log});
    EXPECT_EQ(c.out.substr(0, c.out.find("month")), n.listed.empty() ? "no anomalies\n" : n.listed);
    // An unusual form is an anomaly and not damage: nothing goes to standard error, and the record
    // counts in the total.
    EXPECT_EQ(c.err, "");
    EXPECT_NE(run({"--format", "csv", log}).out.find("\r\ntotal,,,1,"), std::string::npos);
  }
  r = run({"--check", "--format", "csv", file("M", logOf(lines))});
  EXPECT_EQ(r.out.substr(0, r.out.find(",records,")), "row,file,month");
  EXPECT_NE(r.out.find("\r\nanomaly,M,,,,,,,,,,,,,,4,negative non-business minutes\r\n"), std::string::npos)
      << r.out;
}

TEST_F(Tmreport, RecordsListing) {
  std::string log = file("L", logOf(sample));
  // The selection drops the two January records, but lines keep their numbers from the log and the
  // damaged lines of the whole file are still counted. The 24:00 start is written as 00:00 of the
  // next day. The stop is the start plus both kinds of minutes: 60.5 and -0.5 make 60, hence
  // 01:00.
  Outcome r = run({"--records", "--format", "csv", "--from", "2024-01-31", log});
  // The records in place of the groups, then the statement's rows.
  EXPECT_EQ(r.out,
            "row,file,line,start,stop,name,program,comments,records,total_minutes,total_hours,business_minutes,"
            "business_hours,non_business_minutes,non_business_hours,business_share,first_day,last_day,damaged_lines,"
            "error\r\n"
            "record,L,3,2024-02-01T00:00,2024-02-01T01:00,\u00C4B,WP,\"a, b\",,60.00,,60.50,,-0.50,,,,,,\r\n"
            "record,L,4,2024-02-29T23:30,2024-03-01T01:30,JS,CAD,late,,120.00,,120.00,,0.00,,,,,,\r\n"
            "file,L,,,,,,,2,180.00,3.00,180.50,3.01,-0.50,-0.01,100.3,2024-02-01,2024-02-29,2,\r\n"
            "total,,,,,,,,2,180.00,3.00,180.50,3.01,-0.50,-0.01,100.3,2024-02-01,2024-02-29,2,\r\n");
}

// An append played beside a read at every step of it, on a fake disk. An
// append still under way when the read opens the log is waited for by the
// shared lock, and the length is taken after it: the read sees the log as it
// was or with the new record, whole, and never half an append.
TEST(TmreportOnAFakeDisk, AnAppendBesideTheReadAtEveryStep) {
  const std::string first = record("05-02-2024", "09:00", "JS", "LEDGER", "", "90", "30");
  const std::string added = record("05-02-2024", "11:00", "JS", "CAD", "", "45", "0");
  const std::string before = logOf(first);
  const std::string after = logOf(first + added);
  // Half an append: the new line partly written over the old mark.
  const std::string halfway = first + added.substr(0, 20);
  // Joins status, output and errors into one string, so a difference in any of them makes two runs
  // unequal. One thread keeps the disk operations in the same order from run to run, which the
  // numbering by step below depends on.
  auto statement = [](testing::FakeDisk& disk) {
    std::ostringstream out;
    std::ostringstream err;
    SetClock clock;
    int status = runTmreport({"--threads", "1", "--by", "day,program"}, disk, clock, -1, out, err, {});
    return std::to_string(status) + "\n" + out.str() + err.str();
  };
  auto statementOf = [&](const std::string& data) {
    testing::FakeDisk disk;
    disk.put("PRGTIM.DTA", testing::bytesOf(data));
    return statement(disk);
  };
  const std::string old = statementOf(before);
  const std::string grown = statementOf(after);
  // If the added record did not change the statement, the comparisons below would hold for any
  // reading at all.
  ASSERT_NE(old, grown);
  std::set<std::string> seen;
  // Each turn starts again from the old log and begins the append one disk operation later. The
  // number of operations is not known beforehand, so the loop has no bound here and ends once a
  // read finishes with fewer operations than the step.
  for (std::size_t step = 0;; ++step) {
    SCOPED_TRACE(step);
    testing::FakeDisk disk;
    disk.put("PRGTIM.DTA", testing::bytesOf(before));
    enum class Append { none, underWay, done } append = Append::none;
    std::size_t operations = 0;
    // Refers to the file's contents on the fake disk, so the hook changes the log under the
    // running read.
    std::vector<std::uint8_t>& bytes = disk.file("PRGTIM.DTA")->bytes;
    disk.beforeOperation = [&](const std::string& operation) {
      // The append begins now, unless the read holds the lock: then it waits
      // until the read is over.
      if (operations++ == step && !disk.locked("PRGTIM.DTA")) {
        bytes = testing::bytesOf(halfway);
        append = Append::underWay;
      }
      // The shared lock waits for the append's exclusive one.
      if (append == Append::underWay && operation == "lockshared PRGTIM.DTA") {
        bytes = testing::bytesOf(after);
        append = Append::done;
      }
    };
    const std::string got = statement(disk);
    if (step >= operations) break;
    if (append == Append::underWay) continue;  // begun after the read's last step
    EXPECT_TRUE(got == old || got == grown) << got;
    seen.insert(got);
  }
  // Being one of the two in each turn is not enough: a read that somehow missed the append each
  // time would pass that check. Both results have to turn up.
  EXPECT_EQ(seen, (std::set<std::string>{old, grown}));  // steps before the lock, and under it
}

// While an append holds the log, the read waits for it; after a second it
// says why, once, and Ctrl-C ends the wait with status 130.
TEST(TmreportOnAFakeDisk, TheWaitForAnAppendSaysWhy) {
  struct FakePause : LockPause {
    std::int64_t time = 0;
    // The time at which the user presses Ctrl-C, or -1 for a user who does not.
    std::int64_t userStopsAt = -1;
    std::int64_t now() override { return time; }
    bool pause() override {
      // Moves the time on instead of sleeping, so hours of waiting would take no real time.
      // Returning false is how the pause says that the user wants to stop.
      time += 100;
      return userStopsAt < 0 || time < userStopsAt;
    }
  };
  const std::string data = logOf(record("05-02-2024", "09:00", "JS", "LEDGER", "", "90", "30"));
  const std::string notice = "tmreport: PRGTIM.DTA: waiting for a run that is writing it\n";
  const struct {
    std::int64_t lockedUntil;
    std::int64_t userStopsAt;
    int status;
    bool told;
  } cases[] = {{0, -1, 0, false},
               // The pause is 100 ms: a lock free at the try at one second is
               // taken without a word; one free a try later has it at one second.
               {900, -1, 0, false}, {1000, -1, 0, false}, {1100, -1, 0, true},
               {2500, -1, 0, true}, {1 << 30, 1500, 130, true}, {1 << 30, 500, 130, false}};
  std::string unlocked;
  // A lock held until 1000 is found free by the try at 1000 and gives no message; one held until
  // 1100 fails that try, and the message comes. A lock until 1 << 30 stands for one that does not
  // end within the test: stopped at 1500 the message has been given, stopped at 500 it has not,
  // and the status is 130 in both.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lockedUntil);
    testing::FakeDisk disk;
    FakePause pause;
    pause.userStopsAt = c.userStopsAt;
    // The disk frees its lock by the same clock that the pauses move. With a clock of its own the
    // lock would not end in step with the waiting.
    disk.clock = [&] { return pause.time; };
    disk.put("PRGTIM.DTA", testing::bytesOf(data));
    disk.lockedByAnotherRunUntil("PRGTIM.DTA", c.lockedUntil);
    std::ostringstream out;
    std::ostringstream err;
    ReadingSetting reading;
    reading.lockPause = &pause;
    SetClock clock;
    EXPECT_EQ(runTmreport({"--by", "day"}, disk, clock, -1, out, err, {}, reading), c.status);
    EXPECT_EQ(err.str(), c.told ? notice : "");
    // The first case has no lock and supplies the statement that the later ones must equal, so it
    // has to stay first.
    if (c.lockedUntil == 0) unlocked = out.str();
    if (c.status == 0) {
      EXPECT_EQ(out.str(), unlocked);
      // The run cannot have read the log before the lock ended, however right its output is.
      EXPECT_GE(pause.time, c.lockedUntil);
    }
  }
}

TEST_F(Tmreport, StandardInput) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string data = logOf(sample);
  // The sample is small enough for the pipe to take it whole, so it can be written before the
  // report runs, with no second thread. The write end is closed next, or the report would wait for
  // more.
  ASSERT_EQ(::write(ends[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(ends[1]);
  Outcome r = run({"-"}, {}, {}, ends[0]);
  ::close(ends[0]);
  EXPECT_EQ(lastLine(r.out), "business use 90.5 % of 5:10 over 2024-01-01 to 2024-02-29 (more than half)");
  EXPECT_EQ(r.err.substr(0, 4), "-:5:");
}

TEST_F(Tmreport, ChartAndColour) {
  std::string log = file("L", logOf(record("06-01-2024", "10:00", "A", "B", "", "45", "15")));
  OutputSetting setting;
  setting.columns = 100;
  std::string row = run({"--chart", log}, setting).out;
  // Leaves just the month's own line: first the text before it is cut, then what follows its line
  // feed.
  row = row.substr(row.find("\n2024-06") + 1);
  row = row.substr(0, row.find('\n'));
  // 75 % of the room left on a 100-column line.
  std::size_t room = 100 - (row.find("  #") + 2);
  // The record is 45 business minutes of 60. Adding 50 before dividing by 100 rounds to the
  // nearest whole sign: a room of 18 columns gives 1350 + 50, so 14 signs for the exact 13.5.
  EXPECT_EQ(row.substr(row.find("  #") + 2), std::string((75 * room + 50) / 100, '#'));
  // Colour only on a terminal that shows it, unless NO_COLOR or --color says
  // otherwise.
  const struct {
    bool terminal;
    bool dumb;
    bool noColour;
    const char* when;
    bool colour;
  } cases[] = {
      {true, false, false, "--color=auto", true},    {true, true, false, "--color=auto", false},
      {true, false, true, "--color=auto", false},    {false, false, false, "--color=auto", false},
      {false, true, true, "--color=always", true},   {true, false, false, "--color=never", false},
  };
  // With UTF-8 the bar is drawn with full blocks instead of "#".
  setting.utf8 = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.when) + (c.terminal ? " terminal" : "") + (c.dumb ? " dumb" : "") +
                 (c.noColour ? " NO_COLOR" : ""));
    setting.terminal = c.terminal;
    setting.dumbTerminal = c.dumb;
    setting.noColour = c.noColour;
    row = run({"--chart", c.when, log}, setting).out;
    EXPECT_NE(row.find("\u2588"), std::string::npos);
    // The colour code has to stand right before the bar. --color=always gives it even with no
    // terminal and with NO_COLOR set, while "auto" needs a terminal that is not dumb and no
    // NO_COLOR.
    EXPECT_EQ(row.find("\x1b[32m\u2588") != std::string::npos, c.colour);
    if (!c.colour) {
      EXPECT_EQ(row.find('\x1b'), std::string::npos);
    }
  }
  setting.terminal = false;
  // Without --chart there is no bar, although the setting still allows UTF-8 and 100 columns.
  EXPECT_EQ(run({log}, setting).out.find("\u2588"), std::string::npos);
  EXPECT_EQ(run({"--color=sometimes", log}).status, 2);
}

// Options may follow the files: the files are the arguments that are left.
TEST_F(Tmreport, FilesBeforeOptions) {
  std::string first = file("A", logOf(record("06-01-2024", "10:00", "A", "B", "", "30", "0")));
  std::string second = file("B", logOf(record("06-02-2024", "10:00", "A", "B", "", "10", "5")));
  Outcome optionsFirst = run({"--by", "day", first, second});
  // The --by between the two files must take "day" as its value and leave both files in their
  // order, or the outputs would differ.
  Outcome optionsBetween = run({first, "--by", "day", second});
  EXPECT_EQ(optionsBetween.status, 0);
  EXPECT_EQ(optionsBetween.err, "");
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
  const ClockReading newYear{2027, 1, 1, 0, 0, 0, 0};          // a Friday, in ISO week 2026-W53
  const ClockReading taxYearEnd{2026, 6, 30, 23, 59, 59, 99};
  // Weeks run from Monday to Sunday, so the Thursday 24 December lies in 21 to 27 December. With a
  // year that starts on 07-01, "this-year" on 30 June is still the one begun the July before, and
  // on 1 January 2027 "last-year" begins in July 2025. Given a whole period, --from takes its
  // first day and --to its last, so "2024-02..2024-03" in both means 1 February to 31 March.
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
  };
  auto text = [](const std::optional<std::int64_t>& day) { return day ? isoDate(*day) : std::string("open"); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " on " + std::to_string(c.today.year) + "-" +
                 std::to_string(c.today.month) + "-" + std::to_string(c.today.day));
    SetClock clock;
    clock.reading = c.today;
    // The arguments name no file, as the check goes no further than the parsed days and nothing is
    // read.
    std::ostringstream out;
    std::ostringstream err;
    auto parsed = parseArguments(c.args, clock, out, err);
    ASSERT_TRUE(std::holds_alternative<ReportOptions>(parsed)) << err.str();
    const ReportOptions& options = std::get<ReportOptions>(parsed);
    EXPECT_EQ(text(options.request.selection.days.first), c.from);
    EXPECT_EQ(text(options.request.selection.days.last), c.to);
  }
}

// Today is read once, so that both ends of a run's period see the same day
// even when the run begins at midnight.
TEST_F(Tmreport, TodayReadOnce) {
  struct NextDayEachRead : Clock {
    int reads = 0;
    // Each reading is a day later than the one before. If "today" asked the clock again after
    // "yesterday" had, it would get the 25th, and the period would have three days instead of two.
    ClockReading readClock() override { return {2026, 12, 24 + reads++, 23, 59, 59, 99}; }
  } clock;
  std::ostringstream out;
  std::ostringstream err;
  auto parsed = parseArguments({"--from", "yesterday", "--to", "today"}, clock, out, err);
  ASSERT_TRUE(std::holds_alternative<ReportOptions>(parsed)) << err.str();
  EXPECT_EQ(clock.reads, 1);
  const DayRange& days = std::get<ReportOptions>(parsed).request.selection.days;
  EXPECT_EQ(isoDate(*days.first), "2026-12-23");
  EXPECT_EQ(isoDate(*days.last), "2026-12-24");
}

TEST_F(Tmreport, PeriodRefusals) {
  const std::string forms =
      "(want YYYY, YYYY-MM, YYYY-Qn, YYYY-Www, YYYY-MM-DD, MM-DD-YYYY, today, yesterday, this-week, last-week, "
      "this-month, last-month, this-quarter, last-quarter, this-year, last-year, or A..B of these with either end "
      "open)";
  const std::string together = "--period cannot go with --from, --to, --year or --month";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // A value of a known shape with a number out of range gets a message that names the range, and
  // the range fits the date: 28 days for February 2026 but 29 for 2024, 53 weeks for 2026 but 52
  // for 2027. A value of no known shape gets the list of forms instead. Letters must be as listed,
  // so "Today" and "2024-q1" are refused.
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
      {{"-p", "2024-q1"}, "invalid --period '2024-q1' " + forms},
      {{"-p", "Today"}, "invalid --period 'Today' " + forms},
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
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    // A refusal writes nothing to standard output, so a script that sends the statement to a file
    // does not get half of one.
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tmreport: " + c.message + "\nTry 'tmreport --help' for more information.\n");
  }
}

// Today's total, with the clock set: a record started at 24:00 the day
// before counts, one at 24:00 today does not.
TEST_F(Tmreport, TodaysTotal) {
  std::string log = file("PRGTIM.DTA", logOf(record("12-23-2026", "09:00", "JS", "LEDGER", "", "50", "0") +
                                            record("12-23-2026", "24:00", "JS", "LEDGER", "", "30", "10") +
                                            record("12-24-2026", "10:00", "JS", "CAD", "", "20", "0") +
                                            record("12-24-2026", "24:00", "JS", "CAD", "", "70", "0")));
  // The day of the test is the 24th. It gets the 30 and 10 minutes that started at 24:00 on the
  // 23rd and the 20 of its own morning: 50 of 60, or 83.3 %. The 70 minutes at 24:00 on the 24th
  // belong to the 25th, so they show up in the run with an open end, where 120 of 130 minutes make
  // 92.3 %.
  clock_.reading = {2026, 12, 24, 16, 30, 0, 0};
  const std::string today = "business use 83.3 % of 1:00 over 2026-12-24 to 2026-12-24 (more than half)";
  for (const char* period : {"today", "2026-12-24", "12-24-2026", "today..today"}) {
    SCOPED_TRACE(period);
    Outcome r = run({"--period", period, log});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lastLine(r.out), today);
  }
  EXPECT_EQ(lastLine(run({"-p", "yesterday", log}).out),
            "business use 100.0 % of 0:50 over 2026-12-23 to 2026-12-23 (more than half)");
  EXPECT_EQ(lastLine(run({"--from", "today", log}).out),
            "business use 92.3 % of 2:10 over 2026-12-24 to 2026-12-25 (more than half)");
}

// Names and programs are grouped by their ASCII capitals, the label is the
// capitals, and --name and --program match the same way; --records shows
// each record as written. Code page 437's letters keep their case: 0x84 is
// a small a with diaeresis, 0x8E its capital.
TEST_F(Tmreport, NamesAndProgramsWithoutRegardToCase) {
  const std::string log =
      file("L", logOf(record("06-01-2024", "10:00", "JS", "Ledger", "", "10", "0") +
                      record("06-01-2024", "11:00", "Js", "LEDGER", "", "20", "0") +
                      record("06-02-2024", "10:00", "js", "ledger", "", "30", "0") +
                      record("06-02-2024", "11:00", "\x84" "b", "wp", "", "1", "0") +
                      record("06-02-2024", "12:00", "\x8E" "B", "WP", "", "2", "0") +
                      record("06-03-2024", "10:00", "anna-maria_z", "cad", "", "4", "0")));
  OutputSetting utf8;
  utf8.utf8 = true;
  // Returns the group rows up to their second column after the empty file field. For one key that
  // is the label and the count, "group,,JS,3"; for two keys it is both labels and no count.
  auto groups = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"--format", "csv", log});
    std::string rows;
    std::istringstream lines(run(args, utf8).out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("group,", 0) == 0) rows += line.substr(0, line.find(',', line.find(',', 7) + 1)) + "\n";
    }
    return rows;
  };
  EXPECT_EQ(groups({"--by", "name"}),
            "group,,ANNA-MARIA_Z,1\ngroup,,JS,3\ngroup,,\u00E4B,1\ngroup,,\u00C4B,1\n");
  EXPECT_EQ(groups({"--by", "program,name"}),
            "group,,CAD,ANNA-MARIA_Z\ngroup,,LEDGER,JS\ngroup,,WP,\u00E4B\ngroup,,WP,\u00C4B\n");
  EXPECT_EQ(groups({"--by", "name", "--name", "jS"}), "group,,JS,3\n");
  EXPECT_EQ(groups({"--by", "name", "--program", "Ledg*"}), "group,,JS,3\n");
  // A range matches letters of either case, so "a-j" takes both ANNA and JS. The two names that
  // begin with an accented letter are outside it.
  EXPECT_EQ(groups({"--by", "name", "--name", "[a-j]*"}), "group,,ANNA-MARIA_Z,1\ngroup,,JS,3\n");
  // The name of a character class must survive the matching without regard to case: a pattern
  // simply turned into capitals would hold "[:ALPHA:]", which is no class.
  EXPECT_EQ(groups({"--by", "name", "--name", "[[:alpha:]]s"}), "group,,JS,3\n");
  EXPECT_EQ(groups({"--by", "name", "--name", "*[_]z"}), "group,,ANNA-MARIA_Z,1\n");
  // A ']' first in a bracket is one of its characters, not its end, so the
  // class name after it is still inside.
  EXPECT_EQ(groups({"--by", "name", "--name", "*[]_[:digit:]]z"}), "group,,ANNA-MARIA_Z,1\n");
  EXPECT_EQ(groups({"--by", "name", "--name", "[!]a-i[:digit:]]s"}), "group,,JS,3\n");
  // The backslash makes the next character stand for itself, and that character still matches in
  // either case.
  EXPECT_EQ(groups({"--by", "name", "--name", "\\j?"}), "group,,JS,3\n");
  Outcome records = run({"--records", "--format", "csv", log}, utf8);
  // The grouping by capitals must not alter the records themselves, so the three spellings of one
  // name and program appear as they were logged.
  for (const char* asWritten : {",JS,Ledger,", ",Js,LEDGER,", ",js,ledger,", ",\u00E4b,wp,"}) {
    EXPECT_NE(records.out.find(asWritten), std::string::npos) << asWritten;
  }
}

// The capitals of every byte in every place of an 8-byte word, against the
// plain rule.
TEST(LetterCase, CapitalsOfEveryByte) {
  std::string bytes;
  // 256 is a multiple of 8, so a byte value stands at the same place of its word in each repeat;
  // starting the text at offsets 0 to 7 below moves it through all eight. The offsets also change
  // the length, from 2304 down to 2297 bytes, so texts that do not end on a whole word are
  // covered.
  for (int repeat = 0; repeat < 9; ++repeat) {
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  }
  std::string expected = bytes;
  for (char& c : expected) {
    // Only the ASCII letters change. Bytes from 0x80 up stay, among them those of code page 437's
    // small letters.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (std::size_t offset = 0; offset < 8; ++offset) EXPECT_EQ(capitalsOf(bytes.substr(offset)), expected.substr(offset));
}

TEST_F(Tmreport, UsageErrors) {
  // A start of the year on 02-29 is refused because most years lack that day. --fill needs a date
  // key with periods to list, which neither a name nor a weekday is, and it does not go with the
  // listing of records.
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
    // A search backwards from position 0 can match only at the very start, so this tests the
    // beginning of the text.
    EXPECT_EQ(r.err.rfind("tmreport: ", 0), 0u);
  }
  for (const char* option : {"--help", "-h"}) {
    Outcome help = run({option});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tmreport", 0), 0u);
  }
  EXPECT_EQ(run({"-V"}).out, run({"--version"}).out);
  EXPECT_EQ(run({"-V"}).out.rfind("tmreport ", 0), 0u);
}

// Every format tells the same facts: the groups, a row for each file (the
// reason for one that could not be read, no figures), the total, the
// damaged lines, the windows, and the anomalies when asked. CSV's header
// names each column once.
TEST_F(Tmreport, EveryFormatTheSameFacts) {
  const std::string log = file("L", logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0") +
                                          record("01-05-2024", "10:00", "B", "Q", "", "10", "30") + "bad\r\n"));
  for (const char* by : {"month", "file", "file,name", "name,file", "day,program"}) {
    SCOPED_TRACE(by);
    Outcome r = run({"--format", "csv", "--by", by, log});
    std::string header = r.out.substr(0, r.out.find("\r\n"));
    std::set<std::string> names;
    std::size_t columns = 0;
    for (std::size_t from = 0; from <= header.size(); ++columns) {
      std::size_t comma = std::min(header.find(',', from), header.size());
      // insert() reports false for a name it already has, so a key that repeats a fixed column is
      // caught. The file is the risky one, since it is both a fixed column and a possible key.
      EXPECT_TRUE(names.insert(header.substr(from, comma - from)).second) << header;
      from = comma + 1;
    }
    EXPECT_EQ(names.size(), columns);
  }
  EXPECT_NE(run({"--format", "csv", "--by", "file", log}).out.find("\r\ngroup,L,2,"), std::string::npos);

  // A file that cannot be read.
  Outcome csv = run({"--format", "csv", "--windows", "2", log, "gone"});
  EXPECT_EQ(csv.status, 1);
  // The file that could not be read keeps its row, with empty figures and the reason in the last
  // column. Zeros there would look like a log without use.
  EXPECT_NE(csv.out.find("\r\nfile,gone,,,,,,,,,,,,,No such file or directory\r\n"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("\r\nfile,L,,2,100.00,1.67,70.00,1.17,30.00,0.50,70.0,2024-01-02,2024-01-05,1,\r\n"),
            std::string::npos);
  EXPECT_NE(csv.out.find("\r\ntotal,,,2,100.00,1.67,70.00,1.17,30.00,0.50,70.0,2024-01-02,2024-01-05,1,\r\n"),
            std::string::npos);
  // The records lie on 2 and 5 January. Of the two-day windows the first has 60 of 60 minutes, the
  // middle one no use and so no share, and the last 10 of 40, which is 25.0 %.
  EXPECT_NE(csv.out.find("\r\nwindow_lowest,,,,,,,,,,25.0,2024-01-04,2024-01-05,,\r\n"
                         "window_highest,,,,,,,,,,100.0,2024-01-02,2024-01-03,,\r\n"),
            std::string::npos) << csv.out;
  EXPECT_NE(run({log, "gone"}).out.find("\ntotal gone        -      -         -             -       -  -           -\n"),
            std::string::npos);
  Outcome json = run({"--format", "json", "--windows", "2", log, "gone"});
  EXPECT_EQ(json.status, 1);
  nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document["files"][1], (nlohmann::json{{"file", "gone"}, {"error", "No such file or directory"}}));
  EXPECT_EQ(document["files"][0]["records"], 2);
  EXPECT_EQ(document["windows"]["lowest"]["business_share"], 25.0);

  // --check keeps the statement; a clean log says so.
  const std::string clean = file("C", logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0")));
  Outcome text = run({"--check", "--windows", "1", clean});
  EXPECT_EQ(text.out.substr(0, text.out.find('\n') + 1), "no anomalies\n");
  EXPECT_NE(text.out.find("\nwindows of 1 day: "), std::string::npos);
  document = nlohmann::json::parse(run({"--check", "--format", "json", "--windows", "1", clean}).out);
  // When the check was asked for and found nothing, the list is there and empty, so a reader can
  // tell this from a run without --check.
  EXPECT_EQ(document["anomalies"], nlohmann::json::array());
  EXPECT_EQ(document["groups"].size(), 1u);
  EXPECT_EQ(document["windows"]["days"], 1);
  csv = run({"--check", "--format", "csv", "--windows", "1", log});
  EXPECT_NE(csv.out.find("\r\ngroup,,2024-01,2,"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("\r\nwindow_lowest,"), std::string::npos);

  // No file read: nothing on standard output.
  for (const char* format : {"text", "csv", "json", "html"}) {
    for (const char* mode : {"--by=month", "--records", "--check"}) {
      SCOPED_TRACE(std::string(format) + mode);
      Outcome none = run({"--format", format, mode, "gone", "missing"});
      EXPECT_EQ(none.status, 1);
      // Holds for JSON and HTML too: with no file read there is not even an empty document, and
      // the status and standard error tell why.
      EXPECT_EQ(none.out, "");
      EXPECT_EQ(none.err, "tmreport: gone: No such file or directory\ntmreport: missing: No such file or directory\n");
    }
  }
}

// A device in a log's place, here through a symbolic link, is a file that
// cannot be read, its reason the same on standard error and in every format;
// a directory gives the system's reason.
TEST_F(Tmreport, LogsThatAreNotRegularFiles) {
  const std::string log = file("L", logOf(record("01-02-2024", "10:00", "A", "P", "", "60", "0")));
  // This device has no end, so a report that began to read it would not come back. The link lies
  // in the test's directory and needs no special rights.
  std::filesystem::create_symlink("/dev/zero", "Z");
  std::filesystem::create_directory("D");
  Outcome text = run({log, "Z", "D"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, "tmreport: Z: Not a regular file\ntmreport: D: Is a directory\n");
  EXPECT_EQ(lastLine(text.out), "business use 100.0 % of 1:00 over 2024-01-02 to 2024-01-02 (more than half)");
  Outcome csv = run({"--format", "csv", log, "Z"});
  EXPECT_NE(csv.out.find("\r\nfile,Z,,,,,,,,,,,,,Not a regular file\r\n"), std::string::npos) << csv.out;
  nlohmann::json document = nlohmann::json::parse(run({"--format", "json", log, "Z"}).out);
  EXPECT_EQ(document["files"][1], (nlohmann::json{{"file", "Z"}, {"error", "Not a regular file"}}));
  Outcome html = run({"--format", "html", log, "Z"});
  EXPECT_NE(html.out.find("total Z (Not a regular file)"), std::string::npos) << html.out;
}

// The records' columns are as wide as their widest cell, and each header
// starts where its column does, also past line 9.
TEST_F(Tmreport, RecordsTextColumns) {
  std::string lines;
  for (int i = 0; i < 11; ++i) {
    // The widest name is in the fourth record and the widest number in the sixth, so widths taken
    // from the first row would be too small. Eleven records bring in line numbers of two digits,
    // which widen the first column as well.
    lines += record("01-02-2024", "10:00", i == 3 ? "A LONGER NAME" : "A", "P", "", i == 5 ? "1234.5" : "6", "0");
  }
  std::istringstream out(run({"--records", file("L", logOf(lines))}).out);
  std::string header;
  std::getline(out, header);
  const std::vector<std::string> names{"start", "stop", "name", "program", "comments", "total", "business",
                                       "non-business"};
  std::vector<std::size_t> starts;
  for (const std::string& name : names) starts.push_back(header.find(name));
  std::string row;
  int rows = 0;
  while (std::getline(out, row) && row.rfind("L:", 0) == 0) {
    ++rows;
    SCOPED_TRACE(row);
    EXPECT_EQ(row.find("2024-01-02T10:00"), starts[0]);  // start
    EXPECT_EQ(row[starts[1] - 1], ' ');
    // The day's last digit is left open because the job of 1234.5 minutes runs past midnight and
    // stops on the 3rd, while the others stop on the 2nd.
    EXPECT_EQ(row.find("2024-01-0", starts[1]), starts[1]);    // stop
    EXPECT_EQ(row.find('A', starts[1]), starts[2]);             // name
    // The search starts 13 characters on, the length of "A LONGER NAME", so it finds the program
    // after the name column and nothing inside it.
    EXPECT_EQ(row.find('P', starts[2] + 13), starts[3]);        // program
    // Looks at the five characters before the business column: the decimals of the total and the
    // gap of two spaces. They line up in each row only if the totals are set to the right.
    EXPECT_EQ(row.substr(starts[6] - 5, 5), row.find("1234.50") != std::string::npos ? ".50  " : ".00  ");
  }
  EXPECT_EQ(rows, 11);
  EXPECT_EQ(header.substr(0, starts[0]), "file:line  ");
}

// A log of records, damaged lines, long lines, lone CRs and LFs, with the
// end mark and line ends falling on and around the chunk boundaries.
std::string fuzzedLog(std::mt19937& random, std::size_t chunkSize) {
  // The names include one with a comma, one of code page 437 letters and an empty one, to try the
  // splitting of quoted fields.
  const char* names[] = {"JS", "A,B", "\x8E\x99", "", "ZZZZZZZZZZZ"};
  std::string data;
  std::size_t lines = 20 + random() % 200;
  for (std::size_t i = 0; i < lines; ++i) {
    // Months run from 01 to 09 and days from 10 to 28, so the date is a real day before anything
    // below damages the line. The order in which a call's arguments are evaluated is not fixed, so
    // another compiler may draw other logs from the same seed; the test compares runs over one log
    // and does not mind.
    std::string line = record("0" + std::to_string(1 + random() % 9) + "-" + std::to_string(10 + random() % 19) +
                                  "-20" + std::to_string(10 + random() % 3),
                              (random() % 8 == 0 ? "24:00" : "1" + std::to_string(random() % 10) + ":3" +
                                                                std::to_string(random() % 10)),
                              names[random() % 5], names[random() % 5], random() % 3 == 0 ? "c, d" : "",
                              std::to_string(random() % 300) + (random() % 4 == 0 ? ".25" : ""),
                              (random() % 5 == 0 ? "-" : "") + std::to_string(random() % 60));
    // Four cases in twelve alter the line, and the rest leave it whole. The extra 400 to 1099
    // letters put lines on both sides of the 512-byte limit.
    switch (random() % 12) {
      case 0: line.insert(random() % line.size(), 1, "\r\n\"\x00,"[random() % 5]); break;
      case 1: line.insert(line.size() - 2, std::string(400 + random() % 700, 'x')); break;
      case 2: line.erase(random() % line.size(), 1); break;
      case 3: line.erase(line.size() - 2, 1); break;  // an LF alone
      default: break;
    }
    data += line;
  }
  // Pull a chunk boundary onto a line end now and then.
  if (random() % 2 == 0 && data.size() > chunkSize) {
    // Takes the last line end at or before the boundary and fills up to it. With chunks of 1024
    // bytes and a CR LF at 1000, 22 letters go in at 1002, and what followed the line end now
    // starts at byte 1024, on the same line as the letters. The condition keeps the unsigned count
    // from wrapping.
    std::size_t lineEnd = data.rfind("\r\n", chunkSize);
    if (lineEnd != std::string::npos && lineEnd + 2 < chunkSize) data.insert(lineEnd + 2, chunkSize - lineEnd - 2, 'q');
  }
  std::size_t mark = data.size();
  switch (random() % 4) {
    // Puts the mark one byte before, on, or one byte after the first, second or third chunk
    // boundary. A place past the end of the data is ignored below, which leaves a log without a
    // mark, as the default case does.
    case 0: mark = chunkSize * (1 + random() % 3) + random() % 3 - 1; break;
    case 1: mark = random() % (data.size() + 1); break;
    default: break;
  }
  if (mark < data.size()) data.insert(mark, 1, '\x1A');
  return data;
}

TEST_F(Tmreport, SameBytesWhateverThePathAndThreads) {
  // A fixed seed makes a failure come back on the next run.
  std::mt19937 random(12);
  const std::vector<std::vector<std::string>> views = {
      {"--by", "day,name", "--check"}, {"--by", "program,week", "--format", "json", "--windows", "3"},
      {"--records", "--format", "csv"}};
  for (int round = 0; round < 60; ++round) {
    std::size_t chunkSize = 1024 + random() % 200;
    std::string log = file("F" + std::to_string(round), fuzzedLog(random, chunkSize));
    for (const auto& view : views) {
      std::vector<std::string> args = view;
      // The log is named twice, so the message about a file read once is part of the error text
      // that must be the same in each way of reading.
      args.push_back(log);
      args.push_back(log);
      std::vector<std::string> one = args;
      one.insert(one.begin(), {"--threads", "1"});
      std::vector<std::string> many = args;
      many.insert(many.begin(), {"--threads", "4"});
      // The reference uses the simplest path, one thread and the exact reader, so a difference
      // below points to the quick reader, the threads or the chunk boundaries. The four variants
      // change these in different mixes.
      Outcome reference = run(one, {}, {false, 1 << 20});  // the exact reader alone, one chunk
      for (auto [argv, common, size] :
           {std::tuple{one, true, chunkSize}, {many, true, chunkSize}, {many, false, chunkSize}, {one, true, 1 << 20}}) {
        SCOPED_TRACE(log + " " + view[0] + " " + std::to_string(size) + (common ? " common" : " exact"));
        Outcome r = run(argv, {}, {common, size});
        // ASSERT stops at the first difference, and the trace above names the log, the view, the
        // chunk size and the reader.
        ASSERT_EQ(r.out, reference.out);
        ASSERT_EQ(r.err, reference.err);
      }
      // Read as a stream, not by position.
      std::ifstream in(log, std::ios::binary);
      const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Feeds the same bytes through a pipe, where the report cannot read by position. A write may
      // take less than it is given, so the thread goes on from where the last one stopped and
      // closes its end to mark the end of the input. EXPECT is used because ASSERT returns without
      // a value, which a function returning an Outcome does not allow.
      auto throughPipe = [&](std::vector<std::string> argv, ReadingSetting reading) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        std::thread writer([&] {
          for (std::size_t at = 0; at < data.size();) {
            ssize_t n = ::write(ends[1], data.data() + at, data.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
          }
          ::close(ends[1]);
        });
        Outcome r = run(argv, {}, reading, ends[0]);
        writer.join();
        ::close(ends[0]);
        return r;
      };
      std::vector<std::string> stream = view;
      stream.push_back("-");
      stream.insert(stream.begin(), {"--threads", "1"});
      // The stream has a reference of its own: it is called "-" in the output and is named once,
      // so its text cannot equal that of the file.
      Outcome streamReference = throughPipe(stream, {false, 1 << 20});
      // The thread count was put in as the second argument, so it can be changed in place for the
      // second run.
      stream[1] = "4";
      Outcome streamed = throughPipe(stream, {true, chunkSize});
      ASSERT_EQ(streamed.out, streamReference.out);
      ASSERT_EQ(streamed.err, streamReference.err);
    }
  }
}

}  // namespace
}  // namespace timelog::report
