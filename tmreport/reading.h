// Reading the logs into a statement: the files one after the other, each
// regular one read by position by every thread at once, a stream read in
// order; each thread tallies the chunks it reads, and what depends on the
// order of the lines is handed on chunk by chunk in file order.
#pragma once

#include <ostream>

#include "disk.h"
#include "options.h"
#include "statement.h"

namespace timelog::report {

// Reads every file of the options through `disk`. Damaged lines and
// unreadable files are reported on `err`; `input` is the disk's handle that
// "-" stands for.
Statement readStatement(const ReportOptions& options, Disk& disk, int input, std::ostream& err, Listing& listing);

}  // namespace timelog::report
