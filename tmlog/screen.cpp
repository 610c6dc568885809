#include "console.h"
#include "tmlog.h"

namespace timelog {

int centredIndent(int length) { return toWholeNumber(Number::round((80 - length) * 0.5)); }

void showHighlightedCentred(Context& ctx, int row, const std::string& text, bool endOfLine) {
  moveCursor(ctx, row, 1);
  showText(ctx, blanks(centredIndent(length(text))));
  setColours(ctx, 0, 7);
  showText(ctx, text);
  if (endOfLine) endLine(ctx);
  setColours(ctx, 7, 0);
}

void drawEntryFrame(Context& ctx) {
  auto put = [&](int row, int column, int code) {
    moveCursor(ctx, row, column);
    showText(ctx, charText(code));
    endLine(ctx);
  };
  put(16, 2, 218);
  for (int column = 3; column <= 77; ++column) put(16, column, 196);
  put(16, 78, 191);
  for (int row = 17; row <= 18; ++row) {
    put(row, 2, 179);
    put(row, 78, 179);
  }
  put(19, 2, 192);
  for (int column = 3; column <= 77; ++column) put(19, column, 196);
  put(19, 78, 217);
}

void pauseAndClearEntryArea(Context& ctx) {
  playTone(ctx, silentFrequency, Number::round(16));
  playTone(ctx, silentFrequency, Number::round(1));
  for (int row = 18; row <= 22; ++row) {
    moveCursor(ctx, row, 3);
    showText(ctx, blanks(74));
    endLine(ctx);
  }
}

}  // namespace timelog
