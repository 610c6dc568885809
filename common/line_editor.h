// The line editor: one keyboard line typed at the cursor, up to 255
// characters, with overwrite and insert mode.
#pragma once

#include <string>

#include "context.h"

namespace timelog {

inline constexpr std::size_t maxLineLength = 255;

// Reads keys until Enter and returns the line. The cursor is shown while the
// line is typed and then left on the line's last row. The break key raises
// BreakRequest.
std::string editLine(Context& ctx);

// The next key the keyboard gives, waiting for it; the break key (and the
// end of all input) raises BreakRequest.
int readKey(Context& ctx);

// 1000 Hz then 500 Hz, one tick each.
void rejectSound(Context& ctx);

}  // namespace timelog
