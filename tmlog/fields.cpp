#include "console.h"
#include "keyboard_entry.h"
#include "tmlog.h"
#include "usage_log.h"

namespace timelog {

const BoundedFieldSpec nameField = {
    "Your NAME, INITIALS, or other ID (Max=11 char.): ", 10, userNameLimit, 59, false,
    "Too many characters.  Limit is 11", " NAME: ", 5};
const BoundedFieldSpec programField = {
    "NAME of PROGRAM you were using (Max=12 char): ", 11, programNameLimit, 57, false,
    "Too many characters.  Limit is 12", " PROGRAM: ", 8};
const BoundedFieldSpec commentsField = {
    "COMMENTS (Max=24 char.  Hit <enter> to SKIP): ", 7, commentsLimit, 53, true,
    "Too many characters.  Limit is 24", " COMMENTS: ", 11};

std::string readBoundedField(Context& ctx, const BoundedFieldSpec& spec) {
  for (;;) {
    moveCursor(ctx, 18, spec.promptColumn);
    showText(ctx, spec.prompt);
    endLine(ctx);
    moveCursor(ctx, 18, spec.guideColumn);
    showText(ctx, repeatChar(spec.limit, "_"));
    endLine(ctx);
    moveCursor(ctx, 18, spec.guideColumn - 1);
    std::string value = std::get<std::string>(keyboardEntry(ctx, " ", false, false, {ItemKind::string}).front());

    if (!spec.emptyAllowed && value.empty()) {
      moveCursor(ctx, 18, 3);
      beep(ctx);
      showText(ctx, blanks(74));
      endLine(ctx);
      continue;
    }
    if (length(value) > spec.limit) {
      beep(ctx);
      moveCursor(ctx, 22, 24);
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
