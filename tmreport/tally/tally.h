// The tally of the logs' lines: each thread reads chunks of whole lines into
// sums of its own (by group, by file, by day), and keeps what depends on the
// order of the lines (the check's findings, listed records) with the chunk,
// to be handed on in file order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "group_key.h"
#include "log_check.h"
#include "selection.h"
#include "shape.h"
#include "statement.h"
#include "usage_log_reader.h"

namespace timelog::report {

// What a chunk holds that depends on the order of the lines.
struct ChunkFindings {
  ChunkChecks checks;
  std::vector<ListedRecord> listed;
  std::int64_t records = 0;  // the lines that hold a record, selected or not
  // With no record in the chunk: its first line is damaged and reads as a
  // start-time record, which tells a file's kind when the chunk is its first.
  bool startRecordFirst = false;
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

// One thread's sums, on cache lines of their own. `commonPath`: the fast
// reader takes the lines in the common form.
class alignas(64) Tally {
 public:
  Tally(const Selection& selection, const StatementShape& shape, bool commonPath, std::size_t files);

  void tallyChunk(std::string_view chunk, std::size_t file, ChunkFindings& findings);
  void mergeInto(TallySums& sums) const;

 private:
  void add(const LogRecord& record, std::size_t file);

  const StatementShape& shape_;
  SelectionTest selection_;
  LogLineReader lineReader_;
  KeyEncoder keys_;
  GroupTable groups_;
  std::vector<Sums> files_;
  std::unordered_map<std::int64_t, DayUse> days_;
};

}  // namespace timelog::report
