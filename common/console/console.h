// The 25x80 text console of a program run: the writing and fitting rules of
// text, and the tone queue used for beeps and silent pauses. The operations
// that touch only the model are in console_model.h; here they also take the
// run's context, as the programs call them.
#pragma once

#include <cstdint>
#include <string>

#include "console_model.h"
#include "context.h"
#include "value_text.h"

namespace timelog {

inline constexpr int silentFrequency = 32767;

inline void moveCursor(Context& ctx, int row, int column) { moveCursor(ctx.console, row, column); }
inline void setColours(Context& ctx, int foreground, int background) {
  setColours(ctx.console, foreground, background);
}
inline void clearScreen(Context& ctx) { clearScreen(ctx.console); }
inline bool endLine(Context& ctx) { return endLine(ctx.console); }
inline void keyLabelsOff(Context& ctx) { keyLabelsOff(ctx.console); }

// The blanks that centre a text of `length` characters (0 to 80) in a row:
// (80 - length) x 0.5 to the nearest whole number, halves up, so an odd
// length has the larger half on its left.
int centredIndent(int length);

// The console as a run starts: blank, normal colours, cursor hidden at row 1,
// column 1, no break noticed.
void consoleStart(Context& ctx);
// The text at the cursor; it starts on a new line when it does not fit in
// the rest of the row (or has 256 characters or more) and the cursor is not
// in column 1.
void showText(Context& ctx, const std::string& text);
void beep(Context& ctx);
void playTone(Context& ctx, int frequency, Number ticks);
// Capitals lock for keys from a terminal: the keyboard's own where it can be
// set, else typed letters have their case swapped. Keys from a pipe or a
// file are taken as they are.
void capitalsLockOn(Context& ctx);

// Writes one character at the cursor: BEL beeps, LF and CR start a new line,
// FF clears the screen, 0x1C and 0x1D move the cursor right and left (left
// wrapping back to the row above), TAB writes blanks up to a column after a
// multiple of 8; any other code is stored with the text colours and the
// cursor moves on, to a new line past column 80.
void writeCharacter(Context& ctx, std::uint8_t code);

// The length of `ticks` clock ticks on the monotonic clock.
std::int64_t ticksToNanos(double ticks);

}  // namespace timelog
