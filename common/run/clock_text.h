// The clock text made from one reading of the clock, and the minute of the
// day it stands for.
#pragma once

#include <string>

#include "platform.h"
#include "value_text.h"

namespace timelog {

// HH:MM:SS, rounded to the nearest second; the hour is not reduced after the
// carry, so the last half second of the day gives 24:00:00.
std::string clockTextOf(const ClockReading& reading);

// Minutes since midnight of a clock text: hour x 60 + minute, 0 to 1440.
Number minutesOfClockText(const std::string& clockText);

}  // namespace timelog
