/*
 * Tries a lock that never blocks until it is granted, a try fails or the wait gives up. Between
 * tries waitForLock calls the wait; PausedLockWait gives its notice once, then lets its LockPause
 * sleep and decide whether to go on.
 */
#include "file_lock.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace timelog {

int waitForLock(Disk& disk, int handle, LockKind kind, LockWait* wait) {
  while (true) {
    bool granted = false;
    const int error =
        kind == LockKind::shared ? disk.tryLockShared(handle, granted) : disk.tryLockExclusive(handle, granted);
    if (error != 0 || granted) return error;
    if (wait != nullptr && !wait->stillLocked()) return ECANCELED;
  }
}

namespace {

// A few milliseconds at a time on the steady clock.
class TimedLockPause : public LockPause {
 public:
  std::int64_t now() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  bool pause() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
  }
};

}  // namespace

LockPause& timedLockPause() {
  static TimedLockPause pause;
  return pause;
}

bool PausedLockWait::stillLocked() {
  const std::int64_t now = pause_.now();
  if (since_ < 0) since_ = now;
  // The limit comes to 1000 milliseconds: with since_ at 5000, the notice comes on the first call
  // where now is at least 6000.
  if (!told_ && now - since_ >= lockNoticeAfterNanos / 1'000'000) {
    notice_();
    told_ = true;
  }
  return pause_.pause();
}

}  // namespace timelog
