#include "tmstart.h"

#include "clock_text.h"
#include "console.h"
#include "start_record.h"
#include "value_text.h"

namespace timelog {

void runTmstart(Context& ctx) {
  // The date and the time of day come from one reading, so that a start at
  // midnight never pairs one day's date with the other day's time.
  ClockReading reading = ctx.platform.readClock();
  std::string clockText = clockTextOf(reading);
  std::string hourText = substring(clockText, 1, 2);
  std::string minuteText = substring(clockText, 4, 2);
  StartRecord record{dateText({reading.year, reading.month, reading.day}), startTextOf(clockText),
                     minutesOfClockText(clockText)};
  Number displayHour = Number::round(readNumber(hourText));

  std::string dayHalfWord;
  if (displayHour.value() < 12) {
    dayHalfWord = "A.M.";
  } else if (displayHour.value() == 12 && minuteText == "00") {
    dayHalfWord = "NOON";
  } else if (displayHour.value() == 12) {
    dayHalfWord = "P.M.";
  } else {
    dayHalfWord = "P.M.";
    displayHour = Number::round(readNumber(hourText) - 12);
  }
  std::string displayHourText = substring(numberText(displayHour), 2, 2);

  moveCursor(ctx, 6, 32);
  showText(ctx, "DATE: ");
  showText(ctx, record.dateText);
  endLine(ctx);
  std::string title = "WRITING START TIME";
  moveCursor(ctx, 10, 1);
  showText(ctx, blanks(toWholeNumber(Number::round((80 - length(title)) * 0.5))));
  showText(ctx, title);
  endLine(ctx);
  moveCursor(ctx, 12, 30);
  showText(ctx, concat({"START TIME = ", displayHourText, ":", minuteText, " ", dayHalfWord}));
  endLine(ctx);

  BlockFile& file = openOutputFile(ctx, 1, startRecordFileName);
  writeRecordLine(ctx.files, file, startRecordItems(record));

  clearScreen(ctx);
}

}  // namespace timelog
