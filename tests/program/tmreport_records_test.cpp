// tmreport on a log's lines: the end mark and the line ends, --check and its
// anomalies, --records.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "tmreport_fixture.h"

namespace timelog::report {
namespace {

TEST_F(Tmreport, TheMarkAndTheLineEnds) {
  struct Case {
    std::string data;
    std::string err;
    std::int64_t records;
  };
  const std::string one = record("01-02-2024", "10:00", "A", "P", "", "60", "0");
  // A record line of `length` bytes before its CR LF.
  auto ofLength = [&](std::size_t length) {
    return record("01-02-2024", "10:00", "A", "P", std::string(length - (one.size() - 2), 'x'), "60", "0");
  };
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
  auto lfOnly = [](std::string line) { return line.erase(line.size() - 2, 1); };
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
    for (const char* threads : {"1", "3"}) {
      for (bool fast : {true, false}) {
        const std::string log = file("L", logOf(c.lines));
        Outcome r = run({"--threads", threads, log}, {}, {fast, 1024});
        EXPECT_EQ(r.err, c.err);
        EXPECT_NE(r.out.find("business use 100.0 % of " + std::string(c.total) + " "), std::string::npos) << r.out;
        Outcome checked = run({"--threads", threads, "--check", log}, {}, {fast, 1024});
        EXPECT_EQ(listed(checked.out), c.checked);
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
  data.resize((data.size() + 127) / 128 * 128, '\0');
  Outcome r = run({"--check", file("L", data)});
  EXPECT_EQ(listed(r.out),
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
      // Records behind the mark and a mark of their own near the end, which
      // the append would take for the log's end: hidden all the same.
      {[&] {
         std::string many;
         while (many.size() <= 10 * 128) many += added;
         return logOf(many);
       }(),
       hidden(128)},
      // More than a pipe holds: the stream is read on to its end.
      {std::string(3000 * 128, '\0') + "b\r\n", hidden(128 + 3000 * 128)},
  };
  for (const Tail& tail : tails) {
    SCOPED_TRACE(tail.listed);
    Outcome t = run({"--check", file("T", logOf(one) + tail.after)});
    EXPECT_EQ(listed(t.out), tail.listed);
    const std::string bytes = logOf(one) + tail.after;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
      EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      ::close(ends[1]);
    });
    Outcome piped = run({"--check", "-"}, {}, {}, ends[0]);
    writer.join();
    ::close(ends[0]);
    std::string fromPipe = tail.listed;
    if (fromPipe.rfind("T:", 0) == 0) fromPipe.replace(0, 1, "-");
    EXPECT_EQ(listed(piped.out), fromPipe) << "through a pipe";
    // CSV and JSON judge the tail the same way.
    const bool anomaly = tail.listed != "no anomalies\n";
    EXPECT_EQ(run({"--check", "--format", "csv", "T"}).out.find("\r\nanomaly,T,") != std::string::npos, anomaly);
    nlohmann::json document = nlohmann::json::parse(run({"--check", "--format", "json", "T"}).out);
    EXPECT_EQ(document["anomalies"].size(), anomaly ? 1u : 0u);
    if (anomaly) {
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
  auto job = [](const std::string& date, const std::string& start, const std::string& minutes) {
    return record(date, start, "JS", "LEDGER", "", minutes, "0");
  };
  const std::string earlier = "P:2: date earlier than the previous record's\n";
  const std::string overlaps = "P:2: job overlaps the previous one\n";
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
    EXPECT_EQ(listed(p.out), pair.listed);
  }
  // A number not in the form the programs write counts as the logger's
  // reader takes it, and is listed with that value.
  const struct {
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
    const std::string log = file("N", logOf(record("01-01-2024", "09:00", "JS", "A,B", "", n.business, n.nonBusiness)));
    Outcome c = run({"--check", log});
    EXPECT_EQ(listed(c.out), n.listed.empty() ? "no anomalies\n" : n.listed);
    EXPECT_EQ(c.err, "");
    EXPECT_NE(run({"--format", "csv", log}).out.find("\r\ntotal,,,1,"), std::string::npos);
  }
  r = run({"--check", "--format", "csv", file("M", logOf(lines))});
  EXPECT_EQ(r.out.substr(0, r.out.find(",records,")), "row,file,month");
  EXPECT_NE(r.out.find("\r\nanomaly,M,,,,,,,,,,,,,,4,negative non-business minutes,,\r\n"), std::string::npos)
      << r.out;
}

TEST_F(Tmreport, RecordsListing) {
  std::string log = file("L", logOf(sample));
  Outcome r = run({"--records", "--format", "csv", "--from", "2024-01-31", log});
  // The records in place of the groups, then the statement's rows.
  EXPECT_EQ(withoutAbout(r.out),
            "row,file,line,start,stop,name,program,comments,records,total_minutes,total_hours,business_minutes,"
            "business_hours,non_business_minutes,non_business_hours,business_share,first_day,last_day,damaged_lines,"
            "error,fact,value\r\n"
            "record,L,3,2024-02-01T00:00,2024-02-01T01:00,\u00C4B,WP,\"a, b\",,60.00,,60.50,,-0.50,,,,,,,,\r\n"
            "record,L,4,2024-02-29T23:30,2024-03-01T01:30,JS,CAD,late,,120.00,,120.00,,0.00,,,,,,,,\r\n"
            "file,L,,,,,,,2,180.00,3.00,180.50,3.01,-0.50,-0.01,100.3,2024-02-01,2024-02-29,2,,,\r\n"
            "total,,,,,,,,2,180.00,3.00,180.50,3.01,-0.50,-0.01,100.3,2024-02-01,2024-02-29,2,,,\r\n");
}

}  // namespace
}  // namespace timelog::report
