#include "line_model.h"

#include <algorithm>

#include "code_page.h"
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

}  // namespace

LineStep LineModel::handle(int key) {
  refused_ = false;
  switch (key) {
    case codeEnter:
    case codeLineFeed:
    case key::enter:
      return LineStep::ended;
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
  return refused_ ? LineStep::refused : LineStep::edited;
}

// Any other key: a character the line may hold, or refused with a sound.
void LineModel::typeKey(int key) {
  if (isTypableCode(key)) {
    typeCharacter(static_cast<std::uint8_t>(swapCase(key)));
  } else {
    refuse();
  }
}

// A combining mark typed after a letter (e, then U+0301) makes the letter
// before the position its accented form, where the code page has one.
void LineModel::combineMark(char32_t mark) {
  auto composed = position_ > 0 ? composedCode(static_cast<std::uint8_t>(line_[position_ - 1]), mark) : std::nullopt;
  if (!composed) {
    refuse();
    return;
  }
  line_[position_ - 1] = static_cast<char>(*composed);
  cells_.put(position_ - 1, *composed);
}

// Overwrites the character at the position, or inserts one in insert mode
// and at the end; a line of 255 takes no more.
void LineModel::typeCharacter(std::uint8_t code) {
  if (insert_ || position_ == line_.size()) {
    if (line_.size() >= maxLineLength) {
      refuse();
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
void LineModel::typeTab() {
  int column = cells_.at(position_).column;
  std::size_t count = static_cast<std::size_t>(8 - column % 8);
  std::size_t after = insert_ ? line_.size() + count : std::max(line_.size(), position_ + count);
  if (after >= maxLineLength) {
    refuse();
    return;
  }
  for (std::size_t i = 0; i < count; ++i) typeCharacter(' ');
}

void LineModel::eraseBefore() {
  if (position_ == 0) return;
  --position_;
  deleteAt(position_);
}

void LineModel::eraseAt() {
  if (position_ < line_.size()) deleteAt(position_);
}

void LineModel::moveLeft() {
  insert_ = false;
  if (position_ > 0) --position_;
}

void LineModel::moveRight() {
  insert_ = false;
  if (position_ < line_.size()) ++position_;
}

void LineModel::moveToEnd() {
  insert_ = false;
  position_ = line_.size();
}

void LineModel::cutToEnd() {
  insert_ = false;
  truncateAt(position_);
}

void LineModel::clearLine() {
  insert_ = false;
  truncateAt(0);
  position_ = 0;
}

void LineModel::redrawFrom(std::size_t index) {
  cells_.growTo(line_.size());
  for (std::size_t i = index; i < line_.size(); ++i) cells_.put(i, static_cast<std::uint8_t>(line_[i]));
}

void LineModel::deleteAt(std::size_t index) {
  line_.erase(index, 1);
  redrawFrom(index);
  cells_.put(line_.size(), ' ');
  cells_.shrinkTo(line_.size());
}

void LineModel::truncateAt(std::size_t index) {
  for (std::size_t i = index; i < line_.size(); ++i) cells_.put(i, ' ');
  line_.resize(index);
  cells_.shrinkTo(line_.size());
  if (position_ > line_.size()) position_ = line_.size();
}

int LineModel::swapCase(int code) const {
  if (!console_.swapLetterCase) return code;
  if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
  if (code >= 'A' && code <= 'Z') return code - 'A' + 'a';
  return code;
}

void LineModel::showCursor() {
  ScreenModel& screen = console_.screen;
  CellPosition at = cells_.at(position_);
  screen.cursorRow = at.row < 1 ? 1 : at.row;
  screen.cursorColumn = at.column;
  screen.cursorVisible = true;
  screen.cursorShape = insert_ ? CursorShape::halfBlock : CursorShape::underline;
}

void LineModel::leaveCursor() {
  CellPosition last = cells_.at(line_.empty() ? 0 : line_.size() - 1);
  console_.screen.cursorRow = last.row < 1 ? 1 : last.row;
  console_.screen.cursorColumn = last.column;
  console_.screen.cursorVisible = false;
}

}  // namespace timelog
