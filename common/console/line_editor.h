// The line editor: one keyboard line typed at the cursor (line_model.h),
// from the keys the keyboard gives.
#pragma once

#include <string>

#include "context.h"
#include "line_model.h"

namespace timelog {

// Reads keys until Enter and returns the line. The cursor is shown while the
// line is typed and then left on the line's last row. The break key raises
// BreakRequest.
std::string editLine(Context& ctx);

// 1000 Hz then 500 Hz, one tick each.
void rejectSound(Context& ctx);

}  // namespace timelog
