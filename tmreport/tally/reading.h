// Reading the logs into a statement: the files one after the other
// (log_files.h), each regular one read by position by every thread at once,
// a stream read in order; each thread tallies the chunks it reads, and what
// depends on the order of the lines is handed on chunk by chunk in file
// order (sequencer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "disk.h"
#include "file_lock.h"
#include "selection.h"
#include "shape.h"
#include "statement.h"

namespace timelog::report {

// What a statement is read for: the logs ("-" is standard input), which of
// their records count, and the statement's shape.
struct StatementRequest {
  std::vector<std::string> files;
  Selection selection;
  StatementShape shape;
};

// How the logs are read, which never changes a result: the fast reader for
// lines in the common form, the bytes a thread takes at a time, the pause
// between tries for a lock another run holds (by default one that only time
// ends), the threads (0: by the logs' size); and whether names go to stderr
// as UTF-8.
struct ReadingSetting {
  bool commonPath = true;
  std::size_t chunkSize = std::size_t{1} << 20;
  LockPause* lockPause = nullptr;
  unsigned threads = 0;
  bool utf8 = false;
  // TIMELOG_DIR, where the log read when none is named is; empty for the current directory.
  std::string dataDirectory = {};
};

// One thread per this many bytes of a regular log, up to the cores.
inline constexpr std::int64_t bytesPerThread = std::int64_t{8} << 20;

// Reads every log of the request through `disk`. Damaged lines and
// unreadable files are reported on `err`; `input` is the disk's handle that
// "-" stands for. A wait for a lock ended by the user ends the reading with
// the statement marked as interrupted.
Statement readStatement(const StatementRequest& request, const ReadingSetting& reading, Disk& disk, int input,
                        std::ostream& err, Listing& listing);

// Whether a log named (not "-") may have a journal, before any is read: one
// that cannot be opened for another reason than its absence counts. A
// listing begins the output while the logs are read, before the statement
// tells which logs have one.
bool anyJournal(const std::vector<std::string>& files, Disk& disk);

}  // namespace timelog::report
