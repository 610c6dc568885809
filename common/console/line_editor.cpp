/*
 * Feeds keys from readKey to a LineModel on the run's console until the line ends, sounding two
 * tones for each refused key.
 */
#include "line_editor.h"

#include "console.h"
#include "read_key.h"

namespace timelog {

void rejectSound(Context& ctx) {
  playTone(ctx, 1000, Number::round(1));
  // This call waits until the first tone has ended.
  playTone(ctx, 500, Number::round(1));
}

std::string editLine(Context& ctx) {
  LineModel model(ctx.console);
  model.showCursor();
  for (;;) {
    LineStep step = model.handle(readKey(ctx));
    if (step == LineStep::ended) break;
    if (step == LineStep::refused) rejectSound(ctx);
    model.showCursor();
  }
  model.leaveCursor();
  return model.line();
}

}  // namespace timelog
