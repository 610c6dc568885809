// The usage logger: from the start-time record, through the dialogue, to one
// more record in the usage log.
#pragma once

#include <string>

#include "context.h"
#include "value_text.h"

namespace timelog {

struct LoggerState {
  std::string dateText;
  std::string startText;
  Number startMinutes;
  Number nowMinutes;
  std::string userName;
  std::string programName;
  std::string comments;
  Number elapsedMinutes;
  Number elapsedHours;
  Number remainingMinutes;
  std::string elapsedText;
  Number enteredHours;
  Number enteredMinutes;
  Number nonBusinessMinutes;
  Number businessMinutes;
};

// Where the logger's screen puts things.
namespace layout {
inline constexpr int headerRow = 2;
inline constexpr int headerColumn = 36;
inline constexpr int elapsedRow = 15;
// The entry frame: a box from row 16, column 2 to row 19, column 78.
inline constexpr int frameTopRow = 16;
inline constexpr int frameBottomRow = 19;
inline constexpr int frameLeftColumn = 2;
inline constexpr int frameRightColumn = 78;
// Inside the frame: the question row and the entry row.
inline constexpr int questionRow = 17;
inline constexpr int entryRow = 18;
// Below the entry row: where a refusal is reported, and where a refused
// keyboard line is typed again.
inline constexpr int redoRow = 19;
inline constexpr int redoColumn = 27;
inline constexpr int retypeRow = 20;
inline constexpr int firstHelpRow = 21;
inline constexpr int messageRow = 22;
inline constexpr int messageColumn = 24;
inline constexpr int bannerRow = 25;
// What goes of the banner's row when the banner does: columns 5 to 74.
inline constexpr int bannerAreaColumn = 5;
inline constexpr int bannerAreaWidth = 70;
// The non-business question and the two numbers asked on the entry row,
// each typed before its label.
inline constexpr int questionColumn = 14;
inline constexpr int hoursColumn = 28;
inline constexpr int hoursLabelColumn = 32;
inline constexpr int minutesColumn = 46;
inline constexpr int minutesLabelColumn = 50;
// What clearEntryRow blanks of a row: columns 3 to 76.
inline constexpr int entryAreaColumn = 3;
inline constexpr int entryAreaWidth = 74;
}  // namespace layout

// One text field of the dialogue: its prompt and underscore guide on the
// entry row, its limit, and its echo line. The prompt names the limit between
// its two parts; the guide starts where the prompt ends, and a line too long
// is refused with a message naming the limit.
struct BoundedFieldSpec {
  const char* promptBeforeLimit;
  const char* promptAfterLimit;
  int promptColumn;
  int limit;
  bool emptyAllowed;
  const char* echoLabel;
  int echoRow;
};

// NAME, PROGRAM and COMMENTS, in the order they are asked.
extern const BoundedFieldSpec textFields[3];
inline const BoundedFieldSpec& nameField = textFields[0];
inline const BoundedFieldSpec& programField = textFields[1];
inline const BoundedFieldSpec& commentsField = textFields[2];

void runTmlog(Context& ctx);

// Screen routines shared by the phases.
// The two colour pairs: normal, 7 on 0 (as a run starts), and highlight, 0 on 7.
void normalColours(Context& ctx);
void highlightColours(Context& ctx);
void showHighlightedCentred(Context& ctx, int row, const std::string& text, bool endOfLine);
void drawEntryFrame(Context& ctx);
void pauseAndClearEntryArea(Context& ctx);
// Blanks columns 3 to 76 of a row and ends the line.
void clearEntryRow(Context& ctx, int row);

std::string readBoundedField(Context& ctx, const BoundedFieldSpec& spec);

// The start-time record into the state; a record the logger cannot use is
// reported as input past end.
void readStartRecord(Context& ctx, LoggerState& state);
void takeElapsedAndNonBusinessTime(Context& ctx, LoggerState& state);
// Opens the usage log for appending and writes the run's record.
void appendUsageRecord(Context& ctx, const LoggerState& state);

}  // namespace timelog
