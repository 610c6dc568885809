#include "window_size.h"

#include <unistd.h>

#include <cstdlib>

#include <optional>

#include "screen_model.h"
#include "signals.h"

namespace timelog {

namespace {

// The terminal's size in one call: nullopt when standard output is no
// terminal.
std::optional<winsize> querySize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return size;
}

// An unknown size (0x0) counts as 80x25.
bool tooSmallForTheScreen(const winsize& size) {
  if (size.ws_row == 0 && size.ws_col == 0) return false;
  return size.ws_row < screenRows || size.ws_col < screenColumns;
}

}  // namespace

WindowSize::WindowSize() {
  std::optional<winsize> size = querySize();
  isTerminal_ = size.has_value();
  size_ = size.value_or(winsize{});
}

bool WindowSize::tooSmall() {
  if (sizeChanged) {
    sizeChanged = 0;
    size_ = querySize().value_or(winsize{});
  }
  return tooSmallForTheScreen(size_);
}

int outputColumns() {
  if (const char* columns = std::getenv("COLUMNS")) {
    int value = std::atoi(columns);
    if (value > 0) return value;
  }
  auto size = querySize();
  return size && size->ws_col > 0 ? size->ws_col : 80;
}

}  // namespace timelog
