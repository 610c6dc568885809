// How a program run ends: normally, by a failure report or by the break key.
// All three close the open files and give the terminal back; the exit status
// tells them apart.
#pragma once

#include <string_view>

#include "context.h"

namespace timelog {

inline constexpr int exitNormal = 0;
inline constexpr int exitFailure = 1;  // a failure was reported
inline constexpr int exitBreak = 130;  // the break key, as a shell shows an interrupt

// The normal end; it does not return.
[[noreturn]] void endProgram(Context& ctx);

// Runs a program between consoleStart and endProgram; a failure or the break
// key ends it through the same ending steps after its report. Returns the
// exit status; every failure reported also goes to standard error as one
// line naming `name`, once the terminal is given back.
int runProgram(Context& ctx, void (*program)(Context&), std::string_view name);

}  // namespace timelog
