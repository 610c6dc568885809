// The terminfo entry for TERM, read with the terminfo library where the
// programs were built with it.
#pragma once

#include <string_view>
#include <vector>

#include "terminal_entry.h"

namespace timelog {

// The entry's strings for the key capabilities named, and its keypad, erase
// and cursor colour capabilities. No TERM, no entry for it, or a build
// without the library: an entry not found, with its defaults.
TerminalEntry readTerminfoEntry(const std::vector<std::string_view>& keyCapabilities);

}  // namespace timelog
