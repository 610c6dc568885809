/*
 * Works out how long a job ran, splits that time into business and non-business use, and logs it.
 * The functions pass their results on through LoggerState and need a fixed order: readStartRecord
 * loads the start and adjusts nowMinutes, takeElapsedAndNonBusinessTime computes the elapsed time
 * and asks until the answer fits, and appendUsageRecord writes the outcome. nowMinutes has to be
 * set before the first of them.
 */
#include <cmath>

#include "record_line.h"
#include "console.h"
#include "keyboard_entry.h"
#include "tmlog.h"

namespace timelog {

// Takes the hours from positions 1 and 2 and the minutes from 4 and 5: 09:05 gives 9 * 60 + 5 =
// 545.
Number minutesOfClockText(const std::string& clockText) {
  return Number::round(readNumber(substring(clockText, 1, 2)) * 60 + readNumber(substring(clockText, 4, 2)));
}

namespace {

// A record that no run of the recorder could have written: the reading gave
// no usable record.
bool damaged(const LoggerState& state) {
  // The length 4 is passed because the zero byte would otherwise end the list. appendUsageRecord
  // later writes these texts into a record line, where a quote or line end would break the fields.
  auto badText = [](const std::string& text) { return text.find_first_of(std::string("\"\r\n\0", 4)) != std::string::npos; };
  double minutes = state.startMinutes.value();
  return badText(state.dateText) || badText(state.startText) || minutes != std::trunc(minutes) || minutes < 0 ||
         minutes > 1440;
}

Number oneNumber(Context& ctx) {
  return std::get<Number>(keyboardEntry(ctx, " ", false, false, {ItemKind::number}).front());
}

void showHelpLine(Context& ctx, int row, const std::string& text) {
  moveCursor(ctx, row, 1);
  showText(ctx, concat({blanks(centredIndent(length(text))), text}));
  endLine(ctx);
}

}  // namespace

// Expects nowMinutes as a minute of the day. With a start at 1430 and a stop at 10 it becomes
// 1450, which gives 20 elapsed minutes instead of a negative number.
void readStartRecord(Context& ctx, LoggerState& state) {
  BlockFile& file = openInputFile(ctx, 1, "TMSTRT.DTA");
  std::vector<RecordItem> items = readItems(ctx.files, file, {ItemKind::string, ItemKind::string, ItemKind::number});
  state.dateText = std::get<std::string>(items[0]);
  state.startText = std::get<std::string>(items[1]);
  state.startMinutes = std::get<Number>(items[2]);
  // Damage is reported like a file that ends too soon, but with a place of its own.
  if (damaged(state)) failWith(FailureKind::inputPastEnd, Place::damagedStartRecord);
  // The midnight rule.
  if (state.nowMinutes < state.startMinutes) state.nowMinutes = state.nowMinutes + Number::round(1440);
}

void takeElapsedAndNonBusinessTime(Context& ctx, LoggerState& state) {
  state.elapsedMinutes = state.nowMinutes - state.startMinutes;
  // For 135 minutes this gives 2 hours and 15 minutes. toWholeNumber raises an overflow above
  // 32767.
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

  // The labels are drawn on each pass because a refusal blanks their row.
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
    // tryRound gives nothing where round would fail, so a huge entry leads to a new question and
    // does not end the run.
    auto total = product ? Number::tryRound(product->value() + state.enteredMinutes.value()) : std::nullopt;
    // The test for a missing total comes first, as the later ones read it. With 135 elapsed
    // minutes, 2 hours and 20 minutes make 140 and are refused; 1 hour and 30 minutes leave 45 for
    // business.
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
    // The silent tones serve as a pause, so the message can be read before its row is blanked.
    playTone(ctx, silentFrequency, Number::round(8));
    playTone(ctx, silentFrequency, Number::round(1));
    for (int row = 17; row <= 19; ++row) {
      moveCursor(ctx, row, 1);
      showText(ctx, blanks(79));
      endLine(ctx);
    }
  }
}

void appendUsageRecord(Context& ctx, const LoggerState& state) {
  // The record is finished once begun: signals that would end the run wait.
  ctx.platform.holdTerminationSignals();
  BlockFile& log = openAppendFile(ctx, 2, "PRGTIM.DTA");
  // The order of the items is the layout of the log, which its readers rely on.
  writeRecordLine(ctx.files, log,
                  {state.dateText, state.startText, state.userName, state.programName, state.comments,
                   state.businessMinutes, state.nonBusinessMinutes});
}

}  // namespace timelog
