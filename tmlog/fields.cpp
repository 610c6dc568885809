#include "console.h"
#include "keyboard_entry.h"
#include "tmlog.h"
#include "usage_log.h"

namespace timelog {

const BoundedFieldSpec textFields[3] = {
    // prompt, its column, limit, guide column, empty allowed, too-long message, echo label, echo row
    {"Your NAME, INITIALS, or other ID (Max=11 char.): ", 10, userNameLimit, 59, false,
     "Too many characters.  Limit is 11", " NAME: ", 5},
    {"NAME of PROGRAM you were using (Max=12 char): ", 11, programNameLimit, 57, false,
     "Too many characters.  Limit is 12", " PROGRAM: ", 8},
    {"COMMENTS (Max=24 char.  Hit <enter> to SKIP): ", 7, commentsLimit, 53, true,
     "Too many characters.  Limit is 24", " COMMENTS: ", 11},
};

std::string readBoundedField(Context& ctx, const BoundedFieldSpec& spec) {
  for (;;) {
    moveCursor(ctx, layout::entryRow, spec.promptColumn);
    showText(ctx, spec.prompt);
    endLine(ctx);
    moveCursor(ctx, layout::entryRow, spec.guideColumn);
    showText(ctx, repeatChar(spec.limit, "_"));
    endLine(ctx);
    moveCursor(ctx, layout::entryRow, spec.guideColumn - 1);
    std::string value = std::get<std::string>(keyboardEntry(ctx, " ", false, false, {ItemKind::string}).front());

    if (!spec.emptyAllowed && value.empty()) {
      // The beep sounds with the cursor already at the row it blanks.
      moveCursor(ctx, layout::entryRow, layout::entryAreaColumn);
      beep(ctx);
      clearEntryRow(ctx, layout::entryRow);
      continue;
    }
    if (length(value) > spec.limit) {
      beep(ctx);
      moveCursor(ctx, layout::messageRow, layout::messageColumn);
      showText(ctx, spec.tooLongMessage);
      endLine(ctx);
      pauseAndClearEntryArea(ctx);
      drawEntryFrame(ctx);
      continue;
    }
    showHighlightedCentred(ctx, spec.echoRow, concat({spec.echoLabel, value, " "}), true);
    return value;
  }
}

}  // namespace timelog
