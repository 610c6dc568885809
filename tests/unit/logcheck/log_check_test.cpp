#include "log_check.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fake_disk.h"
#include "posix_disk.h"
#include "run.h"
#include "value_text.h"

namespace timelog {
namespace {

std::string record(const std::string& date, const std::string& start, const std::string& minutes,
                   const std::string& comments = "") {
  return "\"" + date + "\",\"START= " + start + "\",\"JS\",\"LEDGER\",\"" + comments + "\"," + minutes + "\r\n";
}

// The lines, the end mark, zero bytes to the end of its 128-byte block.
std::string logOf(const std::string& lines) {
  std::string data = lines + "\x1A";
  data.append((128 - data.size() % 128) % 128, '\0');
  return data;
}

LogFindings checked(const std::string& data) {
  testing::FakeDisk disk;
  disk.put("L", testing::bytesOf(data));
  int handle = -1;
  EXPECT_EQ(disk.openForReading("L", handle), 0);
  LogFindings findings = checkLog(disk, handle);
  disk.close(handle);
  return findings;
}

// What tmreport --check says of the log: the anomalies on standard output
// and the damaged lines on stderr, as "line: text", with chunks of `chunk`
// bytes read by two threads (from a real file: the fake disk is not made
// for threads).
std::string tmreportCheck(const std::string& data, std::size_t chunk) {
  char path[] = "/tmp/log-check-test.XXXXXX";
  const int descriptor = ::mkstemp(path);
  EXPECT_GE(descriptor, 0);
  EXPECT_EQ(::write(descriptor, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(descriptor);
  PosixDisk disk;
  struct NoClock : Clock {
    ClockReading readClock() override { return {2026, 12, 24, 12, 0, 0, 0}; }
  } clock;
  std::ostringstream out, err;
  report::ReadingSetting reading;
  reading.chunkSize = chunk;
  runTmreport({"--check", "--threads", "2", path}, disk, clock, -1, out, err, {}, reading);
  ::unlink(path);
  const std::string name = std::string(path) + ":";
  std::string said;
  std::istringstream lines(err.str() + out.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name, 0) == 0) said += line.substr(name.size()) + "\n";
  }
  return said;
}

std::string textOf(const LogFindings& findings) {
  std::string text;
  for (const auto* list : {&findings.damaged, &findings.anomalies}) {
    for (const LineFinding& finding : *list) text += std::to_string(finding.line) + ": " + finding.text + "\n";
  }
  return text;
}

TEST(CheckLog, FindsWhatTheCheckRulesName) {
  const std::string data = logOf(record("03-14-1988", "09:00", "60,0") +                     // 1
                                 "\"03-14-1988\",\"START= 09:30\",\"JS\",\"WP\",\"\",10,0\n" +  // 2: overlap, LF only
                                 "not a record\r\n" +                                           // 3: damaged
                                 record("03-13-1988", "09:00", "1E1,-5") +                    // 4
                                 std::string(10, '\0') + "\r\n" +                             // 5: zero bytes only
                                 record("03-14-1988", "12:00", "5,0"));                       // 6
  const LogFindings findings = checked(data + "\"hidden\"\r\n");
  EXPECT_EQ(findings.error, 0);
  EXPECT_EQ(findings.damaged, (std::vector<LineFinding>{{3, "not 7 fields"}}))
      << "damage texts as the reader names them";
  const std::vector<LineFinding> anomalies = {
      {2, "job overlaps the previous one"},
      {4, "negative non-business minutes"},
      {4, "number in an unusual form: 1E1 read as 10.00"},
      {4, "date earlier than the previous record's"},
      {2, "1 line ends with LF only"},
      {7, "data after the end mark's block at byte 256 (possibly hidden records)"},
  };
  EXPECT_EQ(findings.anomalies, anomalies);
}

// Two logs put one after the other: readers stop at the first mark, and the
// second log's records are hidden behind it, from the block after the mark's.
// The first mark may lie within the blocks a log's end is read from, or
// further back, before a second log of many blocks.
TEST(CheckLog, ALogAfterALogIsHidden) {
  for (int secondRecords : {1, 40}) {
    SCOPED_TRACE(secondRecords);
    std::string lines;
    for (int i = 0; i < secondRecords; ++i) lines += record("03-15-1988", "09:00", "0,0");
    const std::string data = logOf(record("03-14-1988", "09:00", "60,0")) + logOf(lines);
    const LogFindings findings = checked(data);
    EXPECT_TRUE(findings.damaged.empty());
    EXPECT_EQ(findings.anomalies,
              (std::vector<LineFinding>{{2, "data after the end mark's block at byte 128 (possibly hidden records)"}}));
  }
}

// Lines without their ends, as a person edits them, checked as the log's
// lines would be: numbered from 1, the same texts, no line-end findings.
TEST(CheckLog, RecordLinesByTheSameRules) {
  auto line = [](const std::string& date, const std::string& start, const std::string& minutes) {
    std::string text = record(date, start, minutes);
    return text.substr(0, text.size() - 2);
  };
  const std::vector<std::string> lines = {line("03-14-1988", "09:00", "60,0"), "\"03-14-1988\",\"START= 9\"",
                                          line("03-14-1988", "09:30", "10,0"), line("03-14-1988", "09:30", "5,0")};
  const LogFindings findings = checkRecordLines(lines);
  EXPECT_EQ(findings.damaged, (std::vector<LineFinding>{{2, "not 7 fields"}}));
  EXPECT_EQ(findings.anomalies,
            (std::vector<LineFinding>{{3, "job overlaps the previous one"},
                                      {4, "same start as the previous record (a start record used twice)"}}));
  std::string log;
  for (const std::string& text : lines) log += text + "\r\n";
  EXPECT_EQ(textOf(findings), textOf(checked(logOf(log)))) << "the same findings as the log's own check";
}

// A job lasts its total minutes, business and non-business, from its start:
// non-business time makes it meet the next job, and a negative figure ends
// it sooner.
TEST(CheckLog, AJobLastsItsTotalMinutes) {
  auto line = [](const std::string& start, const std::string& minutes) {
    std::string text = record("03-14-1988", start, minutes);
    return text.substr(0, text.size() - 2);
  };
  const LogFindings findings = checkRecordLines({line("09:00", "10,50"), line("09:30", "60,-40"),
                                                 line("09:55", "5,0")});
  EXPECT_EQ(findings.anomalies,
            (std::vector<LineFinding>{{2, "negative non-business minutes"}, {2, "job overlaps the previous one"}}));
}

// Each line is checked as ended by CR LF: a CR at the end of its text is one
// of its own, with no LF after it.
TEST(CheckLog, RecordLinesEndedByCrLf) {
  std::string text = record("03-14-1988", "09:00", "60,0");
  text.erase(text.size() - 1);  // the LF: the text ends in the CR
  const LogFindings findings = checkRecordLines({text});
  EXPECT_EQ(findings.damaged, (std::vector<LineFinding>{{1, "CR without LF in the line"}}));
  EXPECT_EQ(textOf(findings), textOf(checked(logOf(text + "\r\n"))));
}

TEST(CheckLog, SaysWhatTmreportCheckSays) {
  // Hand-made logs, and random ones cut into chunks that split lines and
  // records pairs: the one-pass check and tmreport's threads agree.
  std::vector<std::string> logs = {
      "",
      logOf(""),
      record("01-01-2024", "09:00", "60,0"),  // no mark, no filler
      logOf(record("01-01-2024", "09:00", "60,0") + record("01-01-2024", "09:00", "5,0")),
      logOf(record("01-01-2024", "09:00", "60,0")) + std::string(512, '\0'),
  };
  std::mt19937 random(20270104);
  const std::vector<std::string> lines = {
      record("01-01-2024", "09:00", "60,0"), record("01-01-2024", "09:30", "60,0"),
      record("12-31-2023", "23:00", "90,-1"), record("01-02-2024", "24:00", "&H10,0"),
      "\"01-02-2024\",\"START= 08:00\",\"JS\",\"X\",\"\",1,2\n", "junk\r\n", std::string(600, 'x') + "\r\n",
      std::string(4, '\0') + "\r\n"};
  for (int i = 0; i < 40; ++i) {
    std::string body;
    const std::size_t count = 1 + random() % 60;
    for (std::size_t j = 0; j < count; ++j) body += lines[random() % lines.size()];
    std::string data = random() % 3 == 0 ? body : logOf(body);
    if (random() % 4 == 0) data += lines[random() % lines.size()];
    logs.push_back(data);
  }
  for (std::size_t i = 0; i < logs.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string expected = tmreportCheck(logs[i], 1024);
    EXPECT_EQ(textOf(checked(logs[i])), expected);
    if (i < 5) continue;
    EXPECT_NE(expected, "") << "a random log with nothing to find tests little";
  }
}

// The cheap test of the common forms never calls a number usual that the
// programs would write otherwise: random plain decimals of every decade
// below 10^8 and down to 10^-9, of 1 to 9 significant digits, some with a
// zero first or last, against the number reader and the number text
// themselves.
TEST(CheckRecord, TheUsualNumberFormIsTheProgramsOwn) {
  auto programs = [](const std::string& text) {
    auto number = Number::tryRound(scanNumber(text, 0, Precision::dual).value);
    return number && recordNumberText(*number) == text;
  };
  std::mt19937 random(20270104);
  auto digits = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + (i == 0 ? 1 + random() % 9 : random() % 10));
    return text;
  };
  int usual = 0;
  for (int i = 0; i < 300000; ++i) {
    // Significant digits and the place of the point among them, or the
    // zeros between the point and them.
    const int count = 1 + static_cast<int>(random() % 9);
    const int point = static_cast<int>(random() % 17) - 8;
    std::string significant = digits(count);
    std::string text = random() % 4 == 0 ? "-" : "";
    if (point <= 0) {
      text += (random() % 8 == 0 ? "0." : ".") + std::string(static_cast<std::size_t>(-point), '0') + significant;
    } else if (point >= count) {
      text += significant + std::string(static_cast<std::size_t>(point - count), '0');
    } else {
      text += significant.substr(0, static_cast<std::size_t>(point)) + "." + significant.substr(static_cast<std::size_t>(point));
    }
    if (random() % 16 == 0) text += text.find('.') == std::string::npos ? "." : "0";
    ASSERT_EQ(usualNumberForm(text), programs(text)) << text;
    usual += programs(text);
  }
  EXPECT_GT(usual, 100000) << "a test of texts that are hardly ever usual tests little";
  for (const char* text : {"0", "-0", "0.0", ".5", "-.5", "1.", "", "-", ".", "1E3", "&H10", " 5", "5 ", "8388609",
                           ".0009851", ".0000009", "8192.001", "9.999999"}) {
    EXPECT_EQ(usualNumberForm(text), programs(text)) << text;
  }
}

TEST(AnomalyCounts, TheirText) {
  AnomalyCounts counts;
  EXPECT_EQ(anomalyCountsText(counts), "");
  EXPECT_EQ(counts.total(), 0);
  counts.add(AnomalyKind::sameStart);
  counts.add(AnomalyKind::overlap);
  counts.add(AnomalyKind::overlap);
  EXPECT_EQ(anomalyCountsText(counts), "1 start used twice, 2 overlaps");
  for (AnomalyKind kind : {AnomalyKind::negativeNonBusiness, AnomalyKind::earlierDate, AnomalyKind::earlierDate,
                           AnomalyKind::unusualNumber}) {
    counts.add(kind);
  }
  counts.lfOnlyLines = 1;
  counts.hiddenData = 2;
  counts.unfinishedAppends = 1;
  EXPECT_EQ(anomalyCountsText(counts),
            "1 record with negative non-business minutes, 2 dates earlier than the previous record's, "
            "1 start used twice, 2 overlaps, 1 number in an unusual form, 1 line ended by LF only, "
            "2 logs with data after their end mark, 1 unfinished append");
  EXPECT_EQ(counts.total(), 11);
}

}  // namespace
}  // namespace timelog
