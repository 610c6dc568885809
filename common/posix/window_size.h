// The terminal's size: for the check that it holds the 80x25 screen, and
// the width a report fits its lines to.
#pragma once

#include <sys/ioctl.h>

namespace timelog {

class WindowSize {
 public:
  // Asks for the size of the terminal on standard output.
  WindowSize();
  // Whether standard output is a terminal: one that gives its size.
  bool isTerminal() const { return isTerminal_; }
  // Whether the terminal is smaller than the screen; an unknown size (0x0)
  // counts as 80x25. The size is asked for again after a resize signal.
  bool tooSmall();
  int columns() const { return size_.ws_col; }
  int rows() const { return size_.ws_row; }

 private:
  winsize size_{};
  bool isTerminal_ = false;
};

// The width of standard output: COLUMNS when it is a positive number, else
// the terminal's width, else 80.
int outputColumns();

}  // namespace timelog
