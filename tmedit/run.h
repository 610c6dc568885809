// tmedit: the usage log corrected in the person's editor, checked, and
// installed under the log's lock with every record appended meanwhile kept;
// each correction recorded first in the journal beside the log, and the
// last one still in force taken back with --undo.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "disk.h"
#include "editor_host.h"
#include "file_lock.h"

namespace timelog::edit {

// Runs tmedit with its arguments (without the program's name). Returns the
// exit status: 0 installed or no change, 1 refused or failed with the log
// untouched, 2 a usage error, 130 after Ctrl-C with the log untouched.
int runTmedit(const std::vector<std::string>& args, Disk& disk, EditorHost& host, LockPause& pause, std::ostream& out,
              std::ostream& err);

}  // namespace timelog::edit
