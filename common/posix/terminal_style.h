// The renderer's style for the terminal at hand: the locale's character set,
// colours unless NO_COLOR asks for none, and what the terminal's entry says.
#pragma once

#include "charset.h"
#include "terminal_entry.h"
#include "terminal_output.h"

namespace timelog {

// A program that reads keys also puts the keypad in its application mode,
// and shows the cursor in the text's colour where the entry can set and
// reset it (Cs and Cr) and colours are used.
TerminalStyle terminalStyle(const TerminalEntry& entry, Charset charset, bool colour, bool readsKeys);

}  // namespace timelog
