#include "tmstart.h"

#include "clock_text.h"
#include "console.h"
#include "record_line.h"
#include "start_record.h"
#include "value_text.h"

namespace timelog {

namespace {

// The start time in 12-hour form: the hour without its leading zero, the
// minute, and A.M. (hours 0 to 11), NOON (12:00 exactly) or P.M.; hours 13
// to 24 count from 1 again.
std::string twelveHourText(const std::string& hourText, const std::string& minuteText) {
  Number displayHour = Number::round(readNumber(hourText));
  std::string dayHalfWord;
  if (displayHour.value() < 12) {
    dayHalfWord = "A.M.";
  } else if (displayHour.value() == 12 && minuteText == "00") {
    dayHalfWord = "NOON";
  } else {
    dayHalfWord = "P.M.";
    if (displayHour.value() > 12) displayHour = Number::round(readNumber(hourText) - 12);
  }
  return concat({substring(numberText(displayHour), 2, 2), ":", minuteText, " ", dayHalfWord});
}

}  // namespace

void runTmstart(Context& ctx) {
  // The date and the time of day come from one reading, so that a start at
  // midnight never pairs one day's date with the other day's time.
  ClockReading reading = ctx.platform.readClock();
  std::string clockText = clockTextOf(reading);
  StartRecord record{dateText({reading.year, reading.month, reading.day}), startTextOf(clockText),
                     minutesOfClockText(clockText)};
  std::string startTime = twelveHourText(substring(clockText, 1, 2), substring(clockText, 4, 2));

  moveCursor(ctx, 6, 32);
  showText(ctx, "DATE: ");
  showText(ctx, record.dateText);
  endLine(ctx);
  std::string title = "WRITING START TIME";
  moveCursor(ctx, 10, 1);
  showText(ctx, blanks(centredIndent(length(title))));
  showText(ctx, title);
  endLine(ctx);
  moveCursor(ctx, 12, 30);
  showText(ctx, concat({"START TIME = ", startTime}));
  endLine(ctx);

  BlockFile& file = openOutputFile(ctx, dataFileOf(ctx, startRecordFileName));
  writeRecordLine(ctx.files, file, startRecordItems(record));

  clearScreen(ctx);
}

}  // namespace timelog
