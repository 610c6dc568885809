#include "line_editor.h"

#include <algorithm>
#include <vector>

#include "code_page.h"
#include "console.h"
#include "failure.h"
#include "key_decoder.h"

namespace timelog {

namespace {

// The control codes the editor acts on: the PC keyboard's codes for its
// editing keys, which a terminal sends as Ctrl with a letter or a sign.
enum ControlCode : int {
  codeCutToEnd = 0x05,    // Ctrl-E, as Ctrl-End
  codeBackspace = 0x08,   // Ctrl-H
  codeTab = 0x09,
  codeLineFeed = 0x0A,    // keypad Enter from tmux; the end of a pasted line
  codeEnter = 0x0D,
  codeToEnd = 0x0E,       // Ctrl-N, as End
  codeInsert = 0x12,      // Ctrl-R, as Ins
  codeEscape = 0x1B,
  codeRight = 0x1C,       // Ctrl-\, as Right
  codeLeft = 0x1D,        // Ctrl-], as Left
};

// What Ctrl-PgDn types: the PC keyboard gives code 1 for it.
inline constexpr std::uint8_t ctrlPageDownCode = 0x01;

struct Position {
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
  Position at(std::size_t index) const { return cells_[index]; }
  // Cells for a line of `length` characters, new ones placed by the
  // console's writing rules.
  void growTo(std::size_t length) {
    while (cells_.size() < length + 1) cells_.push_back(next(cells_.back()));
  }
  void shrinkTo(std::size_t length) { cells_.resize(length + 1); }
  void put(std::size_t index, std::uint8_t code) {
    Position p = cells_[index];
    if (p.row >= 1) console_.screen.at(p.row, p.column) = Cell{code, console_.textAttr};
  }

 private:
  // The cell after `from`: past the last column the console's new line,
  // which may scroll the cells already placed.
  Position next(Position from) {
    if (from.column < screenColumns) return {from.row, from.column + 1};
    ScreenModel& screen = console_.screen;
    screen.cursorRow = from.row < 1 ? 1 : from.row;
    screen.cursorColumn = from.column;
    if (newLine(console_)) {
      for (Position& p : cells_) p.row = rowAfterScroll(p.row);
    }
    return {screen.cursorRow, screen.cursorColumn};
  }

  ConsoleState& console_;
  std::vector<Position> cells_;
};

// The line, the editing position and the insert flag, and one function per
// editing action.
class LineEditor {
 public:
  explicit LineEditor(Context& ctx) : ctx_(ctx), cells_(ctx.console) {}
  std::string run();

 private:
  // Returns false when the key ends the line.
  bool handle(int key);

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

  void redrawFrom(std::size_t index);
  void deleteAt(std::size_t index);
  void truncateAt(std::size_t index);
  int swapCase(int code) const;
  void showCursor();
  void leaveCursor();

  Context& ctx_;
  LineCells cells_;
  std::string line_;
  std::size_t position_ = 0;
  bool insert_ = false;
};

std::string LineEditor::run() {
  showCursor();
  while (handle(readKey(ctx_))) showCursor();
  leaveCursor();
  return line_;
}

bool LineEditor::handle(int key) {
  switch (key) {
    case codeEnter:
    case codeLineFeed:
    case key::enter:
      return false;
    case codeTab: typeTab(); break;
    case codeBackspace:
    case key::backspace: eraseBefore(); break;
    case key::del: eraseAt(); break;
    case codeLeft:
    case key::left: moveLeft(); break;
    case codeRight:
    case key::right: moveRight(); break;
    case codeToEnd:
    case key::end: moveToEnd(); break;
    case codeCutToEnd:
    case key::ctrlEnd: cutToEnd(); break;
    case codeEscape: clearLine(); break;
    case codeInsert:
    case key::ins: toggleInsert(); break;
    case key::ctrlPageDown: typeCharacter(ctrlPageDownCode); break;
    default:
      if (key >= key::combining && key <= key::lastCombining) {
        combineMark(static_cast<char32_t>(key - key::combining));
      } else {
        typeKey(key);
      }
      break;
  }
  return true;
}

// Any other key: a character the line may hold, or refused with a sound.
void LineEditor::typeKey(int key) {
  if (isTypableCode(key)) {
    typeCharacter(static_cast<std::uint8_t>(swapCase(key)));
  } else {
    rejectSound(ctx_);
  }
}

// A combining mark typed after a letter (e, then U+0301) makes the letter
// before the position its accented form, where the code page has one.
void LineEditor::combineMark(char32_t mark) {
  auto composed = position_ > 0 ? composedCode(static_cast<std::uint8_t>(line_[position_ - 1]), mark) : std::nullopt;
  if (!composed) {
    rejectSound(ctx_);
    return;
  }
  line_[position_ - 1] = static_cast<char>(*composed);
  cells_.put(position_ - 1, *composed);
}

// Overwrites the character at the position, or inserts one in insert mode
// and at the end; a line of 255 takes no more.
void LineEditor::typeCharacter(std::uint8_t code) {
  if (insert_ || position_ == line_.size()) {
    if (line_.size() >= maxLineLength) {
      rejectSound(ctx_);
      return;
    }
    line_.insert(position_, 1, static_cast<char>(code));
  } else {
    line_[position_] = static_cast<char>(code);
  }
  redrawFrom(position_);
  ++position_;
}

// Blanks up to the next column that is a multiple of 8 (a full 8 from one),
// refused whole if they would take the line to 255.
void LineEditor::typeTab() {
  int column = cells_.at(position_).column;
  std::size_t count = static_cast<std::size_t>(8 - column % 8);
  std::size_t after = insert_ ? line_.size() + count : std::max(line_.size(), position_ + count);
  if (after >= maxLineLength) {
    rejectSound(ctx_);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) typeCharacter(' ');
}

void LineEditor::eraseBefore() {
  if (position_ == 0) return;
  --position_;
  deleteAt(position_);
}

void LineEditor::eraseAt() {
  if (position_ < line_.size()) deleteAt(position_);
}

void LineEditor::moveLeft() {
  insert_ = false;
  if (position_ > 0) --position_;
}

void LineEditor::moveRight() {
  insert_ = false;
  if (position_ < line_.size()) ++position_;
}

void LineEditor::moveToEnd() {
  insert_ = false;
  position_ = line_.size();
}

void LineEditor::cutToEnd() {
  insert_ = false;
  truncateAt(position_);
}

void LineEditor::clearLine() {
  insert_ = false;
  truncateAt(0);
  position_ = 0;
}

void LineEditor::redrawFrom(std::size_t index) {
  cells_.growTo(line_.size());
  for (std::size_t i = index; i < line_.size(); ++i) cells_.put(i, static_cast<std::uint8_t>(line_[i]));
}

void LineEditor::deleteAt(std::size_t index) {
  line_.erase(index, 1);
  redrawFrom(index);
  cells_.put(line_.size(), ' ');
  cells_.shrinkTo(line_.size());
}

void LineEditor::truncateAt(std::size_t index) {
  for (std::size_t i = index; i < line_.size(); ++i) cells_.put(i, ' ');
  line_.resize(index);
  cells_.shrinkTo(line_.size());
  if (position_ > line_.size()) position_ = line_.size();
}

int LineEditor::swapCase(int code) const {
  if (!ctx_.console.swapLetterCase) return code;
  if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
  if (code >= 'A' && code <= 'Z') return code - 'A' + 'a';
  return code;
}

void LineEditor::showCursor() {
  ScreenModel& screen = ctx_.console.screen;
  Position at = cells_.at(position_);
  screen.cursorRow = at.row < 1 ? 1 : at.row;
  screen.cursorColumn = at.column;
  screen.cursorVisible = true;
  screen.cursorShape = insert_ ? CursorShape::halfBlock : CursorShape::underline;
}

// The cursor goes to the line's last row, so what follows never overwrites a
// line that wrapped over several rows.
void LineEditor::leaveCursor() {
  Position last = cells_.at(line_.empty() ? 0 : line_.size() - 1);
  ctx_.console.screen.cursorRow = last.row < 1 ? 1 : last.row;
  ctx_.console.screen.cursorColumn = last.column;
  ctx_.console.screen.cursorVisible = false;
}

}  // namespace

void rejectSound(Context& ctx) {
  playTone(ctx, 1000, Number::round(1));
  playTone(ctx, 500, Number::round(1));
}

int readKey(Context& ctx) {
  for (;;) {
    if (ctx.keys.breakFlag) {
      ctx.keys.breakFlag = false;
      throw BreakRequest{ctx.keys.endSignal};
    }
    std::int64_t now = ctx.platform.monotonicNanos();
    auto deadline = ctx.keys.decoder.deadline();
    // Once the keys have ended, a begun sequence waits for nothing more.
    if (ctx.keys.endOfInput && deadline) now = std::max(now, *deadline);
    if (auto k = ctx.keys.decoder.next(now)) {
      if (*k == 0x03) throw BreakRequest{};
      return *k;
    }
    // The keys have ended for good: the run ends as by the break key.
    if (ctx.keys.endOfInput && ctx.keys.decoder.empty()) throw BreakRequest{};
    deadline = ctx.keys.decoder.deadline();
    waitForKeys(ctx, deadline ? *deadline : noDeadline);
  }
}

std::string editLine(Context& ctx) { return LineEditor(ctx).run(); }

}  // namespace timelog
