// tmreport on what a log's check finds and how its numbers count: the
// anomalies counted on every statement, the days a log may hold, exact sums
// of the minutes, and the windows of a period with an open end.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reading.h"
#include "tmreport_fixture.h"

namespace timelog::report {
namespace {

// The anomalies listed, as --check's lines would give them.
struct ListedAnomalies : Listing {
  std::vector<std::string> lines;
  void record(const std::string&, const ListedRecord&) override {}
  void anomaly(const std::string& file, std::int64_t line, const char* text) override {
    lines.push_back(file + ":" + std::to_string(line) + ": " + text);
  }
  void fileNote(const std::string&, const std::string&) override {}
};

// Every statement counts what --check lists, over the whole logs, whatever
// the selection; only --check lists it. A file named twice is read once.
TEST_F(Tmreport, EveryStatementCountsTheAnomalies) {
  auto lfOnly = [](std::string line) { return line.erase(line.size() - 2, 1); };
  // Lines of some 350 bytes: chunks of 1024 bytes split the pairs.
  auto job = [](const std::string& date, const std::string& start, const std::string& business,
                const std::string& nonBusiness) {
    return record(date, start, "JS", "LEDGER", std::string(300, 'x'), business, nonBusiness);
  };
  std::string lines = job("01-01-2024", "09:00", "90", "30") +
                      job("01-01-2024", "09:00", "10", "0") +    // same start
                      job("01-01-2024", "09:05", "10", "0") +    // overlap
                      job("01-01-2024", "12:00", "10", "-5") +   // negative
                      job("12-31-2023", "12:00", "1E1", "0") +   // earlier, unusual
                      "broken\r\n" +                           // damaged only
                      lfOnly(job("12-31-2023", "12:10", "0.5", ".5")) +  // unusual
                      lfOnly(job("12-31-2023", "13:00", "5", "0"));
  std::string hidden = logOf(lines) + "\"hidden\"\r\n\x1A";
  hidden.resize((hidden.size() + 127) / 128 * 128, '\0');
  file("L", hidden);
  // An append cut short: its line past the old mark's block.
  file("T", logOf(record("01-02-2024", "09:00", "JS", "LEDGER", "", "90", "30")) + "\",\"\",1,0\r\n\x1A" +
                std::string(117, '\0'));
  const std::vector<std::string> listed = {
      "L:2: same start as the previous record (a start record used twice)",
      "L:3: job overlaps the previous one",
      "L:4: negative non-business minutes",
      "L:5: number in an unusual form: 1E1 read as 10.00",
      "L:5: date earlier than the previous record's",
      "L:7: number in an unusual form: 0.5 read as 0.50",
      "L:7: 2 lines end with LF only",
      "L:9: data after the end mark's block at byte " + std::to_string(logOf(lines).size()) +
          " (possibly hidden records)",
      "T:2: unfinished append after the end mark (the next tmlog run cuts it)",
  };
  for (bool check : {false, true}) {
    for (bool none : {false, true}) {
      // Chunks of two or three lines, and of the whole log.
      for (std::size_t chunk : {std::size_t{1024}, std::size_t{1} << 20}) {
        for (unsigned threads : {1u, 3u}) {
          SCOPED_TRACE(std::to_string(check) + std::to_string(none) + std::to_string(chunk) +
                       std::to_string(threads));
          StatementRequest request;
          request.files = {"L", "T", "./L"};
          request.shape.check = check;
          if (none) request.selection.days.first = dayNumber(2030, 1, 1);
          ReadingSetting reading;
          reading.chunkSize = chunk;
          reading.threads = threads;
          std::ostringstream err;
          ListedAnomalies listing;
          const Statement statement = readStatement(request, reading, disk_, -1, err, listing);
          EXPECT_EQ(statement.total.records, none ? 0 : 8);
          const AnomalyCounts& counts = statement.anomalies;
          EXPECT_EQ(counts.records, (std::array<std::int64_t, anomalyKinds>{1, 1, 1, 1, 2}));
          EXPECT_EQ(counts.lfOnlyLines, 2);
          EXPECT_EQ(counts.hiddenData, 1);
          EXPECT_EQ(counts.unfinishedAppends, 1);
          EXPECT_EQ(listing.lines, check ? listed : std::vector<std::string>{});
        }
      }
    }
  }
}

// Dates of the years 0001 to 9999 only, the start no later than
// 9999-12-31 23:59: a line dated 0000, as a clock past 9999 writes it, or a
// 24:00 start past the last day, is damaged, by either reader.
TEST_F(Tmreport, TheDaysALogHolds) {
  const std::string lines = record("01-01-0000", "10:00", "JS", "P", "", "1", "0") +
                            record("12-31-0000", "24:00", "JS", "P", "", "2", "0") +
                            record("01-01-0001", "00:00", "JS", "P", "", "4", "0") +
                            record("12-31-9999", "23:59", "JS", "P", "", "8", "0") +
                            record("12-31-9999", "24:00", "JS", "P", "", "16", "0");
  const std::string log = file("L", logOf(lines));
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast);
    Outcome r = run({"--format", "csv", "--by", "day", log}, {}, {fast});
    EXPECT_EQ(r.err,
              "L:1: start is outside the years 0001 to 9999\n"
              "L:2: start is outside the years 0001 to 9999\n"
              "L:5: start is outside the years 0001 to 9999\n");
    const auto table = csvTable(r.out);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].at("day") + " " + table[0].at("total_minutes"), "0001-01-01 4.00");
    EXPECT_EQ(table[1].at("day") + " " + table[1].at("total_minutes"), "9999-12-31 8.00");
    EXPECT_EQ(table[3].at("total_minutes") + " " + table[3].at("damaged_lines"), "12.00 3");
  }
}

// Minutes are read to the nearest 10^-9 minute and summed exactly; each
// figure is rounded half away from zero from the exact sum.
TEST_F(Tmreport, MinutesAreSummedExactly) {
  const struct {
    std::vector<std::string> business;
    std::string total;  // total_minutes,total_hours of the CSV's total row
  } cases[] = {
      {{"221.1"}, "221.10,3.69"},                     // 3.685 hours
      {{"1.0049999999"}, "1.01,0.02"},                // taken as 1.005
      {{"2.675"}, "2.68,0.04"},
      {{"0.1", "0.2", "0.0049999999"}, "0.31,0.01"},  // 0.305
      {{"1.004999999"}, "1.00,0.02"},                 // exact at 9 decimals
      {{"&H10", "1e3"}, "1016.00,16.93"},
  };
  for (const auto& c : cases) {
    std::string lines;
    int hour = 0;
    for (const std::string& business : c.business) {
      lines += record("01-01-2024", (hour < 10 ? "0" : "") + std::to_string(hour) + ":00", "JS", "P", "", business,
                      "0");
      hour += 2;
    }
    SCOPED_TRACE(lines);
    for (bool fast : {true, false}) {
      const auto table = csvTable(run({"--format", "csv", file("L", logOf(lines))}, {}, {fast}).out);
      EXPECT_EQ(table.back().at("total_minutes") + "," + table.back().at("total_hours"), c.total);
    }
  }
}

// A period with an open end that no selected record closes has no run with
// any use, and every format that shows the windows says so.
TEST_F(Tmreport, WindowsOfAPeriodWithAnOpenEnd) {
  const std::string log = file("L", logOf(record("01-01-2025", "10:00", "JS", "P", "", "600", "0")));
  for (const std::vector<std::string>& period :
       {std::vector<std::string>{"--from", "2026-01"}, {"--to", "2024-12-31"}, {"--name", "nobody"}}) {
    SCOPED_TRACE(period[0]);
    std::vector<std::string> args = {"--windows", "3", log};
    args.insert(args.begin(), period.begin(), period.end());
    const std::string line = "windows of 3 days: no use in any";
    auto in = [&](const std::string& format) {
      std::vector<std::string> formatted = args;
      formatted.insert(formatted.begin(), {"--format", format});
      return run(formatted).out;
    };
    EXPECT_NE(run(args).out.find("\n" + line + "\n"), std::string::npos);
    EXPECT_NE(in("html").find("<p>" + line + "</p>"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(in("json"))["windows"].dump(),
              R"({"days":3,"highest":null,"lowest":null,"period_days":null})");
    // The windows' rows, with no figures.
    const std::string csv = in("csv");
    for (const std::string kind : {"window_lowest", "window_highest"}) {
      const std::size_t at = csv.find("\r\n" + kind + ",");
      ASSERT_NE(at, std::string::npos) << csv;
      const std::string row = csv.substr(at + 2, csv.find("\r\n", at + 2) - at - 2);
      EXPECT_EQ(row.find_first_not_of(',', kind.size()), std::string::npos) << row;
    }
  }
  // A closed period with no record has its length, and its runs no use.
  EXPECT_EQ(nlohmann::json::parse(run({"--format", "json", "--windows", "3", "--from", "2026-01-01", "--to",
                                       "2026-01-05", log}).out)["windows"].dump(),
            R"({"days":3,"highest":null,"lowest":null,"period_days":5})");
}

// Runs' shares are compared exactly, also where they differ by less than
// any floating point sees: of the runs of 1E15 minutes, the one with 7.75
// more business minutes and 7.75 more in all is the higher.
TEST_F(Tmreport, WindowsCompareSharesExactly) {
  const std::string log = file("L", logOf(record("02-27-2024", "10:00", "JS", "P", "", "1E15", "7.25") +
                                          record("02-29-2024", "10:00", "JS", "P", "", "7.75", "0")));
  Outcome r = run({"--windows", "3", "--from", "2024-02-25", "--to", "2024-02-29", log});
  EXPECT_NE(r.out.find("\nwindows of 3 days: lowest 100.0 % (2024-02-25 to 2024-02-27), "
                       "highest 100.0 % (2024-02-27 to 2024-02-29)\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace timelog::report
