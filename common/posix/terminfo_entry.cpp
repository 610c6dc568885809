#include "terminfo_entry.h"

#include <string>

#if TIMELOG_TERMINFO
#include <unistd.h>
// The library's header defines a macro for every capability; nothing of ours
// is included after it.
#include <term.h>
#endif

namespace timelog {

#if TIMELOG_TERMINFO

namespace {

// A string capability, empty where the entry lacks it. tigetstr answers a
// null pointer for one missing and (char*)-1 for a name that is no string;
// user-defined names (kLFT5, Cs) are looked up the same way.
std::string stringCapability(std::string_view name) {
  std::string key(name);
  const char* value = tigetstr(key.c_str());
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

}  // namespace

TerminalEntry readTerminfoEntry(const std::vector<std::string_view>& keyCapabilities) {
  TerminalEntry entry;
  int error = 0;
  // With an error pointer a missing TERM or entry is answered (0 for done,
  // error 1 for an entry found), not printed.
  if (setupterm(nullptr, STDOUT_FILENO, &error) != 0 || error != 1) return entry;
  entry.found = true;
  for (std::string_view name : keyCapabilities) {
    std::string value = stringCapability(name);
    if (!value.empty()) entry.keys.emplace_back(name, value);
  }
  entry.keypadOn = stringCapability("smkx");
  entry.keypadOff = stringCapability("rmkx");
  entry.backgroundColourErase = tigetflag("bce") > 0;
  entry.cursorColour = stringCapability("Cs");
  entry.cursorColourReset = stringCapability("Cr");
  del_curterm(cur_term);
  return entry;
}

#else

TerminalEntry readTerminfoEntry(const std::vector<std::string_view>&) { return {}; }

#endif

}  // namespace timelog
