// The keys of a run, one at a time, from the keys typed so far or by waiting
// for more.
#pragma once

#include "context.h"

namespace timelog {

// The next key the keyboard gives, waiting for it; the break key (and the
// end of all input) raises BreakRequest.
int readKey(Context& ctx);

}  // namespace timelog
