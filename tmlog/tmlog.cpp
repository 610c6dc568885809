/*
 * Runs one logging session from the clock reading to the appended record. A single LoggerState
 * carries the values from step to step, and the log is opened only after the last question.
 */
#include "tmlog.h"

#include "clock_text.h"
#include "console.h"

namespace timelog {

void runTmlog(Context& ctx) {
  LoggerState state;
  keyLabelsOff(ctx);
  clearScreen(ctx);
  capitalsLockOn(ctx);

  // The job ends the moment the logger starts.
  state.nowMinutes = minutesOfClockText(clockTextOf(ctx.platform.readClock()));
  // Must come before the header, which shows the date read here.
  readStartRecord(ctx, state);

  moveCursor(ctx, layout::headerRow, layout::headerColumn);
  highlightColours(ctx);
  showText(ctx, concat({" ", state.dateText, " "}));
  endLine(ctx);
  normalColours(ctx);

  showHighlightedCentred(ctx, layout::bannerRow, " Please note: COMMAS are NOT permitted in data entries ", false);
  drawEntryFrame(ctx);

  state.userName = readBoundedField(ctx, nameField);
  clearEntryRow(ctx, layout::entryRow);
  state.programName = readBoundedField(ctx, programField);
  clearEntryRow(ctx, layout::retypeRow);
  state.comments = readBoundedField(ctx, commentsField);

  takeElapsedAndNonBusinessTime(ctx, state);

  // The record carries the business and non-business minutes, so the time step has to come first.
  appendUsageRecord(ctx, state);
  clearScreen(ctx);
}

}  // namespace timelog
