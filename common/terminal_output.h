// Draws the screen model on an ANSI/VT terminal, sending only what differs
// from what the terminal already shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "screen_model.h"

namespace timelog {

class TerminalOutput {
 public:
  // A program that reads no keys leaves the terminal's mouse reporting alone.
  explicit TerminalOutput(bool keysRead = true) : keysRead_(keysRead) {}
  // The bytes that take the terminal from what it shows to `screen`.
  std::string render(const ScreenModel& screen);
  // The terminal's contents are unknown (a resize, a resume): the next
  // render draws everything.
  void invalidate() {
    known_ = false;
    wrapOff_ = false;
  }
  // The last screen, then the terminal's own state given back.
  std::string release(const ScreenModel& screen);
  // Gives the terminal its own state back: colours, auto-wrap, the cursor.
  static std::string_view releaseSequence();

 private:
  void appendChanges(std::string& out, const ScreenModel& screen);

  bool keysRead_ = true;
  bool known_ = false;
  bool wrapOff_ = false;
  ScreenModel shown_;
  int attr_ = -1;
  int row_ = 0;  // where the terminal's cursor is; 0 when not known
  int column_ = 0;
  bool cursorVisible_ = false;
  CursorShape cursorShape_ = CursorShape::underline;
  bool shapeSent_ = false;
};

// The SGR sequence for an attribute byte (PC colours to ANSI colours).
std::string attributeSequence(std::uint8_t attr);

// A text broken at blanks into lines of at most `width` characters; a word
// longer than a line is cut.
std::vector<std::string> wrapWords(std::string_view text, std::size_t width);
// Clears the terminal and shows a text from its top left, fitted to the
// terminal's columns and rows.
std::string noticeSequence(std::string_view text, int columns, int rows);

}  // namespace timelog
