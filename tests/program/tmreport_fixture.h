// What the tests of tmreport share: logs written as the logger writes them,
// a run of the program with its output kept, and a clock set by the test.
// Named, not anonymous, so that the fixture is one class in every file that
// holds tests of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "posix_disk.h"
#include "run.h"

namespace timelog::report {

// A clock that reads the day the test sets.
struct SetClock : Clock {
  ClockReading reading{2026, 12, 24, 12, 0, 0, 0};
  ClockReading readClock() override { return reading; }
};

struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
};

inline std::string record(const std::string& date, const std::string& start, const std::string& name,
                          const std::string& program, const std::string& comments, const std::string& business,
                          const std::string& nonBusiness) {
  return "\"" + date + "\",\"START= " + start + "\",\"" + name + "\",\"" + program + "\",\"" + comments + "\"," +
         business + "," + nonBusiness + "\r\n";
}

// A usage log as the logger leaves it: the lines, the end mark, zero bytes
// to the end of its block.
inline std::string logOf(const std::string& lines) {
  std::string data = lines + "\x1A";
  data.append((128 - data.size() % 128) % 128, '\0');
  return data;
}

class Tmreport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tmreport-test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Files named as a user would, relative to the current directory.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  std::string file(const std::string& name, const std::string& data) {
    std::ofstream(name, std::ios::binary) << data;
    return name;
  }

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
  SetClock clock_;
  std::string dir_;
  std::filesystem::path previous_;
};

// The fields of each line of a CSV (RFC 4180, CR LF), quotes taken off.
inline std::vector<std::vector<std::string>> csvLines(const std::string& csv) {
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> fields{""};
  bool quoted = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    char c = csv[i];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < csv.size() && csv[i + 1] == '"') {
        fields.back() += csv[++i];
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
      lines.push_back(std::move(fields));
      fields = {""};
      ++i;
    } else {
      fields.back() += c;
    }
  }
  return lines;
}

// The rows of a CSV by the header's names, the statement's facts (rows
// "about") left out.
inline std::vector<std::map<std::string, std::string>> csvTable(const std::string& csv) {
  std::vector<std::map<std::string, std::string>> table;
  std::vector<std::vector<std::string>> lines = csvLines(csv);
  for (std::size_t line = 1; line < lines.size(); ++line) {
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < lines[line].size() && i < lines[0].size(); ++i) row[lines[0][i]] = lines[line][i];
    if (row["row"] != "about") table.push_back(std::move(row));
  }
  return table;
}

// A CSV statement without its facts (rows "about").
inline std::string withoutAbout(const std::string& csv) {
  std::string out;
  for (std::size_t from = 0; from < csv.size();) {
    std::size_t end = csv.find("\r\n", from);
    end = end == std::string::npos ? csv.size() : end + 2;
    if (csv.compare(from, 6, "about,") != 0) out += csv.substr(from, end - from);
    from = end;
  }
  return out;
}

// What a text statement says below its head, which ends at its first blank line.
inline std::string belowHead(const std::string& text) {
  std::size_t end = text.find("\n\n");
  return end == std::string::npos ? "(no head) " + text : text.substr(end + 2);
}

// What a text statement lists below its head and above its table.
inline std::string listed(const std::string& text) {
  std::string below = belowHead(text);
  return below.substr(0, below.find("month"));
}

inline std::string lastLine(const std::string& text) {
  std::size_t end = text.size() - 1;
  return text.substr(text.rfind('\n', end - 1) + 1, end - text.rfind('\n', end - 1) - 1);
}

// Quoted commas, fractional and negative minutes, a 24:00 start, a job over
// midnight, 29 February, a code page 437 name, a start used twice, damaged
// lines, and records hidden after the mark.
inline const std::string sample = record("01-01-2024", "09:00", "JS", "LEDGER", "", "90", "30") +
                                  record("01-01-2024", "09:00", "JS", "LEDGER", "again", "10", "0") +
                                  record("01-31-2024", "24:00", "\x8E" "B", "WP", "a, b", "60.5", "-.5") +
                                  record("02-29-2024", "23:30", "JS", "CAD", "late", "120", "0") +
                                  record("02-30-2024", "08:00", "JS", "LEDGER", "", "1", "2") +
                                  "\"03-01-2024\",\"START= 08:00\",\"JS\",\"LEDGER\",\"x\"y\",1,2\r\n";

}  // namespace timelog::report
