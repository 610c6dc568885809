// The wait for a file's lock while another run writes it: a word on row 25
// after a second, the break key and the end signals heard, other keys
// dropped; and, once the lock is granted, the end signals held.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "append.h"
#include "context.h"

namespace timelog {

class LockWaitOnScreen : public AppendWait {
 public:
  LockWaitOnScreen(Context& ctx, const std::string& fileName);
  // Waits a little for keys and signals; the break key, SIGTERM and SIGHUP
  // end the wait as a BreakRequest.
  bool stillLocked() override;
  // From here the run writes its record: the end signals are held, unless a
  // break or one of them came before, which ends the run as a break.
  void granted() override;

 private:
  void showNotice();
  void clearNotice();
  [[noreturn]] void endAsBreak(int signal);

  Context& ctx_;
  std::string notice_;
  std::int64_t since_ = -1;  // when the first try found the lock held
  bool shown_ = false;
  std::array<Cell, screenColumns> coveredRow_{};
};

}  // namespace timelog
