#include "program_end.h"

#include <cstdlib>

#include "console.h"

namespace timelog {

namespace {

// The one-line report shown on the screen, or as a plain line when the
// screen is no terminal.
void showReportLine(Context& ctx, const std::string& line) {
  newLine(ctx);
  showText(ctx, line);
  newLine(ctx);
  if (!ctx.platform.screenIsTerminal()) ctx.platform.writePlainLine(line);
}

std::string reportText(const Failure& failure) {
  return std::string(failureMessage(failure.kind)) + " at address " + locationText(failure.place);
}

// Ending steps: a new line, the files closed most recently opened first (a
// close that fails is reported and the ending goes on), the console and the
// terminal given back.
void finish(Context& ctx) {
  newLine(ctx);
  while (ctx.files.anyOpen()) {
    try {
      ctx.files.closeMostRecent();
    } catch (const Failure& failure) {
      showReportLine(ctx, reportText(failure));
      newLine(ctx);
    }
  }
  ctx.console.screen.cursorVisible = true;
  ctx.console.screen.cursorShape = CursorShape::underline;
  ctx.console.labelLine = false;
  ctx.platform.presentAndRelease(ctx.console.screen);
}

}  // namespace

// The normal end leaves through the platform, not by unwinding: a program's
// last statement needs no stack frames undone.
void endProgram(Context& ctx) {
  finish(ctx);
  ctx.platform.exitProgram(0);
  std::abort();  // a platform's exitProgram does not return
}

int runProgram(Context& ctx, void (*program)(Context&)) {
  try {
    consoleStart(ctx);
    program(ctx);
    endProgram(ctx);
  } catch (const Failure& failure) {
    showReportLine(ctx, reportText(failure));
    finish(ctx);
  } catch (const BreakRequest& request) {
    newLine(ctx);
    if (request.signal == 0) {
      showText(ctx, "*Break*");
      if (!ctx.platform.screenIsTerminal()) ctx.platform.writePlainLine("*Break*");
    }
    finish(ctx);
  }
  return 0;
}

}  // namespace timelog
