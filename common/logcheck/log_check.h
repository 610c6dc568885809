// A usage log checked line by line by the rules of anomalies.h: the lines
// that hold no record, the anomalies of each record by itself and after the
// one before it, the lines ended by an LF alone, and what follows the end
// mark's block. A log is checked a chunk of lines at a time, by any thread,
// and the chunks are joined in file order, which gives the lines their
// numbers in the log; checkLog does it all for one open log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "anomalies.h"
#include "disk.h"
#include "log_chunks.h"
#include "log_end.h"
#include "usage_log_reader.h"

namespace timelog {

// What a chunk's lines were found to hold, by line of the chunk.
struct ChunkChecks {
  std::int64_t lines = 0;
  std::vector<std::pair<std::int64_t, LineDamage>> damages;
  std::int64_t lfOnlyLines = 0;  // lines ended by an LF alone
  std::int64_t firstLfOnly = 0;  // the first of them
  std::optional<CheckPoint> first;
  std::optional<CheckPoint> last;
  Anomalies anomalies;
};

// The check of a chunk's lines as LogLineReader reads them, one by one.
class ChunkCheck {
 public:
  explicit ChunkCheck(ChunkChecks& found) : found_(found) {}

  // The next line, as read: whether it holds a record. A line of zero bytes
  // only counts, but holds nothing.
  bool line(LineDamage damage, bool lfOnly, const LogRecord& record) {
    const std::int64_t line = ++found_.lines;
    if (damage == LineDamage::noData) return false;
    if (lfOnly && found_.lfOnlyLines++ == 0) found_.firstLfOnly = line;
    if (damage != LineDamage::none) {
      found_.damages.push_back({line, damage});
      return false;
    }
    checkRecordLine(record, line);
    return true;
  }
  // The chunk's line number of the last line read.
  std::int64_t lineNumber() const { return found_.lines; }
  // After the chunk's last line.
  void end() { found_.last = previous_; }

 private:
  void checkRecordLine(const LogRecord& record, std::int64_t line);

  ChunkChecks& found_;
  std::optional<CheckPoint> previous_;
};

// Where a log's check goes, with the log's line numbers, in file order.
class CheckReport {
 public:
  virtual ~CheckReport() = default;
  virtual void damaged(std::int64_t line, LineDamage damage) = 0;
  virtual void anomaly(std::int64_t line, const std::string& text) = 0;
};

// What follows the block of a log's end mark.
struct MarkTail {
  LogTail tail = LogTail::none;
  std::int64_t hiddenAt = 0;  // hidden data: their first byte
};

// The tail after the mark at `mark`, as the logger's append reads it: from
// the open regular file's end, or (with `stream`) from the stream read on to
// its end. A tail that cannot be read is taken as none.
MarkTail tailAfterMark(Disk& disk, int handle, std::int64_t mark, SequentialChunks* stream);

// One log's chunks joined in file order. Its anomalies are counted into
// `counts` as they are found, and reported only when `list` is set.
class FileCheck {
 public:
  explicit FileCheck(bool list) : list_(list) {}
  // Reports the chunk's damaged lines, and counts its anomalies with the one
  // between the chunk before and this one; returns the number in the log of
  // the line before the chunk's first.
  std::int64_t join(ChunkChecks& found, CheckReport& report, AnomalyCounts& counts);
  // After the last chunk: the LF-only lines and the tail after the mark.
  void end(const MarkTail& tail, CheckReport& report, AnomalyCounts& counts);

 private:
  const bool list_;
  std::int64_t lineBase_ = 0;
  std::optional<CheckPoint> previous_;
  std::int64_t lfOnlyLines_ = 0;
  std::int64_t firstLfOnly_ = 0;
};

// A finding of a log's check: its line and its text.
struct LineFinding {
  std::int64_t line = 0;
  std::string text;

  friend bool operator==(const LineFinding&, const LineFinding&) = default;
};

struct LogFindings {
  std::vector<LineFinding> damaged;
  std::vector<LineFinding> anomalies;
  AnomalyCounts counts;  // the anomalies by kind
  int error = 0;  // the errno value that ended the reading, or 0
};

// Checks the open log whole, a regular file by position or a stream in
// order: what tmreport --check lists of it.
LogFindings checkLog(Disk& disk, int handle);

// Checks record lines given without their line ends, as if each were ended
// by CR LF in a log: the damaged lines and the anomalies, by line number
// from 1.
LogFindings checkRecordLines(const std::vector<std::string>& lines);

}  // namespace timelog
