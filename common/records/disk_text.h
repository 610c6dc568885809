// A small file read whole through the disk, such as the journal beside a log.
#pragma once

#include <string>

#include "disk.h"

namespace timelog {

// Reads the file `name` (opened with openForReading, closed again) from its
// start to the length it has when opened, or to a read that comes back
// short, as of a file cut meanwhile. Returns 0 or the first error: ENOENT
// for a missing file, EFTYPE_NOT_REGULAR for a FIFO or a pipe, which is
// never read. `text` is left empty after an error.
int readWholeFile(Disk& disk, const std::string& name, std::string& text);

// The same for a file already open as `handle`, left open: from its start
// to its length now, or to a read that comes back short.
int readOpenFile(Disk& disk, int handle, std::string& text);

}  // namespace timelog
