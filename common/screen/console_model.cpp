/*
 * Changes the console's model in memory: cells, cursor, colours and the plain line under way.
 * Placing the cursor, clearing and ending a line each close the plain line first, so texts from
 * different places do not run together. Closed lines gather in plainReady until they are sent.
 */
#include "console_model.h"

#include <algorithm>

#include "failure.h"

namespace timelog {

namespace {

void blankRow(ConsoleState& console, int row) {
  for (int column = 1; column <= screenColumns; ++column) console.screen.at(row, column) = Cell{' ', console.fillAttr};
}

}  // namespace

void endPlainLine(ConsoleState& console) {
  std::string& text = console.plainText;
  if (text.empty()) return;
  auto decoration = [](char c) {
    auto code = static_cast<std::uint8_t>(c);
    return code == ' ' || code == '_' || (code >= 0xB3 && code <= 0xDA);
  };
  if (!std::all_of(text.begin(), text.end(), decoration)) {
    // Some character here is not decoration, so it is not a blank either, and both searches find a
    // place.
    std::size_t first = text.find_first_not_of(' ');
    std::size_t last = text.find_last_not_of(' ');
    console.plainReady.push_back(text.substr(first, last - first + 1));
  }
  text.clear();
}

void moveCursor(ConsoleState& console, int row, int column) {
  int lastRow = console.labelLine ? screenRows - 1 : screenRows;
  // With the label line on, row 25 is refused.
  if (row < 1 || row > lastRow || column < 1 || column > screenColumns) {
    failWith(FailureKind::illegalFunctionCall, Place::moveCursorRange);
  }
  endPlainLine(console);
  console.screen.cursorRow = row;
  console.screen.cursorColumn = column;
}

void setColours(ConsoleState& console, int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    failWith(FailureKind::illegalFunctionCall, Place::setColoursRange);
  }
  // Foreground 17 on background 1 gives 16 + 1 + 128 = 0x91; the top bit is the blink.
  auto attr = static_cast<std::uint8_t>((background % 8) * 16 + foreground % 16 + (foreground >= 16 ? 0x80 : 0));
  console.textAttr = attr;
  console.fillAttr = attr;
}

void clearScreen(ConsoleState& console) {
  endPlainLine(console);
  for (int row = 1; row <= screenRows; ++row) blankRow(console, row);
  // The label line is never switched on, so there is none to draw again.
  console.screen.cursorRow = 1;
  console.screen.cursorColumn = 1;
}

bool endLine(ConsoleState& console) {
  endPlainLine(console);
  ScreenModel& screen = console.screen;
  screen.cursorColumn = 1;
  if (screen.cursorRow < scrollingRows) {
    ++screen.cursorRow;
    return false;
  }
  // Rows 2 to 24 move up over row 1, and row 25 stays as it is. The forward copy suits the overlap
  // because the target starts before the source.
  std::copy(screen.cells.begin() + screenColumns, screen.cells.begin() + scrollingRows * screenColumns,
            screen.cells.begin());
  blankRow(console, scrollingRows);
  screen.cursorRow = scrollingRows;
  return true;
}

int rowAfterScroll(int row) { return row <= scrollingRows ? row - 1 : row; }

void keyLabelsOff(ConsoleState& console) {
  // With the label line already off, row 25 may hold ordinary text, which blanking would wipe.
  if (!console.labelLine) return;
  console.labelLine = false;
  blankRow(console, screenRows);
}

}  // namespace timelog
