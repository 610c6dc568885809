/*
 * Asks for one text field of the dialogue on the entry row and repeats until the answer fits the
 * field's spec. A pass draws the prompt and an underscore guide, reads one string through
 * keyboardEntry, then either refuses it with a beep and starts over, or echoes it highlighted on
 * the field's own row and returns it.
 */
#include <string>

#include "console.h"
#include "keyboard_entry.h"
#include "tmlog.h"
#include "usage_log.h"

namespace timelog {

// tmlog.h binds nameField, programField and commentsField to indexes 0, 1 and 2, so the order of
// these rows matters.
const BoundedFieldSpec textFields[3] = {
    // prompt around its limit, its column, limit, empty allowed, echo label, echo row
    {"Your NAME, INITIALS, or other ID (Max=", " char.): ", 10, userNameLimit, false, " NAME: ", 5},
    {"NAME of PROGRAM you were using (Max=", " char): ", 11, programNameLimit, false, " PROGRAM: ", 8},
    {"COMMENTS (Max=", " char.  Hit <enter> to SKIP): ", 7, commentsLimit, true, " COMMENTS: ", 11},
};

namespace {

std::string promptOf(const BoundedFieldSpec& spec) {
  return spec.promptBeforeLimit + std::to_string(spec.limit) + spec.promptAfterLimit;
}

}  // namespace

std::string readBoundedField(Context& ctx, const BoundedFieldSpec& spec) {
  for (;;) {
    std::string prompt = promptOf(spec);
    int guideColumn = spec.promptColumn + length(prompt);
    moveCursor(ctx, layout::entryRow, spec.promptColumn);
    showText(ctx, prompt);
    endLine(ctx);
    moveCursor(ctx, layout::entryRow, guideColumn);
    showText(ctx, repeatChar(spec.limit, "_"));
    endLine(ctx);
    // The prompts end in a blank, and entry starts on that blank, just before the first
    // underscore.
    moveCursor(ctx, layout::entryRow, guideColumn - 1);
    std::string value = std::get<std::string>(keyboardEntry(ctx, " ", false, false, {ItemKind::string}).front());

    if (!spec.emptyAllowed && value.empty()) {
      // The beep sounds with the cursor already at the row it blanks.
      moveCursor(ctx, layout::entryRow, layout::entryAreaColumn);
      beep(ctx);
      clearEntryRow(ctx, layout::entryRow);
      continue;
    }
    // The limit is inclusive: a value of exactly spec.limit characters is accepted.
    if (length(value) > spec.limit) {
      beep(ctx);
      moveCursor(ctx, layout::messageRow, layout::messageColumn);
      showText(ctx, "Too many characters.  Limit is " + std::to_string(spec.limit));
      endLine(ctx);
      pauseAndClearEntryArea(ctx);
      // The clearing also blanked row 19, where the frame has its bottom edge.
      drawEntryFrame(ctx);
      continue;
    }
    showHighlightedCentred(ctx, spec.echoRow, concat({spec.echoLabel, value, " "}), true);
    return value;
  }
}

}  // namespace timelog
