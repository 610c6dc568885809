#include "program_end.h"

#include <cstdlib>
#include <vector>

#include "console.h"
#include "start_record.h"

namespace timelog {

namespace {

// A text of the ending. Without a screen from the start it is one of the
// plain lines; a screen given up during the run (the break key in the wait
// for a larger terminal) shows it alone, as a plain line of its own.
void showEndingText(Context& ctx, const std::string& text) {
  showText(ctx, text);
  if (!ctx.console.plainLines && !ctx.platform.screenIsTerminal()) ctx.platform.writePlainLine(text);
}

// The one-line report.
void report(Context& ctx, std::vector<Failure>& reported, const Failure& failure) {
  endLine(ctx);
  showEndingText(ctx, std::string(failureMessage(failure.kind)) + " at address " + locationText(failure.place));
  endLine(ctx);
  reported.push_back(failure);
}

// Ending steps: a new line, the files closed most recently opened first (a
// close that fails is reported and the ending goes on), the console and the
// terminal given back.
void finish(Context& ctx, std::vector<Failure>& reported) {
  endLine(ctx);
  while (ctx.files.anyOpen()) {
    try {
      ctx.files.closeMostRecent();
    } catch (const Failure& failure) {
      report(ctx, reported, failure);
      endLine(ctx);
    }
  }
  ctx.console.screen.cursorVisible = true;
  ctx.console.screen.cursorShape = CursorShape::underline;
  ctx.console.labelLine = false;
  sendPlainLines(ctx);
  ctx.platform.presentAndRelease(ctx.console.screen);
}

// The ending steps, then one line on standard error for each failure
// reported; returns the exit status.
int conclude(Context& ctx, std::vector<Failure>& reported, int status) {
  finish(ctx, reported);
  if (!reported.empty()) status = exitFailure;
  for (const Failure& failure : reported) ctx.platform.writeErrorLine(diagnosticLine(ctx.programName, failure, startRecordAdvice(failure)));
  for (const Failure& warning : ctx.files.warnings()) ctx.platform.writeErrorLine(warningLine(ctx.programName, warning));
  return status;
}

}  // namespace

// The normal end leaves through the platform, not by unwinding: a program's
// last statement needs no stack frames undone.
void endProgram(Context& ctx) {
  std::vector<Failure> reported;
  ctx.platform.exitProgram(conclude(ctx, reported, exitNormal));
  std::abort();  // a platform's exitProgram does not return
}

int runProgram(Context& ctx, void (*program)(Context&), std::string_view name) {
  ctx.programName = name;
  // A TIMELOG_DIR that is not a directory ends the run before the screen or
  // a data file is touched.
  ctx.dataDirectory = ctx.platform.variable(dataDirectoryVariable).value_or("");
  if (auto problem = dataDirectoryProblem(ctx.platform.disk(), name, ctx.dataDirectory)) {
    ctx.platform.releaseTerminal();
    ctx.platform.writeErrorLine(*problem);
    return dataDirectoryStatus;
  }
  std::vector<Failure> reported;
  int status = exitNormal;
  try {
    consoleStart(ctx);
    program(ctx);
    endProgram(ctx);
  } catch (const Failure& failure) {
    report(ctx, reported, failure);
  } catch (const BreakRequest& request) {
    endLine(ctx);
    // SIGTERM and SIGHUP end the run as the break key does, without its word;
    // the platform raises the signal again once the terminal is given back.
    if (request.signal == 0) showEndingText(ctx, "*Break*");
    status = request.signal == 0 ? exitBreak : 128 + request.signal;
  }
  return conclude(ctx, reported, status);
}

}  // namespace timelog
