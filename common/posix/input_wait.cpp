/*
 * Sleeps in one poll on the wake pipe and standard input, then sorts out what ended it. A timeout
 * returns true like a signal; the next call, given the same absolute deadline, finds no time left
 * and returns false.
 */
#include "input_wait.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "signals.h"

namespace timelog {

std::int64_t monotonicClockNanos() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool InputWait::waitOnce(std::int64_t deadline, std::string& bytes, WaitOutcome& outcome) {
  int timeout = -1;
  if (deadline != noDeadline) {
    std::int64_t left = deadline - monotonicClockNanos();
    if (left <= 0) return false;
    // Rounded up: 300'000 ns left gives 1 ms, where 0 would make repeated calls spin until the
    // deadline.
    timeout = static_cast<int>((left + 999'999) / 1'000'000);
  }
  pollfd watched[2] = {{wakeDescriptor(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  bool readKeys = readsKeys_ && !inputEnded_;
  int ready = ::poll(watched, readKeys ? 2 : 1, timeout);
  if (ready < 0 && errno != EINTR) {
    outcome.endOfInput = true;
    return false;
  }
  // Wake bytes left unread would end the next poll at once.
  if (ready > 0 && (watched[0].revents & POLLIN)) drainWake();
  // Tests for any event, as a hang-up can come without POLLIN.
  if (readKeys && ready > 0 && watched[1].revents != 0) {
    char data[4096];
    ssize_t got = ::read(STDIN_FILENO, data, sizeof data);
    if (got > 0) {
      appendKeys(std::string_view(data, static_cast<std::size_t>(got)), bytes, inputIsTerminal_);
      return false;
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      // End of the keys, or a terminal that has hung up.
      inputEnded_ = true;
      outcome.endOfInput = true;
      return false;
    }
  }
  return true;
}

}  // namespace timelog
