// The console's model: the screen cells and cursor, the colours, the label
// line, and the operations that touch only them: placing the cursor, setting
// colours, clearing, and the new line that scrolls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen_model.h"

namespace timelog {

struct ConsoleState {
  ScreenModel screen;
  std::uint8_t textAttr = 0x07;
  std::uint8_t fillAttr = 0x07;
  bool labelLine = false;
  // When the sounding tone ends, on the monotonic clock; 0 when none sounds.
  std::int64_t toneEnd = 0;
  // Typed letters arrive with their case swapped (capitals lock in force and
  // not set on the keyboard itself).
  bool swapLetterCase = false;
  // With no screen to draw on from the start, each text shown becomes a plain
  // line: the characters written since the last line break or cursor
  // placement. Lines ended wait in `plainReady` until they are sent.
  bool plainLines = false;
  std::string plainText;
  std::vector<std::string> plainReady;
};

// Rows 1 to 25 (1 to 24 while the label line is on), columns 1 to 80; any
// other place is "Illegal function call".
void moveCursor(ConsoleState& console, int row, int column);
// Foreground 0-31 (16 and above blink), background 0-15 (taken modulo 8), for
// text and for what is blanked; any other is "Illegal function call".
void setColours(ConsoleState& console, int foreground, int background);
// All rows blank in the colours in force; the cursor to row 1, column 1.
void clearScreen(ConsoleState& console);

// Rows 1 to 24 scroll; row 25 never does.
inline constexpr int scrollingRows = 24;
// Cursor to column 1 of the next row; from row 24 or 25 rows 1 to 24 scroll
// up one instead and the cursor goes to row 24. Returns whether they scrolled.
bool endLine(ConsoleState& console);
// The row a cell of `row` is on after one scroll (rows above the screen go
// on counting down).
int rowAfterScroll(int row);
// Ends the plain line begun, when it is more than blanks, entry guides and
// box pieces; it is kept without its leading and trailing blanks.
void endPlainLine(ConsoleState& console);
void keyLabelsOff(ConsoleState& console);

}  // namespace timelog
