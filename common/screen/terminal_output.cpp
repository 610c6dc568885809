// Terminal output. Sequences sent:
//   ESC [ ? 7 l / h      auto-wrap off before the last column is first written,
//                        back on when released
//   ESC [ ? 6 ; 1000 ; 1002 ; 1003 ; 1004 ; 1005 ; 1006 ; 1015 l
//                        with every full draw: origin mode, mouse reporting,
//                        focus events and the mouse encodings off, whatever
//                        an earlier program left on (ESC [ ? 6 l alone for a
//                        program that reads no keys)
//   ESC [ r              the scroll region back to the whole screen
//   ESC [ ? 25 l / h     cursor hidden / shown
//   ESC [ N SP q         cursor shape: 4 underline, 2 block (insert mode), 0 default
//   ESC [ r ; c H        cursor placement (a 1 left out); ESC [ c G, ESC [ n C / D /
//                        A / B: the same row or column, when shorter
//   ESC [ 2 J            erase the screen (first frame, after a resize, and
//                        whenever erasing and drawing costs less than the changes;
//                        where erasing fills with the default background, no
//                        bce, only at the first frame, and every cell is drawn);
//                        in the release after ESC [ 0 m, so that the screen left
//                        behind has the terminal's own colours
//   ESC [ ... m          colours (30-37 and 90-97 on 40-47, 5 / 25 blinking),
//                        only the parts that change; 0 once at the start;
//                        without colours (NO_COLOR) a background as reverse
//                        video (7 / 27)
//   ESC ( 0 / ESC ( B    the line-drawing set for box pieces, outside UTF-8;
//                        every update ends in the normal set
//   BEL                  the beep
//   keypad and cursor colour: the terminal's own strings (smkx, Cs) after each
//                        full set-up, their counterparts (rmkx, Cr) on release
// Every cell is sent as its code page 437 glyph in the terminal's character
// set (a look-alike where the set lacks it), so no code from data ever
// reaches the terminal as a control byte. Between two changed
// cells of a row the unchanged ones are sent again when that is shorter than
// a cursor move.
#include "terminal_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "code_page.h"

namespace timelog {

namespace {

// PC palette order (black, blue, green, cyan, red, magenta, brown, white) to ANSI.
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int foregroundCode(std::uint8_t attr) {
  int foreground = attr & 0x0F;
  return foreground < 8 ? 30 + ansiColour[foreground] : 90 + ansiColour[foreground - 8];
}
int backgroundCode(std::uint8_t attr) { return 40 + ansiColour[(attr >> 4) & 0x07]; }

std::string sequence(const char* format, int value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::size_t decimalLength(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

void appendDecimal(std::string& out, int n) {
  if (n >= 100) out += static_cast<char>('0' + n / 100);
  if (n >= 10) out += static_cast<char>('0' + n / 10 % 10);
  out += static_cast<char>('0' + n % 10);
}

// A cursor move: ESC [ first ; second final, a part of 0 left out (so a
// count or a position of 1 is never written).
struct Move {
  char final;
  int first;
  int second;
  std::size_t length() const { return 3 + (first ? decimalLength(first) : 0) + (second ? 1 + decimalLength(second) : 0); }
};

// The shortest move of the cursor from (row, column) to (toRow, toColumn);
// a column of 0 is not known (after the last column was written).
Move cursorMove(int row, int column, int toRow, int toColumn) {
  auto one = [](int n) { return n == 1 ? 0 : n; };
  Move best{'H', one(toRow), one(toColumn)};
  auto consider = [&](Move candidate) {
    if (candidate.length() < best.length()) best = candidate;
  };
  if (row == toRow) {
    consider(Move{'G', one(toColumn), 0});
    if (column > 0 && toColumn > column) consider(Move{'C', one(toColumn - column), 0});
    if (column > 0 && toColumn < column) consider(Move{'D', one(column - toColumn), 0});
  } else if (column == toColumn && column > 0) {
    consider(toRow > row ? Move{'B', one(toRow - row), 0} : Move{'A', one(row - toRow), 0});
  }
  return best;
}

// Cells are two bytes without padding, so rows compare as memory.
bool sameCells(const Cell* a, const Cell* b, std::size_t count) { return std::memcmp(a, b, count * sizeof(Cell)) == 0; }
bool sameRow(const ScreenModel& a, const ScreenModel& b, int row) {
  return sameCells(&a.at(row, 1), &b.at(row, 1), screenColumns);
}

void appendMove(std::string& out, Move move) {
  out += "\x1b[";
  if (move.first) appendDecimal(out, move.first);
  if (move.second) {
    out += ';';
    appendDecimal(out, move.second);
  }
  out += move.final;
}

}  // namespace

std::string attributeSequence(std::uint8_t attr, bool colour) {
  if (!colour) {
    std::string text = "\x1b[0";
    if (attr & 0x70) text += ";7";
    return text + ((attr & 0x80) ? ";5m" : "m");
  }
  std::string text = sequence("\x1b[0;%d", foregroundCode(attr));
  text += sequence(";%d", backgroundCode(attr));
  text += (attr & 0x80) ? ";5m" : "m";
  return text;
}

// Only the parts of the colours that differ from what the terminal has;
// nothing when no difference shows.
std::string TerminalOutput::attributeChange(std::uint8_t from, std::uint8_t to) const {
  std::string text = "\x1b[";
  auto add = [&](int code) { text += sequence(text.size() > 2 ? ";%d" : "%d", code); };
  if (style_.colour) {
    if ((from & 0x0F) != (to & 0x0F)) add(foregroundCode(to));
    if ((from & 0x70) != (to & 0x70)) add(backgroundCode(to));
  } else if (((from & 0x70) != 0) != ((to & 0x70) != 0)) {
    add((to & 0x70) ? 7 : 27);
  }
  if ((from & 0x80) != (to & 0x80)) add((to & 0x80) ? 5 : 25);
  if (text.size() == 2) return "";
  text += 'm';
  return text;
}

std::vector<std::string> wrapWords(std::string_view text, std::size_t width) {
  if (width == 0) width = 1;
  std::vector<std::string> lines;
  std::string line;
  while (!text.empty()) {
    std::size_t blank = text.find(' ');
    std::string_view word = text.substr(0, blank);
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() <= width) {
      line += ' ';
      line += word;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    while (word.size() > width) {
      lines.emplace_back(word.substr(0, width));
      word.remove_prefix(width);
    }
    line = word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string noticeSequence(std::string_view text, int columns, int rows) {
  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  std::vector<std::string> lines = wrapWords(text, static_cast<std::size_t>(columns > 0 ? columns : 1));
  for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < rows; ++i) {
    out += sequence("\x1b[%dH", static_cast<int>(i) + 1);
    out += lines[i];
  }
  return out;
}

std::string TerminalOutput::releaseSequence() const {
  return "\x1b[0m\x1b(B\x1b[?7h\x1b[0 q\x1b[?25h" + style_.keypadOff + style_.cursorColourOff;
}

void TerminalOutput::eraseInOwnColours(std::string& out, std::uint8_t blank) {
  out += "\x1b[0m\x1b[2J";
  attr_ = -1;
  for (Cell& cell : shown_.cells) cell = Cell{' ', blank};
  everyCellOwed_ = false;
}

void TerminalOutput::appendCell(std::string& out, std::uint8_t code, bool& lineDrawing) const {
  // Printable ASCII is itself in code page 437 and in every character set.
  if (code >= 0x20 && code < 0x7F) {
    if (lineDrawing) {
      out += "\x1b(B";
      lineDrawing = false;
    }
    out += static_cast<char>(code);
    return;
  }
  std::string glyph;
  GlyphForm form = appendGlyph(glyph, style_.charset, glyphOf(code), true);
  bool drawing = form == GlyphForm::lineDrawing;
  if (drawing != lineDrawing) {
    out += drawing ? "\x1b(0" : "\x1b(B";
    lineDrawing = drawing;
  }
  out += glyph;
}

void TerminalOutput::appendChanges(std::string& out, const ScreenModel& screen) {
  for (int row = 1; row <= screenRows; ++row) {
    if (!everyCellOwed_ && sameRow(screen, shown_, row)) continue;
    for (int column = 1; column <= screenColumns; ++column) {
      const Cell& cell = screen.at(row, column);
      if (!everyCellOwed_ && cell == shown_.at(row, column)) continue;
      if (row != row_ || column != column_) {
        Move move = cursorMove(row_, column_, row, column);
        // The unchanged cells up to this one, when they are shorter; each
        // takes a byte at least.
        std::string through;
        bool throughDrawing = lineDrawing_;
        bool shorter = false;
        if (row == row_ && column_ > 0 && column > column_ &&
            static_cast<std::size_t>(column - column_) < move.length()) {
          shorter = true;
          for (int c = column_; c < column && shorter; ++c) {
            const Cell& between = screen.at(row, c);
            shorter = between.attr == attr_;
            if (shorter) appendCell(through, between.code, throughDrawing);
            shorter = shorter && through.size() < move.length();
          }
        }
        if (shorter) {
          out += through;
          lineDrawing_ = throughDrawing;
        } else {
          appendMove(out, move);
        }
      }
      // Auto-wrap goes off before the first write into the last column, so
      // that the bottom right cell never scrolls the screen.
      if (column == screenColumns && !wrapOff_) {
        out += "\x1b[?7l";
        wrapOff_ = true;
      }
      if (cell.attr != attr_) {
        out += attr_ < 0 ? attributeSequence(cell.attr, style_.colour)
                         : attributeChange(static_cast<std::uint8_t>(attr_), cell.attr);
        attr_ = cell.attr;
      }
      appendCell(out, cell.code, lineDrawing_);
      row_ = row;
      // With auto-wrap off the cursor stays in the last column.
      column_ = column < screenColumns ? column + 1 : 0;
    }
  }
  shown_.cells = screen.cells;
  everyCellOwed_ = false;
}

std::string TerminalOutput::render(const ScreenModel& screen) { return draw(screen, false); }

std::string TerminalOutput::draw(const ScreenModel& screen, bool last) {
  std::string out;
  std::uint8_t blank = screen.at(screenRows, screenColumns).attr;
  // The last screen, blank throughout, is erased in the terminal's own
  // colours even where it shows no change.
  if (last && known_ && std::all_of(screen.cells.begin(), screen.cells.end(), [&](const Cell& cell) {
        return cell == Cell{' ', blank};
      })) {
    eraseInOwnColours(out, blank);
    return finishRender(out, screen);
  }
  if (!known_) startFrame(out, blank, last);
  // The changes go out in one write, so the cursor is left as it is while
  // they are drawn.
  if (everyCellOwed_ || !sameCells(screen.cells.data(), shown_.cells.data(), screen.cells.size())) {
    appendShortestChanges(out, screen, blank, last);
  }
  return finishRender(out, screen);
}

// The first frame, or the first since the terminal's state was lost: the
// modes set as this renderer needs them and the screen erased.
void TerminalOutput::startFrame(std::string& out, std::uint8_t blank, bool last) {
  out += keysRead_ ? "\x1b[?25l\x1b[?6;1000;1002;1003;1004;1005;1006;1015l\x1b[r" : "\x1b[?25l\x1b[?6l\x1b[r";
  if (style_.charset != Charset::utf8) out += "\x1b(B";
  lineDrawing_ = false;
  if (last) {
    eraseInOwnColours(out, blank);
  } else {
    out += attributeSequence(0x07, style_.colour);
    out += "\x1b[2J";
    shown_ = ScreenModel{};
    attr_ = 0x07;
    everyCellOwed_ = !style_.backgroundColourErase;
    out += style_.keypadOn;
    out += style_.cursorColourOn;
  }
  row_ = 0;  // the erase leaves the cursor where it was
  column_ = 0;
  cursorVisible_ = false;
  shapeSent_ = false;
  known_ = true;
}

// The changed cells, or an erase and the cells that are not blank where
// that is shorter.
void TerminalOutput::appendShortestChanges(std::string& out, const ScreenModel& screen, std::uint8_t blank,
                                           bool last) {
  // Erasing and drawing what is not blank can be shorter only when fewer
  // cells are to be drawn that way; without bce an erase leaves no
  // colour, but in the release that is what is wanted.
  bool eraseMayDo = style_.backgroundColourErase || last;
  int changedCells = 0;
  for (int row = 1; row <= screenRows; ++row) {
    if (sameRow(screen, shown_, row)) continue;
    for (int column = 1; column <= screenColumns; ++column) changedCells += screen.at(row, column) != shown_.at(row, column);
  }
  int unblankCells = 0;
  for (std::size_t i = 0; i < screen.cells.size() && unblankCells < changedCells; ++i) {
    unblankCells += screen.cells[i] != Cell{' ', blank};
  }
  if (!eraseMayDo || everyCellOwed_ || unblankCells >= changedCells) {
    appendChanges(out, screen);
    return;
  }
  TerminalOutput changed = *this;
  std::string changes;
  changed.appendChanges(changes, screen);
  TerminalOutput erased = *this;
  std::string redraw;
  if (last) {
    erased.eraseInOwnColours(redraw, blank);
  } else {
    if (blank != erased.attr_) redraw += attributeChange(static_cast<std::uint8_t>(erased.attr_), blank);
    redraw += "\x1b[2J";
    erased.attr_ = blank;
    for (Cell& cell : erased.shown_.cells) cell = Cell{' ', blank};
  }
  if (redraw.size() < changes.size()) {
    erased.appendChanges(redraw, screen);
    if (redraw.size() < changes.size()) {
      changed = erased;
      changes = redraw;
    }
  }
  *this = changed;
  out += changes;
}

// After the cells: the bells and the cursor.
std::string TerminalOutput::finishRender(std::string& out, const ScreenModel& screen) {
  // The terminal is never left in the line-drawing set between updates.
  if (lineDrawing_) {
    out += "\x1b(B";
    lineDrawing_ = false;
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
    appendMove(out, cursorMove(row_, column_, screen.cursorRow, screen.cursorColumn));
    row_ = screen.cursorRow;
    column_ = screen.cursorColumn;
  }
  if (screen.cursorVisible != cursorVisible_) {
    out += screen.cursorVisible ? "\x1b[?25h" : "\x1b[?25l";
    cursorVisible_ = screen.cursorVisible;
  }
  return std::move(out);
}

// The cursor's shape and visibility are left to the release sequence, which
// gives the terminal its own.
std::string TerminalOutput::release(const ScreenModel& screen) {
  ScreenModel last = screen;
  last.cursorVisible = cursorVisible_;
  last.cursorShape = cursorShape_;
  std::string out = draw(last, true);
  if (attr_ >= 0) out += "\x1b[0m";
  if (wrapOff_) out += "\x1b[?7h";
  if (shapeSent_) out += "\x1b[0 q";
  if (!cursorVisible_) out += "\x1b[?25h";
  out += style_.keypadOff;
  out += style_.cursorColourOff;
  known_ = false;
  wrapOff_ = false;
  return out;
}

}  // namespace timelog
