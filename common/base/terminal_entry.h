// What the terminal's terminfo entry says about the keys and the screen, as
// read once at the start. Without an entry (no TERM, or none for it) every
// field keeps its default, which is what the programs assume of a terminal.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace timelog {

struct TerminalEntry {
  bool found = false;  // an entry for TERM was read
  // Key capability name and what the key sends, e.g. {"kdch1", "\x1b[3~"}; only those the entry has.
  std::vector<std::pair<std::string, std::string>> keys;
  std::string keypadOn;   // smkx
  std::string keypadOff;  // rmkx
  bool backgroundColourErase = true;  // bce; true without an entry
  std::string cursorColour;       // Cs as in the entry, not expanded (one string parameter)
  std::string cursorColourReset;  // Cr
};

}  // namespace timelog
