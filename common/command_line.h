// The two options every command answers: --help and --version, each only as
// the sole argument. Any other arguments are ignored.
#pragma once

#include <optional>
#include <string_view>

namespace timelog {

// Prints the usage or the version on standard output and returns the exit
// status when the arguments ask for one of them; nothing otherwise.
std::optional<int> answerStandardOption(int argc, const char* const* argv, std::string_view usage);

}  // namespace timelog
