#include "line_editor.h"

#include <vector>

#include "code_page.h"
#include "failure.h"
#include "key_decoder.h"

namespace timelog {

namespace {

struct Position {
  int row;
  int column;
};

// The line, the editing position and the screen cell of every character
// (plus the cell after the last), kept in step with scrolling.
class LineEditor {
 public:
  explicit LineEditor(Context& ctx) : ctx_(ctx) {
    const ScreenModel& screen = ctx.console.screen;
    cells_.push_back({screen.cursorRow, screen.cursorColumn});
  }

  std::string run() {
    showCursor();
    for (;;) {
      int k = readKey(ctx_);
      if (!handle(k)) break;
      showCursor();
    }
    // The cursor goes to the line's last row, so what follows never
    // overwrites a line that wrapped over several rows.
    Position last = cells_[line_.empty() ? 0 : line_.size() - 1];
    ctx_.console.screen.cursorRow = last.row < 1 ? 1 : last.row;
    ctx_.console.screen.cursorColumn = last.column;
    ctx_.console.screen.cursorVisible = false;
    return line_;
  }

 private:
  // Returns false when the line is finished.
  bool handle(int k) {
    switch (k) {
      case '\r':
      case '\n':  // tmux sends it for keypad Enter; pasted lines end with it
      case key::enter:
        return false;
      case '\t':
        typeTab();
        return true;
      case 0x08:
      case key::backspace:
        if (position_ > 0) {
          --position_;
          deleteAt(position_);
        }
        return true;
      case key::del:
        if (position_ < line_.size()) deleteAt(position_);
        return true;
      case 0x1D:
      case key::left:
        insert_ = false;
        if (position_ > 0) --position_;
        return true;
      case 0x1C:
      case key::right:
        insert_ = false;
        if (position_ < line_.size()) ++position_;
        return true;
      case 0x0E:
      case key::end:
        insert_ = false;
        position_ = line_.size();
        return true;
      case 0x05:
      case key::ctrlEnd:
        insert_ = false;
        truncateAt(position_);
        return true;
      case 0x1B:
        insert_ = false;
        truncateAt(0);
        position_ = 0;
        return true;
      case 0x12:
      case key::ins:
        insert_ = !insert_;
        return true;
      case key::ctrlPageDown:
        typeCharacter(0x01);
        return true;
      default:
        break;
    }
    if (isTypableCode(k)) {
      typeCharacter(static_cast<std::uint8_t>(swapCase(k)));
    } else {
      rejectSound(ctx_);
    }
    return true;
  }

  int swapCase(int code) const {
    if (!ctx_.console.swapLetterCase) return code;
    if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
    if (code >= 'A' && code <= 'Z') return code - 'A' + 'a';
    return code;
  }

  void showCursor() {
    ScreenModel& screen = ctx_.console.screen;
    Position at = cells_[position_];
    screen.cursorRow = at.row < 1 ? 1 : at.row;
    screen.cursorColumn = at.column;
    screen.cursorVisible = true;
    screen.cursorShape = insert_ ? CursorShape::halfBlock : CursorShape::underline;
  }

  // The cell after `from` by the console's writing rules: past the last
  // column a new line, which scrolls rows 1 to 24 from row 24 or 25.
  Position next(Position from) {
    if (from.column < screenColumns) return {from.row, from.column + 1};
    ScreenModel& screen = ctx_.console.screen;
    screen.cursorRow = from.row < 1 ? 1 : from.row;
    screen.cursorColumn = from.column;
    bool scrolls = screen.cursorRow >= 24;
    newLine(ctx_);
    if (scrolls) {
      for (Position& p : cells_) {
        if (p.row <= 24) --p.row;
      }
    }
    return {screen.cursorRow, screen.cursorColumn};
  }

  void put(std::size_t index, std::uint8_t code) {
    Position p = cells_[index];
    if (p.row >= 1) ctx_.console.screen.at(p.row, p.column) = Cell{code, ctx_.console.textAttr};
  }

  void redrawFrom(std::size_t index) {
    while (cells_.size() < line_.size() + 1) cells_.push_back(next(cells_.back()));
    for (std::size_t i = index; i < line_.size(); ++i) put(i, static_cast<std::uint8_t>(line_[i]));
  }

  void typeCharacter(std::uint8_t code) {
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

  void typeTab() {
    int column = cells_[position_].column;
    std::size_t count = static_cast<std::size_t>(8 - column % 8);
    std::size_t after = insert_ ? line_.size() + count : std::max(line_.size(), position_ + count);
    if (after >= maxLineLength) {
      rejectSound(ctx_);
      return;
    }
    for (std::size_t i = 0; i < count; ++i) typeCharacter(' ');
  }

  void deleteAt(std::size_t index) {
    line_.erase(index, 1);
    redrawFrom(index);
    put(line_.size(), ' ');
    cells_.resize(line_.size() + 1);
  }

  void truncateAt(std::size_t index) {
    for (std::size_t i = index; i < line_.size(); ++i) put(i, ' ');
    line_.resize(index);
    cells_.resize(line_.size() + 1);
    if (position_ > line_.size()) position_ = line_.size();
  }

  Context& ctx_;
  std::string line_;
  std::size_t position_ = 0;
  bool insert_ = false;
  std::vector<Position> cells_;
};

}  // namespace

void rejectSound(Context& ctx) {
  playTone(ctx, 1000, Number::round(1));
  playTone(ctx, 500, Number::round(1));
}

int readKey(Context& ctx) {
  for (;;) {
    if (ctx.keys.breakFlag) {
      ctx.keys.breakFlag = false;
      throw BreakRequest{};
    }
    std::int64_t now = ctx.platform.monotonicNanos();
    auto since = ctx.keys.decoder.pendingSince();
    // Once the keys have ended, a begun sequence waits for nothing more.
    if (ctx.keys.endOfInput && since) now = *since + escapeTimeoutNanos;
    if (auto k = ctx.keys.decoder.next(now)) {
      if (*k == 0x03) throw BreakRequest{};
      return *k;
    }
    // The keys have ended for good: the run ends as by the break key.
    if (ctx.keys.endOfInput && ctx.keys.decoder.empty()) throw BreakRequest{};
    since = ctx.keys.decoder.pendingSince();
    waitForKeys(ctx, since ? *since + escapeTimeoutNanos : noDeadline);
  }
}

std::string editLine(Context& ctx) { return LineEditor(ctx).run(); }

}  // namespace timelog
