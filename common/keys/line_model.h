// The line editor's model: one keyboard line typed at the cursor, up to 255
// characters, with overwrite and insert mode, drawn into the console's
// screen cells. The keys come from the line editor (line_editor.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console_model.h"

namespace timelog {

inline constexpr std::size_t maxLineLength = 255;

struct CellPosition {
  int row;
  int column;
};

// The screen cell of every character of the line, plus the cell after the
// last, kept in step with the console's scrolling. A cell scrolled off the
// top has a row below 1 and is not drawn.
class LineCells {
 public:
  explicit LineCells(ConsoleState& console) : console_(console) {
    cells_.push_back({console.screen.cursorRow, console.screen.cursorColumn});
  }
  CellPosition at(std::size_t index) const { return cells_[index]; }
  // Cells for a line of `length` characters, new ones placed by the
  // console's writing rules.
  void growTo(std::size_t length) {
    while (cells_.size() < length + 1) cells_.push_back(next(cells_.back()));
  }
  void shrinkTo(std::size_t length) { cells_.resize(length + 1); }
  void put(std::size_t index, std::uint8_t code) {
    CellPosition p = cells_[index];
    if (p.row >= 1) console_.screen.at(p.row, p.column) = Cell{code, console_.textAttr};
  }

 private:
  // The cell after `from`: past the last column the console's new line,
  // which may scroll the cells already placed.
  CellPosition next(CellPosition from) {
    if (from.column < screenColumns) return {from.row, from.column + 1};
    ScreenModel& screen = console_.screen;
    screen.cursorRow = from.row < 1 ? 1 : from.row;
    screen.cursorColumn = from.column;
    if (endLine(console_)) {
      for (CellPosition& p : cells_) p.row = rowAfterScroll(p.row);
    }
    return {screen.cursorRow, screen.cursorColumn};
  }

  ConsoleState& console_;
  std::vector<CellPosition> cells_;
};

// What one key did to the line.
enum class LineStep {
  edited,   // acted on (or nothing to do)
  refused,  // refused, to be answered with a sound; the line is as it was
  ended,    // Enter: the line is done
};

// The line, the editing position and the insert flag, and one function per
// editing action.
class LineModel {
 public:
  explicit LineModel(ConsoleState& console) : console_(console), cells_(console) {}
  LineStep handle(int key);
  // The cursor at the editing position, its shape showing the mode.
  void showCursor();
  // The cursor goes to the line's last row, so what follows never overwrites
  // a line that wrapped over several rows.
  void leaveCursor();
  const std::string& line() const { return line_; }

 private:
  void typeKey(int key);
  void combineMark(char32_t mark);
  void typeCharacter(std::uint8_t code);
  void typeTab();
  void eraseBefore();
  void eraseAt();
  void moveLeft();
  void moveRight();
  void moveToEnd();
  void cutToEnd();
  void clearLine();
  void toggleInsert() { insert_ = !insert_; }
  void refuse() { refused_ = true; }

  void redrawFrom(std::size_t index);
  void deleteAt(std::size_t index);
  void truncateAt(std::size_t index);
  int swapCase(int code) const;

  ConsoleState& console_;
  LineCells cells_;
  std::string line_;
  std::size_t position_ = 0;
  bool insert_ = false;
  bool refused_ = false;
};

}  // namespace timelog
