// The machine's real-time clock in local time.
#pragma once

#include "clock.h"

namespace timelog {

class PosixClock : public Clock {
 public:
  ClockReading readClock() override;
};

}  // namespace timelog
