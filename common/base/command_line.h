// The command line every program of the log takes: nothing, or one of
// --help (-h) and --version (-V). Anything else is a usage error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace timelog {

inline constexpr int exitUsage = 2;

// What --version prints: the program's name and the version of the build.
std::string versionLine(std::string_view name);

// With no arguments: nothing, and the program runs. Otherwise answers them
// and returns the exit status: the usage or the version on standard output,
// or a short usage on standard error for anything else (status 2). No file
// is touched in any of these cases.
std::optional<int> answerCommandLine(int argc, const char* const* argv, std::string_view name,
                                     std::string_view usage);

}  // namespace timelog
