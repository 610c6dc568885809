// The 25x80 text console: cells, cursor, colours, the writing and fitting
// rules, scrolling, and the tone queue used for beeps and silent pauses.
#pragma once

#include <cstdint>
#include <string>

#include "platform.h"
#include "value_text.h"

namespace timelog {

struct Context;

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
};

inline constexpr int silentFrequency = 32767;

void consoleStart(Context& ctx);
void moveCursor(Context& ctx, int row, int column);
void setColours(Context& ctx, int foreground, int background);
void clearScreen(Context& ctx);
void showText(Context& ctx, const std::string& text);
void endLine(Context& ctx);
void keyLabelsOff(Context& ctx);
void beep(Context& ctx);
void playTone(Context& ctx, int frequency, Number ticks);
void capitalsLockOn(Context& ctx);

// Writes one character at the cursor: BEL beeps, LF and CR start a new line,
// FF clears the screen, 0x1C and 0x1D move the cursor right and left (left
// wrapping back to the row above), TAB writes blanks up to a column after a
// multiple of 8; any other code is stored with the text colours and the
// cursor moves on, to a new line past column 80.
void writeCharacter(Context& ctx, std::uint8_t code);
// Rows 1 to 24 scroll; row 25 never does.
inline constexpr int scrollingRows = 24;
// Cursor to column 1 of the next row; from row 24 or 25 rows 1 to 24 scroll
// up one instead and the cursor goes to row 24. Returns whether they scrolled.
bool newLine(Context& ctx);
// The row a cell of `row` is on after one scroll (rows above the screen go
// on counting down).
int rowAfterScroll(int row);

// The length of `ticks` clock ticks on the monotonic clock.
std::int64_t ticksToNanos(double ticks);

}  // namespace timelog
