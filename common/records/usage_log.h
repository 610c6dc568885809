// The usage log, PRGTIM.DTA: one record per finished job, appended by the
// logger, oldest first.
//
// Each record is one record line of seven items, five texts then two numbers:
//   "MM-DD-YYYY","START= HH:MM","NAME","PROGRAM","COMMENTS",business,nonBusiness<CR><LF>
// Texts are in double quotes with nothing escaped; numbers are in the
// record-line number form (recordNumberText: no blank before a positive
// number, at most 7 significant digits, fractions as .5 or 12.5).
//
// What a reader can rely on, for records this logger wrote:
// - the log ends at its first end-of-file mark (0x1A); what follows is filler;
// - before it, every line is one whole record ended by CR LF;
// - no text holds a double quote, CR, LF, zero byte or end-of-file mark; a
//   comma inside a text is possible, so a line splits at the commas outside
//   double quotes;
// - the date and start texts are copied unchanged from the start-time
//   record, so the date is the day the job started; written by the recorder
//   they have the forms of start_record.h (parseDateText, parseStartText);
// - the name is 1 to 11 characters, the program 1 to 12, the comments 0 to 24;
// - business + non-business minutes is the elapsed time, 0 to 1440, up to
//   single-precision rounding; neither is negative; both can be fractional.
//   Older logs may hold a negative non-business figure, with business
//   minutes above the elapsed time to match.
#pragma once

#include <string>
#include <vector>

#include "start_record.h"
#include "value_text.h"

namespace timelog {

inline constexpr const char* usageLogFileName = "PRGTIM.DTA";

// The most characters each text of the record may hold.
inline constexpr int userNameLimit = 11;
inline constexpr int programNameLimit = 12;
inline constexpr int commentsLimit = 24;

struct UsageRecord {
  std::string dateText;
  std::string startText;
  std::string userName;
  std::string programName;
  std::string comments;
  Number businessMinutes;
  Number nonBusinessMinutes;
  friend bool operator==(const UsageRecord&, const UsageRecord&) = default;
};

// The record's items in file order, for writeRecordLine.
std::vector<RecordItem> usageRecordItems(const UsageRecord& record);
// The kinds of the record's items, in file order.
inline const std::vector<ItemKind> usageRecordKinds = {ItemKind::string, ItemKind::string, ItemKind::string,
                                                       ItemKind::string, ItemKind::string, ItemKind::number,
                                                       ItemKind::number};
// The record from items of usageRecordKinds.
UsageRecord usageRecordOf(const std::vector<RecordItem>& items);

}  // namespace timelog
