// What the renderer is told of the terminal, from its entry, the colours
// wanted and whether the program reads keys.
#include "terminal_style.h"

#include <gtest/gtest.h>

namespace timelog {
namespace {

// Runs terminalStyle over a table of entries and flags; charset, colour and backgroundColourErase
// are expected to come through unchanged in each case.
TEST(TerminalStyle, FromTheEntry) {
  TerminalEntry full;
  full.found = true;
  full.keypadOn = "\x1b[?1h\x1b=";
  full.keypadOff = "\x1b[?1l\x1b>";
  full.backgroundColourErase = false;
  // %p1%s is where the colour's text goes: the first case expects rgb:aa/aa/aa in its place.
  full.cursorColour = "\x1b]12;%p1%s\x07";
  full.cursorColourReset = "\x1b]112\x07";
  // Differs from full in the reset alone, so the empty cursorOn expected in its case can only come
  // from that.
  TerminalEntry noReset = full;
  noReset.cursorColourReset.clear();
  struct Case {
    const char* name;
    // Held by reference: full, noReset and none must outlive the table.
    const TerminalEntry& entry;
    bool colour;
    bool readsKeys;
    const char* keypadOn;
    const char* cursorOn;
    const char* cursorOff;
  };
  const TerminalEntry none;
  const Case cases[] = {
      {"every capability", full, true, true, "\x1b[?1h\x1b=", "\x1b]12;rgb:aa/aa/aa\x07", "\x1b]112\x07"},
      {"no keys read: keypad and cursor left alone", full, true, false, "", "", ""},
      {"no colours: the cursor keeps the terminal's", full, false, true, "\x1b[?1h\x1b=", "", ""},
      {"a cursor colour that cannot be reset is not set", noReset, true, true, "\x1b[?1h\x1b=", "", ""},
      {"no entry", none, true, true, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalStyle style = terminalStyle(c.entry, Charset::latin1, c.colour, c.readsKeys);
    EXPECT_EQ(style.charset, Charset::latin1);
    EXPECT_EQ(style.colour, c.colour);
    EXPECT_EQ(style.backgroundColourErase, c.entry.backgroundColourErase);
    EXPECT_EQ(style.keypadOn, c.keypadOn);
    // The keypad strings go as a pair: with no keys read both must be empty, though full has a
    // keypadOff.
    EXPECT_EQ(style.keypadOff, *c.keypadOn ? c.entry.keypadOff : "");
    EXPECT_EQ(style.cursorColourOn, c.cursorOn);
    EXPECT_EQ(style.cursorColourOff, c.cursorOff);
  }
}

}  // namespace
}  // namespace timelog
