// How a program run ends: normally, by a failure report or by the break key.
// All three close the open files, give the terminal back and end with status 0.
#pragma once

#include "context.h"

namespace timelog {

// The normal end; it does not return.
[[noreturn]] void endProgram(Context& ctx);

// Runs a program between consoleStart and endProgram; a failure or the break
// key ends it through the same ending steps after its report.
int runProgram(Context& ctx, void (*program)(Context&));

}  // namespace timelog
