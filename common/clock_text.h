// The texts made from one reading of the clock.
#pragma once

#include <string>

#include "platform.h"

namespace timelog {

// HH:MM:SS, rounded to the nearest second; the hour is not reduced after the
// carry, so the last half second of the day gives 24:00:00.
std::string clockTextOf(const ClockReading& reading);
// MM-DD-YYYY.
std::string dateTextOf(const ClockReading& reading);

}  // namespace timelog
