#include <optional>

#include "console.h"
#include "keyboard_entry.h"
#include "tmlog.h"

namespace timelog {

namespace {

Number oneNumber(Context& ctx) {
  return std::get<Number>(keyboardEntry(ctx, " ", false, false, {ItemKind::number}).front());
}

void showHelpLine(Context& ctx, int row, const std::string& text) {
  moveCursor(ctx, row, 1);
  showText(ctx, concat({blanks(centredIndent(length(text))), text}));
  endLine(ctx);
}

// Elapsed minutes, whole hours and remaining minutes, and the text of them.
void computeElapsedTime(LoggerState& state) {
  // A stop minute below the start minute is one on the next day.
  if (state.nowMinutes < state.startMinutes) state.nowMinutes = state.nowMinutes + Number::round(1440);
  state.elapsedMinutes = state.nowMinutes - state.startMinutes;
  WholeNumber whole = toWholeNumber(state.elapsedMinutes);
  state.elapsedHours = Number::round(whole / 60);
  state.remainingMinutes = Number::round(whole % 60);
  state.elapsedText = concat({numberText(state.elapsedHours), " Hrs.", numberText(state.remainingMinutes), " Min."});
}

void showElapsedTimeAndQuestion(Context& ctx, const LoggerState& state) {
  clearEntryRow(ctx, layout::retypeRow);
  showHighlightedCentred(ctx, layout::elapsedRow,
                         concat({"Elapsed time for ", state.programName, ": ", state.elapsedText}), true);
  clearEntryRow(ctx, layout::entryRow);
  moveCursor(ctx, layout::bannerRow, layout::bannerAreaColumn);
  showText(ctx, blanks(layout::bannerAreaWidth));
  moveCursor(ctx, layout::questionRow, layout::questionColumn);
  showText(ctx, "How much of this time was for NON-BUSINESS purposes?");
  endLine(ctx);
}

// The hours and the minutes, each typed after its own label and help.
void takeHoursAndMinutes(Context& ctx, LoggerState& state) {
  moveCursor(ctx, layout::entryRow, layout::hoursLabelColumn);
  showText(ctx, "Hrs. <enter>");
  endLine(ctx);
  moveCursor(ctx, layout::entryRow, layout::minutesLabelColumn);
  showText(ctx, "Min. <enter>");
  endLine(ctx);
  showHelpLine(ctx, layout::firstHelpRow, "Hitting <enter> twice");
  showHelpLine(ctx, layout::firstHelpRow + 1, "credits ALL of the use-time");
  showHelpLine(ctx, layout::firstHelpRow + 2, "as `BUSINESS USE'");

  moveCursor(ctx, layout::entryRow, layout::hoursColumn);
  state.enteredHours = oneNumber(ctx);
  moveCursor(ctx, layout::entryRow, layout::minutesColumn);
  state.enteredMinutes = oneNumber(ctx);
}

// The non-business minutes of the entries, or nothing when they are refused:
// more than the elapsed time, more than 60 minutes, a total below zero (more
// business time than the job lasted), or a total too large to compute.
std::optional<Number> acceptedNonBusinessMinutes(const LoggerState& state) {
  auto product = Number::tryRound(state.enteredHours.value() * 60);
  auto total = product ? Number::tryRound(product->value() + state.enteredMinutes.value()) : std::nullopt;
  bool refused = !total || *total > state.elapsedMinutes || state.enteredMinutes.value() > 60 ||
                 total->value() < 0;
  if (refused) return std::nullopt;
  return total;
}

// The redo message through a short pause, then the question, the entry row
// and the message row blanked whole.
void refuseEntries(Context& ctx) {
  moveCursor(ctx, layout::redoRow, layout::redoColumn);
  beep(ctx);
  showText(ctx, "Please redo last input....");
  endLine(ctx);
  playTone(ctx, silentFrequency, Number::round(8));
  playTone(ctx, silentFrequency, Number::round(1));
  for (int row = layout::questionRow; row <= layout::redoRow; ++row) {
    moveCursor(ctx, row, 1);
    showText(ctx, blanks(79));
    endLine(ctx);
  }
}

}  // namespace

void takeElapsedAndNonBusinessTime(Context& ctx, LoggerState& state) {
  computeElapsedTime(state);
  showElapsedTimeAndQuestion(ctx, state);
  for (;;) {
    takeHoursAndMinutes(ctx, state);
    if (auto nonBusiness = acceptedNonBusinessMinutes(state)) {
      state.nonBusinessMinutes = *nonBusiness;
      state.businessMinutes = state.elapsedMinutes - state.nonBusinessMinutes;
      return;
    }
    refuseEntries(ctx);
  }
}

}  // namespace timelog
