/*
 * Draws the parts of the logger's screen that several steps of the dialogue share, by moving the
 * cursor and showing text through the context.
 */
#include "console.h"
#include "tmlog.h"

namespace timelog {

void normalColours(Context& ctx) { setColours(ctx, 7, 0); }
void highlightColours(Context& ctx) { setColours(ctx, 0, 7); }

void showHighlightedCentred(Context& ctx, int row, const std::string& text, bool endOfLine) {
  moveCursor(ctx, row, 1);
  // The indent is shown before the colours change, so the highlight covers the text alone.
  showText(ctx, blanks(centredIndent(length(text))));
  highlightColours(ctx);
  showText(ctx, text);
  if (endOfLine) endLine(ctx);
  normalColours(ctx);
}

void drawEntryFrame(Context& ctx) {
  using namespace layout;
  auto put = [&](int row, int column, int code) {
    moveCursor(ctx, row, column);
    showText(ctx, charText(code));
    endLine(ctx);
  };
  auto edge = [&](int row) {
    // Leaves out both corners: columns 3 to 77.
    for (int column = frameLeftColumn + 1; column < frameRightColumn; ++column) put(row, column, 196);  // ─
  };
  put(frameTopRow, frameLeftColumn, 218);  // ┌
  edge(frameTopRow);
  put(frameTopRow, frameRightColumn, 191);  // ┐
  for (int row = frameTopRow + 1; row < frameBottomRow; ++row) {
    put(row, frameLeftColumn, 179);  // │
    put(row, frameRightColumn, 179);
  }
  put(frameBottomRow, frameLeftColumn, 192);  // └
  edge(frameBottomRow);
  put(frameBottomRow, frameRightColumn, 217);  // ┘
}

void pauseAndClearEntryArea(Context& ctx) {
  // Two silent tones make the pause, ahead of the blanking, so that a message can be read.
  playTone(ctx, silentFrequency, Number::round(16));
  playTone(ctx, silentFrequency, Number::round(1));
  // Rows 18 to 22, which include the frame's bottom edge at row 19; a caller that still needs the
  // frame draws it again.
  for (int row = layout::entryRow; row <= layout::messageRow; ++row) clearEntryRow(ctx, row);
}

void clearEntryRow(Context& ctx, int row) {
  moveCursor(ctx, row, layout::entryAreaColumn);
  showText(ctx, blanks(layout::entryAreaWidth));
  endLine(ctx);
}

}  // namespace timelog
