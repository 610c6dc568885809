// How a program run ends: normally, by a failure report or by the break key.
// All three close the open files, give the terminal back and end with status 0.
#pragma once

#include "context.h"

namespace timelog {

// The normal end; it does not return.
[[noreturn]] void endProgram(Context& ctx);

// Runs a program and ends it through the one ending path, whatever raised.
int runProgram(Context& ctx, void (*program)(Context&));

}  // namespace timelog
