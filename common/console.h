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
  int border = 0;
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

// Writes one character at the cursor by the per-code rules.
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
