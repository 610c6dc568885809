// Draws the screen model on an ANSI/VT terminal, sending only what differs
// from what the terminal already shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "screen_model.h"

namespace timelog {

// What the terminal takes: its character set, and whether colours are sent
// (without them the highlight is reverse video).
struct TerminalStyle {
  Charset charset = Charset::utf8;
  bool colour = true;
  // An erase fills with the background colour set; without it erased cells
  // show the terminal's own background, and coloured blanks are drawn as
  // spaces.
  bool backgroundColourErase = true;
  // Sent once the screen is set up, and their counterparts when it is given
  // back: the keypad's application mode and the cursor's colour. Empty where
  // the terminal has none.
  std::string keypadOn;
  std::string keypadOff;
  std::string cursorColourOn;
  std::string cursorColourOff;
};

class TerminalOutput {
 public:
  // A program that reads no keys leaves the terminal's mouse reporting alone.
  explicit TerminalOutput(TerminalStyle style = {}, bool keysRead = true) : style_(style), keysRead_(keysRead) {}
  // The bytes that take the terminal from what it shows to `screen`.
  std::string render(const ScreenModel& screen);
  // The terminal's contents are unknown (a resize, a resume): the next
  // render draws everything.
  void invalidate() {
    known_ = false;
    wrapOff_ = false;
  }
  // The last screen, then the terminal's own state given back. An erase in
  // it is made in the terminal's own colours and leaves the blanks of the
  // screen's blank colour that way; a screen blank throughout is always
  // erased so.
  std::string release(const ScreenModel& screen);
  // Gives the terminal its own state back: colours, character set,
  // auto-wrap, the cursor, the keypad.
  std::string releaseSequence() const;
  const TerminalStyle& style() const { return style_; }

 private:
  std::string draw(const ScreenModel& screen, bool last);
  void startFrame(std::string& out, std::uint8_t blank, bool last);
  void appendShortestChanges(std::string& out, const ScreenModel& screen, std::uint8_t blank, bool last);
  // ESC [ 0 m ESC [ 2 J, with the blanks of `blank` taken as drawn.
  void eraseInOwnColours(std::string& out, std::uint8_t blank);
  void appendChanges(std::string& out, const ScreenModel& screen);
  std::string finishRender(std::string& out, const ScreenModel& screen);
  // One cell's glyph, switching the line-drawing set in or out as it needs.
  void appendCell(std::string& out, std::uint8_t code, bool& lineDrawing) const;
  std::string attributeChange(std::uint8_t from, std::uint8_t to) const;

  TerminalStyle style_;
  bool keysRead_ = true;
  bool known_ = false;
  bool lineDrawing_ = false;  // the line-drawing set is selected
  bool wrapOff_ = false;
  ScreenModel shown_;
  int attr_ = -1;  // the colours set; -1: the terminal's own
  // The terminal shows an erase in its own background, which no cell of the
  // screen has: every cell is to be drawn.
  bool everyCellOwed_ = false;
  int row_ = 0;  // where the terminal's cursor is; 0 when not known
  int column_ = 0;
  bool cursorVisible_ = false;
  CursorShape cursorShape_ = CursorShape::underline;
  bool shapeSent_ = false;
};

// The SGR sequence for an attribute byte: PC colours to ANSI colours, or
// without colours the terminal's own with reverse video for a background.
std::string attributeSequence(std::uint8_t attr, bool colour = true);

// A text broken at blanks into lines of at most `width` characters; a word
// longer than a line is cut.
std::vector<std::string> wrapWords(std::string_view text, std::size_t width);
// Clears the terminal and shows a text from its top left, fitted to the
// terminal's columns and rows.
std::string noticeSequence(std::string_view text, int columns, int rows);

}  // namespace timelog
