#include "terminal_style.h"

#if TIMELOG_TERMINFO
#include <term.h>
#endif

namespace timelog {

namespace {

// The entry's Cs with the text's colour, the PC's light grey, as its one
// parameter, expanded by the terminfo library that read the entry; empty
// without it.
std::string cursorColourSetting(const std::string& capability) {
#if TIMELOG_TERMINFO
  const char* expanded = tiparm(capability.c_str(), "rgb:aa/aa/aa");
  return expanded != nullptr ? expanded : "";
#else
  (void)capability;
  return "";
#endif
}

}  // namespace

TerminalStyle terminalStyle(const TerminalEntry& entry, Charset charset, bool colour, bool readsKeys) {
  TerminalStyle style;
  style.charset = charset;
  style.colour = colour;
  style.backgroundColourErase = entry.backgroundColourErase;
  if (!readsKeys) return style;
  style.keypadOn = entry.keypadOn;
  style.keypadOff = entry.keypadOff;
  if (colour && !entry.cursorColour.empty() && !entry.cursorColourReset.empty()) {
    style.cursorColourOn = cursorColourSetting(entry.cursorColour);
    if (!style.cursorColourOn.empty()) style.cursorColourOff = entry.cursorColourReset;
  }
  return style;
}

}  // namespace timelog
