// The pause of a wait without a screen for a lock that another run holds:
// Ctrl-C, which otherwise ends the program outright, ends the wait, so that
// the run ends with its own status.
#pragma once

#include <signal.h>

#include <cstdint>

#include "file_lock.h"

namespace timelog {

class InterruptibleLockPause : public LockPause {
 public:
  std::int64_t now() override;
  bool pause() override;
  void over() override;

 private:
  bool waiting_ = false;
  struct sigaction previous_ {};
};

}  // namespace timelog
