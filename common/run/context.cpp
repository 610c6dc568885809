/*
 * Ties a program's waits and file openings to its screen, which is brought up to date before the
 * run can block. Both waits take their input through collectInput, which feeds the key decoder and
 * sets the flags in ctx.keys. Nothing here clears those flags, so they outlast the wait that set
 * them.
 */
#include "context.h"

#include "lock_wait.h"

namespace timelog {

void sendPlainLines(Context& ctx) {
  endPlainLine(ctx.console);
  for (const std::string& line : ctx.console.plainReady) ctx.platform.writePlainLine(line);
  ctx.console.plainReady.clear();
}

void presentScreen(Context& ctx) {
  sendPlainLines(ctx);
  ctx.platform.present(ctx.console.screen);
  // Bells already presented must not ring again with the next screen.
  ctx.console.screen.bells = 0;
}

namespace {

// Takes what arrives until the deadline; returns whether anything arrived.
bool collectInput(Context& ctx, std::int64_t deadline) {
  std::string bytes;
  WaitOutcome outcome = ctx.platform.waitForInput(deadline, bytes);
  std::int64_t now = ctx.platform.monotonicNanos();
  // The break key is noticed the moment it arrives, even in type-ahead; it
  // stops a sounding tone at once.
  if (outcome.endSignal != 0) ctx.keys.endSignal = outcome.endSignal;
  if (outcome.breakSignal || outcome.endSignal != 0 || bytes.find(breakByte) != std::string::npos) {
    ctx.keys.breakFlag = true;
    ctx.console.toneEnd = 0;
  }
  ctx.keys.decoder.feed(bytes, now);
  if (outcome.endOfInput) ctx.keys.endOfInput = true;
  // The end of input counts as an arrival, so waitForKeys returns then instead of waiting on.
  return !bytes.empty() || outcome.breakSignal || outcome.endSignal != 0 || outcome.endOfInput;
}

}  // namespace

// Keys typed meanwhile go to the decoder without ending the wait. A break does end it, and a break
// flag still set from before ends it right after the screen is shown.
void waitUntil(Context& ctx, std::int64_t deadline) {
  presentScreen(ctx);
  while (!ctx.keys.breakFlag && ctx.platform.monotonicNanos() < deadline) collectInput(ctx, deadline);
}

void waitForKeys(Context& ctx, std::int64_t deadline) {
  presentScreen(ctx);
  // Input is looked for once even when the deadline has already passed.
  while (!collectInput(ctx, deadline)) {
    if (deadline != noDeadline && ctx.platform.monotonicNanos() >= deadline) return;
  }
}

std::string dataFileOf(const Context& ctx, const std::string& name) { return dataFilePath(ctx.dataDirectory, name); }

BlockFile& openOutputFile(Context& ctx, const std::string& name) {
  presentScreen(ctx);
  return ctx.files.openForOutput(name);
}

BlockFile& openInputFile(Context& ctx, const std::string& name) {
  presentScreen(ctx);
  return ctx.files.openForInput(name);
}

BlockFile& openAppendFile(Context& ctx, const std::string& name) {
  presentScreen(ctx);
  // The object lives until the return, so it covers the whole open, including a wait for the lock.
  LockWaitOnScreen wait(ctx, name);
  return ctx.files.openForAppend(name, &wait);
}

}  // namespace timelog
