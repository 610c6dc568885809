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

struct BoundedFieldSpec {
  const char* prompt;
  int promptColumn;
  int limit;
  int guideColumn;
  bool emptyAllowed;
  const char* tooLongMessage;
  const char* echoLabel;
  int echoRow;
};

extern const BoundedFieldSpec nameField;
extern const BoundedFieldSpec programField;
extern const BoundedFieldSpec commentsField;

void runTmlog(Context& ctx);

// Screen routines shared by the phases.
int centredIndent(int length);
void showHighlightedCentred(Context& ctx, int row, const std::string& text, bool endOfLine);
void drawEntryFrame(Context& ctx);
void pauseAndClearEntryArea(Context& ctx);

std::string readBoundedField(Context& ctx, const BoundedFieldSpec& spec);

// The start-time record into the state; a record the logger cannot use is
// reported as input past end.
void readStartRecord(Context& ctx, LoggerState& state);
void takeElapsedAndNonBusinessTime(Context& ctx, LoggerState& state);
// Opens the usage log for appending and writes the run's record.
void appendUsageRecord(Context& ctx, const LoggerState& state);

}  // namespace timelog
