// The figures of a statement, read from the logs in one pass by one or more
// threads: each thread adds into tables of its own, and the parts that
// depend on the order of the lines (reports of damaged lines, anomalies,
// listed records) are handed on chunk by chunk in file order.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "options.h"
#include "usage_log_reader.h"

namespace timelog::report {

struct Sums {
  std::int64_t records = 0;
  FixedMinutes business = 0;
  FixedMinutes nonBusiness = 0;
  std::int64_t firstDay = std::numeric_limits<std::int64_t>::max();
  std::int64_t lastDay = std::numeric_limits<std::int64_t>::min();

  FixedMinutes total() const { return business + nonBusiness; }
  void add(const LogRecord& record);
  void merge(const Sums& other);
};

// One part of a group's key: a number (a day, a week, a month... or the
// file's index) or a text (a name or a program, code page 437).
struct KeyPart {
  std::int64_t number = 0;
  std::string text;
};

struct Group {
  std::vector<KeyPart> key;
  Sums sums;
};

struct FileSummary {
  std::string name;
  Sums sums;
  std::int64_t damaged = 0;
};

// The lowest and highest business-use share over every run of `days`
// consecutive days of the period; runs with no use have no share.
struct WindowShares {
  int days = 0;
  std::int64_t periodDays = 0;
  struct Extreme {
    FixedMinutes business = 0;
    FixedMinutes total = 0;
    std::int64_t firstDay = 0;
  };
  std::optional<Extreme> lowest;
  std::optional<Extreme> highest;
};

struct Statement {
  std::vector<Group> groups;  // in key order
  std::vector<FileSummary> files;
  Sums total;
  std::int64_t damaged = 0;
  bool unreadable = false;
  std::optional<std::int64_t> periodFrom;
  std::optional<std::int64_t> periodTo;
  std::optional<WindowShares> windows;
};

struct ListedRecord {
  std::int64_t line = 0;
  std::int64_t day = 0;
  int startMinute = 0;
  std::string userName;
  std::string programName;
  std::string comments;
  FixedMinutes business = 0;
  FixedMinutes nonBusiness = 0;
};

// What --records and --check list, in file order, as it is read.
class Listing {
 public:
  virtual ~Listing() = default;
  virtual void record(const std::string& file, const ListedRecord& record) = 0;
  virtual void anomaly(const std::string& file, std::int64_t line, const char* text) = 0;
};

// Reads every file of the options. Damaged lines and unreadable files are
// reported on `err`; `input` is the descriptor that "-" stands for.
Statement readStatement(const ReportOptions& options, int input, std::ostream& err, Listing* listing);

// Group key values for display.
std::int64_t isoWeekKey(std::int64_t day);  // ISO year * 100 + week
std::int64_t yearKey(std::int64_t day, int startMonth, int startDay);

}  // namespace timelog::report
