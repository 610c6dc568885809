/*
 * Keeps a run responsive while another run holds the lock on a file it wants to append to. Each
 * stillLocked call makes one short wait that doubles as the pause between tries; it either returns
 * true or leaves by throwing BreakRequest. The notice borrows row 25 of the shared screen model,
 * and both ways out, granted and endAsBreak, put the row back first.
 */
#include "lock_wait.h"

#include <algorithm>

namespace timelog {

namespace {

// How often the lock is tried.
constexpr std::int64_t retryInterval = 50'000'000;
constexpr int noticeRow = 25;
constexpr std::uint8_t normalAttr = 0x07;

}  // namespace

LockWaitOnScreen::LockWaitOnScreen(Context& ctx, const std::string& fileName)
    : ctx_(ctx), notice_("Waiting for " + fileName + ": another run is writing it (Ctrl-C to quit)") {}

bool LockWaitOnScreen::stillLocked() {
  if (ctx_.keys.breakFlag) endAsBreak(ctx_.keys.endSignal);
  std::int64_t now = ctx_.platform.monotonicNanos();
  // Time counts from the first call, not from construction; -1 marks that no call has come yet.
  if (since_ < 0) since_ = now;
  std::int64_t noticeAt = since_ + lockNoticeAfterNanos;
  if (!shown_ && now >= noticeAt) showNotice();
  // Until the notice is up, the wait is cut short at its due time: with 20 ms left it lasts 20 ms,
  // not 50.
  std::int64_t deadline = shown_ ? now + retryInterval : std::min(now + retryInterval, noticeAt);
  std::string bytes;
  WaitOutcome outcome = ctx_.platform.waitForInput(deadline, bytes);
  // Keys other than the break key are dropped: the dialogue is over.
  if (outcome.endSignal != 0 || outcome.breakSignal || bytes.find(breakByte) != std::string::npos) {
    endAsBreak(outcome.endSignal);
  }
  return true;
}

void LockWaitOnScreen::granted() {
  clearNotice();
  // Signals are held before breakFlag is looked at; a break reported here means nothing was held.
  WaitOutcome noticed = ctx_.platform.holdTerminationSignals();
  if (noticed.endSignal != 0 || noticed.breakSignal) endAsBreak(noticed.endSignal);
  if (ctx_.keys.breakFlag) endAsBreak(ctx_.keys.endSignal);
}

void LockWaitOnScreen::endAsBreak(int signal) {
  clearNotice();
  // The exception carries the break from here on, so the flag is lowered.
  ctx_.keys.breakFlag = false;
  throw BreakRequest{signal};
}

// From column 1 of row 25 in the normal colours, over what the row showed;
// without a screen, one plain line.
void LockWaitOnScreen::showNotice() {
  shown_ = true;
  sendPlainLines(ctx_);
  if (ctx_.console.plainLines || !ctx_.platform.screenIsTerminal()) {
    ctx_.platform.writePlainLine(notice_);
    return;
  }
  ScreenModel& screen = ctx_.console.screen;
  // All 80 columns are saved and overwritten: a shorter notice is padded with blanks, a longer one
  // cut.
  for (int column = 1; column <= screenColumns; ++column) {
    auto index = static_cast<std::size_t>(column - 1);
    coveredRow_[index] = screen.at(noticeRow, column);
    std::uint8_t code = index < notice_.size() ? static_cast<std::uint8_t>(notice_[index]) : ' ';
    screen.at(noticeRow, column) = Cell{code, normalAttr};
  }
  presentScreen(ctx_);
}

void LockWaitOnScreen::clearNotice() {
  if (!shown_) return;
  shown_ = false;
  // A plain line already written cannot be taken back, so there is no row to restore.
  if (ctx_.console.plainLines || !ctx_.platform.screenIsTerminal()) return;
  ScreenModel& screen = ctx_.console.screen;
  for (int column = 1; column <= screenColumns; ++column) {
    screen.at(noticeRow, column) = coveredRow_[static_cast<std::size_t>(column - 1)];
  }
  presentScreen(ctx_);
}

}  // namespace timelog
