// The wait for keys on standard input up to a deadline, which a signal's
// handler cuts short through the wake pipe.
#pragma once

#include <cstdint>
#include <string>

#include "platform.h"

namespace timelog {

std::int64_t monotonicClockNanos();

class InputWait {
 public:
  // Without keys the wait is for the deadline or a signal alone.
  explicit InputWait(bool readsKeys) : readsKeys_(readsKeys) {}
  void setInputIsTerminal(bool terminal) { inputIsTerminal_ = terminal; }
  bool inputIsTerminal() const { return inputIsTerminal_; }
  // Whether the keys have ended for good.
  bool ended() const { return inputEnded_; }
  // One wait. Returns false once it is over: the deadline has passed, keys
  // came (appended to `bytes`) or the keys ended (in `outcome`). Returns true
  // when a signal woke it, for the caller to look at the signals' flags.
  bool waitOnce(std::int64_t deadline, std::string& bytes, WaitOutcome& outcome);

 private:
  bool readsKeys_;
  bool inputIsTerminal_ = false;
  bool inputEnded_ = false;
};

}  // namespace timelog
