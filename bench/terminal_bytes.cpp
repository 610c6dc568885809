// Bytes sent to the terminal for a tmstart run and a whole tmlog session,
// against an estimate of the fewest bytes that could draw the same screens:
// the glyphs of the changed cells, the shortest cursor move to each run of
// changed cells, the shortest colour change, the bells and the cursor.
#include <cstdio>
#include <string>

#include "scripted_platform.h"
#include "terminal_output.h"
#include "code_page.h"
#include "tmlog.h"
#include "tmstart.h"

namespace {

using namespace timelog;

int digits(int n) { return n >= 10 ? 2 : 1; }

std::size_t fewestBytes(const std::vector<testing::Frame>& frames) {
  std::size_t total = 4;  // erase the screen once
  ScreenModel shown;
  int row = 1, column = 1;
  int attr = 0x07;
  bool visible = true;
  for (const auto& frame : frames) {
    const ScreenModel& screen = frame.screen;
    for (int r = 1; r <= screenRows; ++r) {
      for (int c = 1; c <= screenColumns; ++c) {
        const Cell& cell = screen.at(r, c);
        if (cell == shown.at(r, c)) continue;
        if (r != row || c != column) {
          std::size_t move = 4 + static_cast<std::size_t>(digits(r) + digits(c));  // ESC [ r ; c H
          if (r == row) move = std::min<std::size_t>(move, 3 + static_cast<std::size_t>(digits(c)));  // ESC [ c G
          total += move;
        }
        if (cell.attr != attr) {
          int changes = ((cell.attr & 0x0F) != (attr & 0x0F)) * 3 + ((cell.attr & 0x70) != (attr & 0x70)) * 3 +
                        ((cell.attr & 0x80) != (attr & 0x80)) * 3;
          total += 2 + static_cast<std::size_t>(changes);  // ESC [ params m
          attr = cell.attr;
        }
        std::string glyph;
        appendUtf8(glyph, glyphOf(cell.code));
        total += glyph.size();
        row = r;
        column = c + 1;
      }
    }
    shown.cells = screen.cells;
    total += static_cast<std::size_t>(screen.bells);
    if (screen.cursorVisible && (screen.cursorRow != row || screen.cursorColumn != column)) {
      total += 4 + static_cast<std::size_t>(digits(screen.cursorRow) + digits(screen.cursorColumn));
      row = screen.cursorRow;
      column = screen.cursorColumn;
    }
    if (screen.cursorVisible != visible) {
      total += 6;
      visible = screen.cursorVisible;
    }
  }
  return total;
}

std::size_t rendererBytes(const std::vector<testing::Frame>& frames) {
  TerminalOutput output;
  std::size_t total = 0;
  for (const auto& frame : frames) total += output.render(frame.screen).size();
  return total + TerminalOutput::releaseSequence().size();
}

void report(const char* name, const testing::ScriptedPlatform& platform) {
  std::size_t sent = rendererBytes(platform.frames());
  std::size_t fewest = fewestBytes(platform.frames());
  std::printf("%s\t%zu\t%zu\t%.2f\n", name, sent, fewest, static_cast<double>(sent) / static_cast<double>(fewest));
}

}  // namespace

int main() {
  std::printf("run\tbytes sent\tfewest bytes\tratio\n");
  testing::ScriptedPlatform start;
  start.clock = ClockReading{1988, 3, 14, 9, 5, 0, 0};
  testing::run(start, runTmstart);
  report("tmstart", start);

  testing::ScriptedPlatform session;
  session.files.put("TMSTRT.DTA", start.files.bytes("TMSTRT.DTA"));
  session.clock = ClockReading{1988, 3, 14, 11, 20, 0, 0};
  for (const char* line : {"j", "s", "\r", "l", "e", "d", "g", "e", "r", "\r", "\r", "\r", "3", "0", "\r"}) {
    session.type(line);
  }
  testing::run(session, runTmlog);
  report("tmlog session", session);
  return 0;
}
