// Bytes sent to the terminal for a tmstart run and a whole tmlog session,
// against an estimate of the fewest bytes that could draw the same screens
// on a terminal in an unknown state. Each screen costs the cheaper of its
// changes and an erase followed by its cells that are not blank; the changes
// cost the glyphs of the changed cells, a colour change where the colours
// differ from the cell drawn before, and between two runs of changed cells
// the cheaper of sending the cells between again and the shortest move that
// could get there. Set-up and release cost the colours and erase at the start
// and the cursor's visibility, the colour reset and auto-wrap (when the last
// column was written) at the end. A program that reads keys also switches
// the terminal's mouse reporting off; that is not drawing, and is not
// counted.
// A terminal without bce erases to its own background: there the set-up's
// erase is followed by every cell, and only the release erases (in the
// terminal's own colours, leaving the blanks in them).
#include <algorithm>
#include <cstdio>
#include <string>

#include "scripted_platform.h"
#include "terminal_output.h"
#include "code_page.h"
#include "tmlog.h"
#include "tmstart.h"

namespace {

using namespace timelog;

std::size_t digits(int n) { return n >= 10 ? 2 : 1; }

// The shortest CSI sequence that could move the cursor: a count or a
// position, each part left out when it is 1. Column 0: not known.
std::size_t moveBytes(int row, int column, int toRow, int toColumn) {
  std::size_t best = 3 + (toRow > 1 ? digits(toRow) : 0) + (toColumn > 1 ? 1 + digits(toColumn) : 0);
  auto count = [](int n) { return 3 + (n > 1 ? digits(n) : 0); };
  if (row == toRow && column > 0) best = std::min(best, count(std::abs(toColumn - column)));
  if (row == toRow) best = std::min(best, count(toColumn));  // to a column of the same row
  if (column == toColumn && column > 0) best = std::min(best, count(std::abs(toRow - row)));
  return best;
}

std::size_t glyphBytes(const Cell& cell) {
  std::string glyph;
  appendUtf8(glyph, glyphOf(cell.code));
  return glyph.size();
}

// ESC [ the changed parts m: 2 for a colour, 1 to blink, 2 to stop; from
// the terminal's own colours (-1), ESC [ 0 ; both colours, blink m.
std::size_t colourBytes(int from, int to) {
  if (from < 0) return 10 + ((to & 0x80) ? 2 : 0);
  std::size_t length = 0, parts = 0;
  auto part = [&](bool changed, std::size_t bytes) {
    if (changed) length += bytes, ++parts;
  };
  part((from & 0x0F) != (to & 0x0F), 2);
  part((from & 0x70) != (to & 0x70), 2);
  part((from & 0x80) != (to & 0x80), (to & 0x80) ? 1 : 2);
  return parts == 0 ? 0 : 3 + length + parts - 1;
}

struct Drawing {
  std::size_t bytes = 0;
  int row = 0, column = 0, attr = 0x07;
  bool lastColumn = false;
};

// The cells of `screen` that differ from `shown`, drawn from `state`; with
// `every`, all of them.
Drawing drawChanges(const ScreenModel& shown, const ScreenModel& screen, Drawing state, bool every = false) {
  for (int r = 1; r <= screenRows; ++r) {
    for (int c = 1; c <= screenColumns; ++c) {
      const Cell& cell = screen.at(r, c);
      if (!every && cell == shown.at(r, c)) continue;
      if (r != state.row || c != state.column) {
        std::size_t move = moveBytes(state.row, state.column, r, c);
        if (r == state.row && state.column > 0 && c > state.column) {
          std::size_t through = 0;
          for (int between = state.column; between < c; ++between) {
            const Cell& skipped = screen.at(r, between);
            through += skipped.attr == state.attr ? glyphBytes(skipped) : move;
          }
          move = std::min(move, through);
        }
        state.bytes += move;
      }
      state.bytes += colourBytes(state.attr, cell.attr);
      state.attr = cell.attr;
      state.bytes += glyphBytes(cell);
      state.row = r;
      state.column = c < screenColumns ? c + 1 : 0;
      state.lastColumn = state.lastColumn || c == screenColumns;
    }
  }
  return state;
}

std::size_t fewestBytes(const std::vector<testing::Frame>& frames, bool bce) {
  ScreenModel shown;
  Drawing state;
  // Origin mode off and the whole screen as the scroll region, so that the
  // cursor goes where it is sent, the colours, then the erase.
  state.bytes = 5 + 3 + 10 + 4;
  bool visible = true;
  bool every = !bce;
  for (const auto& frame : frames) {
    const ScreenModel& screen = frame.screen;
    bool last = &frame == &frames.back();
    Drawing changed = drawChanges(shown, screen, state, every);
    every = false;
    std::uint8_t blank = screen.at(screenRows, screenColumns).attr;
    ScreenModel erased;
    for (Cell& cell : erased.cells) cell = Cell{' ', blank};
    Drawing afterErase = state;
    if (bce) {
      afterErase.bytes += 4 + colourBytes(state.attr, blank);
      afterErase.attr = blank;
    } else {
      afterErase.bytes += 8;
      afterErase.attr = -1;
    }
    afterErase = drawChanges(erased, screen, afterErase);
    state = (bce || last) && afterErase.bytes < changed.bytes ? afterErase : changed;
    shown.cells = screen.cells;
    state.bytes += static_cast<std::size_t>(screen.bells);
    if (screen.cursorRow != state.row || screen.cursorColumn != state.column) {
      state.bytes += moveBytes(state.row, state.column, screen.cursorRow, screen.cursorColumn);
      state.row = screen.cursorRow;
      state.column = screen.cursorColumn;
    }
    if (screen.cursorVisible != visible && &frame != &frames.back()) {
      state.bytes += 6;
      visible = screen.cursorVisible;
    }
  }
  return state.bytes + (state.attr >= 0 ? 4 : 0) + (visible ? 0 : 6) + (state.lastColumn ? 5 : 0);
}

std::size_t rendererBytes(const std::vector<testing::Frame>& frames, bool keysRead, bool bce) {
  TerminalStyle style;
  style.backgroundColourErase = bce;
  TerminalOutput output(style, keysRead);
  std::size_t total = 0;
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) total += output.render(frames[i].screen).size();
  return total + output.release(frames.back().screen).size();
}

void report(const char* name, const testing::ScriptedPlatform& platform, bool keysRead) {
  for (bool bce : {true, false}) {
    std::size_t sent = rendererBytes(platform.frames(), keysRead, bce);
    std::size_t fewest = fewestBytes(platform.frames(), bce);
    std::printf("%s%s\t%zu\t%zu\t%.2f\n", name, bce ? "" : " (no bce)", sent, fewest,
                static_cast<double>(sent) / static_cast<double>(fewest));
  }
}

}  // namespace

int main() {
  std::printf("run\tbytes sent\tfewest bytes\tratio\n");
  testing::ScriptedPlatform start;
  start.clock = ClockReading{1988, 3, 14, 9, 5, 0, 0};
  testing::run(start, runTmstart, "tmstart");
  report("tmstart", start, false);

  testing::ScriptedPlatform session;
  session.files.put("TMSTRT.DTA", start.files.bytes("TMSTRT.DTA"));
  session.clock = ClockReading{1988, 3, 14, 11, 20, 0, 0};
  for (const char* line : {"j", "s", "\r", "l", "e", "d", "g", "e", "r", "\r", "\r", "\r", "3", "0", "\r"}) {
    session.type(line);
  }
  testing::run(session, runTmlog);
  report("tmlog session", session, true);
  return 0;
}
