// A statement: the sums of the selected records by group, by file and in
// all, the period, the windows' shares, and the damage met. It is computed
// once from the tallies of the logs; the writers only render it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "group_key.h"
#include "anomalies.h"
#include "journal.h"
#include "period.h"
#include "shape.h"
#include "usage_log_reader.h"

namespace timelog::report {

struct Sums {
  std::int64_t records = 0;
  FixedMinutes business = 0;
  FixedMinutes nonBusiness = 0;
  std::int64_t firstDay = std::numeric_limits<std::int64_t>::max();
  std::int64_t lastDay = std::numeric_limits<std::int64_t>::min();

  FixedMinutes total() const { return business + nonBusiness; }
  void add(const LogRecord& record) {
    ++records;
    business += record.business;
    nonBusiness += record.nonBusiness;
    firstDay = std::min(firstDay, record.day);
    lastDay = std::max(lastDay, record.day);
  }
  void merge(const Sums& other) {
    records += other.records;
    business += other.business;
    nonBusiness += other.nonBusiness;
    firstDay = std::min(firstDay, other.firstDay);
    lastDay = std::max(lastDay, other.lastDay);
  }
};

struct Group {
  std::vector<KeyPart> key;
  Sums sums;
};

struct FileSummary {
  std::string name;
  Sums sums;
  std::int64_t damaged = 0;
  int error = 0;  // the errno value (or failure.h's) that ended its reading: no figures then
  std::optional<std::size_t> sameAs;  // a second name of the file of that index, not read again
  // What tells the bytes read apart: their number, the records among them
  // (selected or not) and their SHA-256 in lower-case hex (empty when the
  // file could not be read).
  std::int64_t bytes = 0;
  std::int64_t fileRecords = 0;
  std::string sha256;
  // Set when the log has a journal that could be read: what its
  // corrections in force did, and the journal's name.
  std::optional<CorrectionSummary> corrections;
  std::string journal;
};

// The lowest and highest business-use share over every run of `days`
// consecutive days of the period; runs with no use have no share. A period
// with an open end that no record closes has no length, and no run in it
// has any use.
struct WindowShares {
  int days = 0;
  std::optional<std::int64_t> periodDays;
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
  // What --check lists over the whole logs, whatever the selection, by kind.
  AnomalyCounts anomalies;
  // The records corrected in the logs read with a journal; nothing when no
  // log read has one.
  std::optional<std::int64_t> correctedRecords;
  bool unreadable = false;
  bool interrupted = false;  // the user ended a wait for a log's lock
  // The days it covers: the selected days, an open end closed by the day of
  // the first or the last record.
  DayRange period;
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

  FixedMinutes total() const { return business + nonBusiness; }
  // Minutes since day 0: the start, and the stop the whole minutes after it.
  std::int64_t start() const;
  std::int64_t stop() const;
};

// What --records and --check list, in file order, as it is read.
class Listing {
 public:
  virtual ~Listing() = default;
  virtual void record(const std::string& file, const ListedRecord& record) = 0;
  virtual void anomaly(const std::string& file, std::int64_t line, const char* text) = 0;
  // What --check says of a file as a whole, after its anomalies: the
  // corrections its journal holds. The text's bytes are as the journal has them.
  virtual void fileNote(const std::string& file, const std::string& text) = 0;
};

// "1 correction", "2 corrections".
std::string correctionsText(int corrections);

// The selected use of one day, for the windows.
struct DayUse {
  FixedMinutes business = 0;
  FixedMinutes total = 0;
};

// What the tallies of every thread add up to.
struct TallySums {
  std::unordered_map<std::string, Sums> groups;  // by encoded key
  std::vector<Sums> files;
  std::map<std::int64_t, DayUse> days;
};

// The statement's groups, files, total, period and windows from the sums
// of the records selected from `days`; `statement` already holds the files'
// names, damage and readability; a second name of a file is left out of its
// files.
void completeStatement(const StatementShape& shape, const DayRange& days, const TallySums& sums, Statement& statement);

}  // namespace timelog::report
