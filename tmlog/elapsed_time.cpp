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

}  // namespace

void takeElapsedAndNonBusinessTime(Context& ctx, LoggerState& state) {
  // A stop minute below the start minute is one on the next day.
  if (state.nowMinutes < state.startMinutes) state.nowMinutes = state.nowMinutes + Number::round(1440);
  state.elapsedMinutes = state.nowMinutes - state.startMinutes;
  WholeNumber whole = toWholeNumber(state.elapsedMinutes);
  state.elapsedHours = Number::round(whole / 60);
  state.remainingMinutes = Number::round(whole % 60);
  state.elapsedText = concat({numberText(state.elapsedHours), " Hrs.", numberText(state.remainingMinutes), " Min."});

  moveCursor(ctx, 20, 3);
  showText(ctx, blanks(74));
  endLine(ctx);
  showHighlightedCentred(ctx, 15, concat({"Elapsed time for ", state.programName, ": ", state.elapsedText}), true);
  moveCursor(ctx, 18, 3);
  showText(ctx, blanks(74));
  endLine(ctx);
  moveCursor(ctx, 25, 5);
  showText(ctx, blanks(70));
  moveCursor(ctx, 17, 14);
  showText(ctx, "How much of this time was for NON-BUSINESS purposes?");
  endLine(ctx);

  for (;;) {
    moveCursor(ctx, 18, 32);
    showText(ctx, "Hrs. <enter>");
    endLine(ctx);
    moveCursor(ctx, 18, 50);
    showText(ctx, "Min. <enter>");
    endLine(ctx);
    showHelpLine(ctx, 21, "Hitting <enter> twice");
    showHelpLine(ctx, 22, "credits ALL of the use-time");
    showHelpLine(ctx, 23, "as `BUSINESS USE'");

    moveCursor(ctx, 18, 28);
    state.enteredHours = oneNumber(ctx);
    moveCursor(ctx, 18, 46);
    state.enteredMinutes = oneNumber(ctx);

    // Refused: more than the elapsed time, more than 60 minutes, a total
    // below zero (more business time than the job lasted), or a total too
    // large to compute.
    auto product = Number::tryRound(state.enteredHours.value() * 60);
    auto total = product ? Number::tryRound(product->value() + state.enteredMinutes.value()) : std::nullopt;
    bool refused = !total || *total > state.elapsedMinutes || state.enteredMinutes.value() > 60 ||
                   total->value() < 0;
    if (!refused) {
      state.nonBusinessMinutes = *total;
      state.businessMinutes = state.elapsedMinutes - state.nonBusinessMinutes;
      return;
    }
    moveCursor(ctx, 19, 27);
    beep(ctx);
    showText(ctx, "Please redo last input....");
    endLine(ctx);
    playTone(ctx, silentFrequency, Number::round(8));
    playTone(ctx, silentFrequency, Number::round(1));
    for (int row = 17; row <= 19; ++row) {
      moveCursor(ctx, row, 1);
      showText(ctx, blanks(79));
      endLine(ctx);
    }
  }
}

}  // namespace timelog
