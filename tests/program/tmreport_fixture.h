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

// The rows of a CSV without quoted fields, by the header's names.
inline std::vector<std::map<std::string, std::string>> csvTable(const std::string& csv) {
  std::vector<std::map<std::string, std::string>> table;
  std::istringstream lines(csv);
  std::vector<std::string> header;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line.substr(0, line.size() - 1) + ",");
    std::vector<std::string> fields;
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    if (header.empty()) {
      header = fields;
      continue;
    }
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < fields.size() && i < header.size(); ++i) row[header[i]] = fields[i];
    table.push_back(std::move(row));
  }
  return table;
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
