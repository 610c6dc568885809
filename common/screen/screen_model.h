// The screen as a program has drawn it: 25 rows of 80 cells of a code page
// 437 code and a colour attribute, and the cursor. The console changes it;
// the platform shows it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace timelog {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape { underline, halfBlock };

// The screen as the program has drawn it.
struct ScreenModel {
  std::array<Cell, screenRows * screenColumns> cells{};
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorVisible = false;
  CursorShape cursorShape = CursorShape::underline;
  // Bells rung since the screen was last shown.
  int bells = 0;

  Cell& at(int row, int column) { return cells[static_cast<std::size_t>((row - 1) * screenColumns + column - 1)]; }
  const Cell& at(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * screenColumns + column - 1)];
  }
};

}  // namespace timelog
