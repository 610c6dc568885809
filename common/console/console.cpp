/*
 * Writes a run's text into the screen model and, when the platform's screen is no terminal, also
 * collects it as plain text. showText picks the starting row, writeCharacter stores or acts on
 * each code, and endLine is called for every move to a new row. A tone is held only as the time it
 * ends, which the next tone waits for. consoleStart must run before the rest, because it replaces
 * the whole ConsoleState.
 */
#include "console.h"

#include <algorithm>
#include <cmath>

#include "context.h"
#include "failure.h"

namespace timelog {

namespace {

// The codes that act when written instead of being stored in a cell.
enum WrittenControl : std::uint8_t {
  codeBell = 0x07,
  codeTab = 0x09,
  codeLineFeed = 0x0A,
  codeFormFeed = 0x0C,
  codeCarriageReturn = 0x0D,
  codeCursorRight = 0x1C,
  codeCursorLeft = 0x1D,
};

}  // namespace

std::int64_t ticksToNanos(double ticks) {
  // One tick is 65536 / 1193180 s.
  return static_cast<std::int64_t>(std::llround(ticks * 65536.0 * 1e9 / 1193180.0));
}

// A length of 75 gives 2.5 and so an indent of 3.
int centredIndent(int length) { return toWholeNumber(Number::round((80 - length) * 0.5)); }

void consoleStart(Context& ctx) {
  ConsoleState& console = ctx.console;
  console = ConsoleState{};
  // This has to follow the reset above, which would put the flag back to its default.
  console.plainLines = !ctx.platform.screenIsTerminal();
  clearScreen(ctx);
  console.screen.cursorVisible = false;
  ctx.keys.breakFlag = false;
}

void writeCharacter(Context& ctx, std::uint8_t code) {
  ScreenModel& screen = ctx.console.screen;
  switch (code) {
    case codeBell:
      beep(ctx);
      return;
    case codeLineFeed:
    case codeCarriageReturn:
      endLine(ctx);
      return;
    case codeFormFeed:
      clearScreen(ctx);
      return;
    case codeCursorRight:
      if (++screen.cursorColumn > screenColumns) endLine(ctx);
      return;
    case codeCursorLeft:
      if (screen.cursorColumn > 1) {
        --screen.cursorColumn;
      } else if (screen.cursorRow > 1) {
        --screen.cursorRow;
        screen.cursorColumn = screenColumns;
      }
      return;
    case codeTab:
      // Each blank goes through the default path below, so tabs reach the plain text as blanks:
      // column 5 gives four and stops at 9.
      do {
        writeCharacter(ctx, ' ');
      } while (screen.cursorColumn % 8 != 1);
      return;
    default:
      break;
  }
  screen.at(screen.cursorRow, screen.cursorColumn) = Cell{code, ctx.console.textAttr};
  // Codes handled in the switch return before this, so only stored characters are added here.
  if (ctx.console.plainLines) ctx.console.plainText += static_cast<char>(code);
  if (++screen.cursorColumn > screenColumns) endLine(ctx);
}

void showText(Context& ctx, const std::string& text) {
  const ScreenModel& screen = ctx.console.screen;
  int left = screenColumns - screen.cursorColumn + 1;
  if (screen.cursorColumn != 1 && (static_cast<int>(text.size()) > left || text.size() >= 256)) endLine(ctx);
  for (char c : text) writeCharacter(ctx, static_cast<std::uint8_t>(c));
}

void beep(Context& ctx) { playTone(ctx, 800, Number::round(4)); }

void playTone(Context& ctx, int frequency, Number ticks) {
  double duration = ticks.value();
  if (frequency < 37 || frequency > 32767 || duration < 0 || duration >= 65536) {
    failWith(FailureKind::illegalFunctionCall, Place::playToneRange);
  }
  if (duration == 0) {
    ctx.console.toneEnd = 0;
    return;
  }
  // Anything from 2048 up to the 65536 limit is held to 65535 units of 1/32 tick, just under 2048
  // ticks. At the other end, 0.01 tick floors to 0 units and is raised to 1.
  if (duration >= 2048) duration = 65535.0 / 32;
  // Durations are held to 1/32 of a tick.
  double units = std::max(1.0, std::floor(duration * 32));
  if (ctx.platform.monotonicNanos() < ctx.console.toneEnd) waitUntil(ctx, ctx.console.toneEnd);
  // The clock is read again because the wait may have taken time. Four ticks last about 220 ms.
  ctx.console.toneEnd = ctx.platform.monotonicNanos() + ticksToNanos(units / 32);
  // Tones above hearing are the programs' silent pauses; any other rings the bell.
  if (frequency < 20000) ++ctx.console.screen.bells;
}

void capitalsLockOn(Context& ctx) {
  if (!ctx.platform.keysFromTerminal()) return;
  if (!ctx.platform.setKeyboardCapitalsLock()) ctx.console.swapLetterCase = true;
}

}  // namespace timelog
