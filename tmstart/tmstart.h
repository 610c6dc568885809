#pragma once

#include "context.h"

namespace timelog {

// Records the start of a job: shows the date and the start time, and leaves
// the start-time record in TMSTRT.DTA.
void runTmstart(Context& ctx);

}  // namespace timelog
