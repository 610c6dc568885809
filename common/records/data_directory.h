// TIMELOG_DIR: the directory of the data files (the start record, the usage
// log and its journal) for every program. Unset or empty, they are in the
// current directory under their bare names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "disk.h"

namespace timelog {

inline constexpr const char* dataDirectoryVariable = "TIMELOG_DIR";

// The data file `name` in `directory`: the bare name when the directory is
// empty (the current directory), else the directory, one slash and the name.
std::string dataFilePath(const std::string& directory, const std::string& name);

// Checks through `disk` that TIMELOG_DIR's value is a directory whose files
// can be reached. Returns nothing when it is (or the value is empty), else
// the line for standard error that names the value and what is wrong:
// "tmlog: TIMELOG_DIR '/nope': No such file or directory".
std::optional<std::string> dataDirectoryProblem(Disk& disk, std::string_view program, const std::string& directory);

// The exit status of a run refused for a TIMELOG_DIR that is not a directory.
inline constexpr int dataDirectoryStatus = 1;

}  // namespace timelog
