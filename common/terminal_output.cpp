// Terminal output. Sequences sent:
//   ESC [ ? 7 l / h      auto-wrap off while we draw, back on when released
//   ESC [ ? 25 l / h     cursor hidden / shown
//   ESC [ N SP q         cursor shape: 4 underline, 2 block (insert mode), 0 default
//   ESC [ r ; c H        cursor placement
//   ESC [ 2 J            erase the screen (first frame and after a resize)
//   ESC [ 0 ; fg ; bg m  colours (30-37 and 90-97 on 40-47), with ;5 for blinking
//   BEL                  the beep
// Every cell is sent as the UTF-8 form of its code page 437 glyph, so no code
// from data ever reaches the terminal as a control byte.
#include "terminal_output.h"

#include <cstdio>

#include "code_page.h"

namespace timelog {

namespace {

// PC palette order (black, blue, green, cyan, red, magenta, brown, white) to ANSI.
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendCursorPlacement(std::string& out, int row, int column) {
  char text[24];
  std::snprintf(text, sizeof text, "\x1b[%d;%dH", row, column);
  out += text;
}

}  // namespace

std::string attributeSequence(std::uint8_t attr) {
  int foreground = attr & 0x0F;
  int background = (attr >> 4) & 0x07;
  char text[32];
  std::snprintf(text, sizeof text, "\x1b[0;%d;%d%sm",
                foreground < 8 ? 30 + ansiColour[foreground] : 90 + ansiColour[foreground - 8],
                40 + ansiColour[background], (attr & 0x80) ? ";5" : "");
  return text;
}

std::string_view TerminalOutput::releaseSequence() { return "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h"; }

std::string TerminalOutput::render(const ScreenModel& screen) {
  std::string out;
  if (!known_) {
    out += "\x1b[?7l\x1b[?25l";
    out += attributeSequence(0x07);
    out += "\x1b[H\x1b[2J";
    shown_ = ScreenModel{};
    attr_ = 0x07;
    row_ = 1;
    column_ = 1;
    cursorVisible_ = false;
    shapeSent_ = false;
    known_ = true;
  }
  // The changes go out in one write, so the cursor is left as it is while
  // they are drawn.
  if (screen.cells != shown_.cells) {
    for (int row = 1; row <= screenRows; ++row) {
      for (int column = 1; column <= screenColumns; ++column) {
        const Cell& cell = screen.at(row, column);
        if (cell == shown_.at(row, column)) continue;
        if (row != row_ || column != column_) appendCursorPlacement(out, row, column);
        if (cell.attr != attr_) {
          out += attributeSequence(cell.attr);
          attr_ = cell.attr;
        }
        appendUtf8(out, glyphOf(cell.code));
        row_ = row;
        // With auto-wrap off the cursor stays in the last column.
        column_ = column < screenColumns ? column + 1 : 0;
      }
    }
    shown_.cells = screen.cells;
  }
  for (int i = 0; i < screen.bells; ++i) out += '\a';
  if (screen.cursorVisible) {
    if (!shapeSent_ || screen.cursorShape != cursorShape_) {
      out += screen.cursorShape == CursorShape::underline ? "\x1b[4 q" : "\x1b[2 q";
      cursorShape_ = screen.cursorShape;
      shapeSent_ = true;
    }
  }
  if (screen.cursorRow != row_ || screen.cursorColumn != column_) {
    appendCursorPlacement(out, screen.cursorRow, screen.cursorColumn);
    row_ = screen.cursorRow;
    column_ = screen.cursorColumn;
  }
  if (screen.cursorVisible != cursorVisible_) {
    out += screen.cursorVisible ? "\x1b[?25h" : "\x1b[?25l";
    cursorVisible_ = screen.cursorVisible;
  }
  return out;
}

}  // namespace timelog
