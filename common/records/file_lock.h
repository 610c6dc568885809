// The wait for a file's lock while another run holds it, for every program:
// the lock is tried again until it is granted, with the wait's say between
// tries.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "disk.h"

namespace timelog {

enum class LockKind : std::uint8_t { shared, exclusive };

// What a program does while another run holds the lock it waits for.
class LockWait {
 public:
  virtual ~LockWait() = default;
  // Called after each try that found the lock held; returns after a short
  // wait, true to try again, false to give up the wait.
  virtual bool stillLocked() = 0;
};

// After this long without the lock, a wait says what it waits for.
inline constexpr std::int64_t lockNoticeAfterNanos = 1'000'000'000;

// The pause between tries of a wait without a screen, and the way to end
// that wait.
class LockPause {
 public:
  virtual ~LockPause() = default;
  // Milliseconds on a steady clock.
  virtual std::int64_t now() = 0;
  // Waits a little: false when the user ended the wait (Ctrl-C).
  virtual bool pause() = 0;
  // After the last pause of a wait.
  virtual void over() {}
};

// A pause of a few milliseconds that only time ends.
LockPause& timedLockPause();

// A wait in plain lines: `notice` once the lock has been held by another
// run for lockNoticeAfterNanos; the pause ends it.
class PausedLockWait : public LockWait {
 public:
  PausedLockWait(LockPause& pause, std::function<void()> notice) : pause_(pause), notice_(std::move(notice)) {}
  ~PausedLockWait() override { pause_.over(); }
  bool stillLocked() override;

 private:
  LockPause& pause_;
  std::function<void()> notice_;
  std::int64_t since_ = -1;
  bool told_ = false;
};

// Takes the lock of the open file: 0 once it is granted, ECANCELED when the
// wait gave up, or the error of a try. Without `wait` it is tried again at
// once.
int waitForLock(Disk& disk, int handle, LockKind kind, LockWait* wait);

}  // namespace timelog
