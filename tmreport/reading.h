// Reading the logs into a statement: the files one after the other, each
// regular one read by position by every thread at once, a stream read in
// order; each thread tallies the chunks it reads, and what depends on the
// order of the lines is handed on chunk by chunk in file order.
#pragma once

#include <cstdint>
#include <ostream>

#include "disk.h"
#include "options.h"
#include "statement.h"

namespace timelog::report {

// The time between tries for a log's shared lock while another run writes
// the log, and the way to end that wait.
class LockPause {
 public:
  virtual ~LockPause() = default;
  // Milliseconds on a steady clock.
  virtual std::int64_t now() = 0;
  // Waits a little: false when the user ended the wait (Ctrl-C).
  virtual bool pause() = 0;
  // After the last pause of a wait.
  virtual void over() {}
};

// A pause of a few milliseconds that only time ends.
LockPause& timedLockPause();

// After this long without the lock, a run says why it waits.
inline constexpr std::int64_t lockNoticeAfter = 1000;  // milliseconds

// One thread per this many bytes of a regular log, up to the cores.
inline constexpr std::int64_t bytesPerThread = std::int64_t{8} << 20;

// Reads every file of the options through `disk`. Damaged lines and
// unreadable files are reported on `err`; `input` is the disk's handle that
// "-" stands for. A wait for a lock ended by the user ends the reading with
// the statement marked as interrupted.
Statement readStatement(const ReportOptions& options, Disk& disk, int input, std::ostream& err, Listing& listing,
                        LockPause& pause);

}  // namespace timelog::report
