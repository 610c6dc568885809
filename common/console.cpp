/*
 * Keeps a text screen in memory and one tone deadline, both inside the context's ConsoleState.
 * Text passes from showText, which decides whether to start on a new row, through writeCharacter,
 * which stores a cell or acts on a control code, to newLine, which moves down or scrolls.
 * consoleStart has to come first, since it replaces the whole state and blanks the cells.
 * Arguments out of range in moveCursor, setColours and playTone fail before any state is changed.
 */
#include "console.h"

#include <algorithm>
#include <cmath>

#include "context.h"
#include "failure.h"

namespace timelog {

std::string ScreenModel::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= screenColumns; ++column) text += static_cast<char>(at(row, column).code);
  return text;
}

namespace {

void blankRow(ConsoleState& console, int row) {
  for (int column = 1; column <= screenColumns; ++column) console.screen.at(row, column) = Cell{' ', console.fillAttr};
}

}  // namespace

std::int64_t ticksToNanos(double ticks) {
  // One tick is 65536 / 1193180 s.
  return static_cast<std::int64_t>(std::llround(ticks * 65536.0 * 1e9 / 1193180.0));
}

void consoleStart(Context& ctx) {
  ConsoleState& console = ctx.console;
  console = ConsoleState{};
  clearScreen(ctx);
  console.screen.cursorVisible = false;
  ctx.keys.breakFlag = false;
}

void moveCursor(Context& ctx, int row, int column) {
  // While the label line is on, its row is out of the cursor's reach.
  int lastRow = ctx.console.labelLine ? screenRows - 1 : screenRows;
  if (row < 1 || row > lastRow || column < 1 || column > screenColumns) {
    failWith(FailureKind::illegalFunctionCall, Place::moveCursorRange);
  }
  ctx.console.screen.cursorRow = row;
  ctx.console.screen.cursorColumn = column;
}

void setColours(Context& ctx, int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    failWith(FailureKind::illegalFunctionCall, Place::setColoursRange);
  }
  // The foreground's low four bits come first, the background takes the next three, and a
  // foreground of 16 or more sets the top bit. Foreground 20 on background 1 gives 16 + 4 + 0x80 =
  // 0x94; backgrounds 8 to 15 fold onto 0 to 7.
  auto attr = static_cast<std::uint8_t>((background % 8) * 16 + foreground % 16 + (foreground >= 16 ? 0x80 : 0));
  ctx.console.textAttr = attr;
  ctx.console.fillAttr = attr;
}

void clearScreen(Context& ctx) {
  ConsoleState& console = ctx.console;
  for (int row = 1; row <= screenRows; ++row) blankRow(console, row);
  // The label line is never switched on, so there is none to draw again.
  console.screen.cursorRow = 1;
  console.screen.cursorColumn = 1;
}

bool newLine(Context& ctx) {
  ScreenModel& screen = ctx.console.screen;
  screen.cursorColumn = 1;
  if (screen.cursorRow < scrollingRows) {
    ++screen.cursorRow;
    return false;
  }
  // Rows 2 to 24 move up one row. The target starts before the source, so a forward copy is valid
  // although the two overlap.
  std::copy(screen.cells.begin() + screenColumns, screen.cells.begin() + scrollingRows * screenColumns,
            screen.cells.begin());
  blankRow(ctx.console, scrollingRows);
  screen.cursorRow = scrollingRows;
  return true;
}

int rowAfterScroll(int row) { return row <= scrollingRows ? row - 1 : row; }

void writeCharacter(Context& ctx, std::uint8_t code) {
  ScreenModel& screen = ctx.console.screen;
  switch (code) {
    case 0x07:
      beep(ctx);
      return;
    case 0x0A:
    case 0x0D:
      newLine(ctx);
      return;
    case 0x0C:
      clearScreen(ctx);
      return;
    case 0x1C:
      // The cell passed over keeps its character and colours.
      if (++screen.cursorColumn > screenColumns) newLine(ctx);
      return;
    case 0x1D:
      if (screen.cursorColumn > 1) {
        --screen.cursorColumn;
      } else if (screen.cursorRow > 1) {
        --screen.cursorRow;
        screen.cursorColumn = screenColumns;
      }
      return;
    case 0x09:
      // At least one blank is written, even from a stop: column 9 gives eight blanks and ends at
      // 17. Past column 80 the new line sets column 1, which also ends the loop.
      do {
        writeCharacter(ctx, ' ');
      } while (screen.cursorColumn % 8 != 1);
      return;
    default:
      break;
  }
  screen.at(screen.cursorRow, screen.cursorColumn) = Cell{code, ctx.console.textAttr};
  // The wrap comes at once, so filling the last cell of row 24 already scrolls the screen.
  if (++screen.cursorColumn > screenColumns) newLine(ctx);
}

void showText(Context& ctx, const std::string& text) {
  const ScreenModel& screen = ctx.console.screen;
  int left = screenColumns - screen.cursorColumn + 1;
  // With the cursor in column 71 ten characters fit and an eleventh moves the whole text down.
  // From column 1 a new row would gain no space, so longer text just wraps in writeCharacter.
  if (screen.cursorColumn != 1 && (static_cast<int>(text.size()) > left || text.size() >= 256)) newLine(ctx);
  for (char c : text) writeCharacter(ctx, static_cast<std::uint8_t>(c));
}

void endLine(Context& ctx) { newLine(ctx); }

void keyLabelsOff(Context& ctx) {
  if (!ctx.console.labelLine) return;
  ctx.console.labelLine = false;
  blankRow(ctx.console, screenRows);
}

void beep(Context& ctx) { playTone(ctx, 800, Number::round(4)); }

void playTone(Context& ctx, int frequency, Number ticks) {
  double duration = ticks.value();
  if (frequency < 37 || frequency > 32767 || duration < 0 || duration >= 65536) {
    failWith(FailureKind::illegalFunctionCall, Place::playToneRange);
  }
  if (duration == 0) {
    // A zero duration drops the deadline without waiting for it, so the next tone starts at once.
    ctx.console.toneEnd = 0;
    return;
  }
  if (duration >= 2048) duration = 65535.0 / 32;
  // Durations are held to 1/32 of a tick.
  double units = std::max(1.0, std::floor(duration * 32));
  // An unfinished tone is waited out first, which makes successive tones follow one another; the
  // new tone itself is not waited for.
  if (ctx.platform.monotonicNanos() < ctx.console.toneEnd) waitUntil(ctx, ctx.console.toneEnd);
  ctx.console.toneEnd = ctx.platform.monotonicNanos() + ticksToNanos(units / 32);
  // Tones above hearing are the programs' silent pauses; any other rings the bell.
  if (frequency < 20000) ++ctx.console.screen.bells;
}

void capitalsLockOn(Context& ctx) {
  if (!ctx.platform.setKeyboardCapitalsLock()) ctx.console.swapLetterCase = true;
}

}  // namespace timelog
