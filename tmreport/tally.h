// The tally of the logs' lines: each thread reads chunks of whole lines into
// sums of its own (by group, by file, by day), and keeps what depends on the
// order of the lines (damaged lines, anomalies, listed records) with the
// chunk, to be handed on in file order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "anomalies.h"
#include "group_key.h"
#include "options.h"
#include "statement.h"
#include "usage_log_reader.h"

namespace timelog::report {

// What a chunk holds that depends on the order of the lines.
struct ChunkFindings {
  std::int64_t lines = 0;
  std::vector<std::pair<std::int64_t, LineDamage>> damages;  // by line of the chunk
  std::int64_t lfOnlyLines = 0;  // lines ended by an LF alone
  std::int64_t firstLfOnly = 0;  // the first of them, by line of the chunk
  std::optional<CheckPoint> first;
  std::optional<CheckPoint> last;
  Anomalies anomalies;
  std::vector<ListedRecord> listed;
};

// Groups by their encoded key in one flat table: open addressing, the keys
// kept in one pool, no allocation per record.
class GroupTable {
 public:
  Sums& at(std::string_view key);

  template <typename Visit>
  void forEach(Visit visit) const {
    for (const Entry& entry : entries_) visit(std::string_view(pool_.data() + entry.offset, entry.length), entry.sums);
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t entry = 0;  // index + 1; 0 for a free slot
  };
  struct Entry {
    std::uint64_t hash;
    std::size_t offset;
    std::size_t length;
    Sums sums;
  };
  void grow();

  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
  std::string pool_;
};

// Whether a text matched a pattern, looked up by the text as it stands in
// the read buffer, without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using MatchCache = std::unordered_map<std::string, bool, TextHash, std::equal_to<>>;

// One thread's sums, on cache lines of their own.
class alignas(64) Tally {
 public:
  Tally(const ReportOptions& options, std::size_t files);

  void tallyChunk(std::string_view chunk, std::size_t file, ChunkFindings& findings);
  void mergeInto(TallySums& sums) const;

 private:
  void check(const LogRecord& record, std::string_view content, std::int64_t line,
             std::optional<CheckPoint>& previous, ChunkFindings& findings) const;
  bool matches(const std::optional<std::string>& pattern, std::string_view text, MatchCache& cache);
  bool selected(const LogRecord& record);
  void add(const LogRecord& record, std::size_t file);

  const ReportOptions& options_;
  LogLineReader lineReader_;
  KeyEncoder keys_;
  GroupTable groups_;
  std::vector<Sums> files_;
  std::unordered_map<std::int64_t, DayUse> days_;
  std::optional<std::string> namePattern_;  // in capitals, as the texts are matched
  std::optional<std::string> programPattern_;
  MatchCache nameMatches_;
  MatchCache programMatches_;
};

}  // namespace timelog::report
