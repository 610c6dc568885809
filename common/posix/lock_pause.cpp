/*
 * Waits between tries for a lock in short sleeps, with a SIGINT handler in place from the first
 * pause() until over() restores the previous one.
 */
#include "lock_pause.h"

#include <ctime>

#include "input_wait.h"

namespace timelog {

namespace {

volatile sig_atomic_t interruptSeen = 0;

void onInterrupt(int) { interruptSeen = 1; }

}  // namespace

std::int64_t InterruptibleLockPause::now() { return monotonicClockNanos() / 1'000'000; }

bool InterruptibleLockPause::pause() {
  if (!waiting_) {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previous_);
    waiting_ = true;
  }
  timespec step{0, 20'000'000};
  // A signal ends the 20 ms sleep early, so the flag is read again after it.
  if (interruptSeen == 0) ::nanosleep(&step, nullptr);
  return interruptSeen == 0;
}

void InterruptibleLockPause::over() {
  if (waiting_) ::sigaction(SIGINT, &previous_, nullptr);
  waiting_ = false;
}

}  // namespace timelog
