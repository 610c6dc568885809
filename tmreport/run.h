// tmreport: the business-use statement of one or more usage logs, read from
// the logs, tallied, and written in the format asked for.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "clock.h"
#include "disk.h"
#include "reading.h"
#include "writer.h"

namespace timelog::report {

// Runs tmreport with its arguments (without the program name), reading the
// logs through `disk`; "-" reads the disk's handle `input`; today is the
// clock's date. Returns the exit status: 130 when the user ended a wait for a
// lock.
inline constexpr int interruptedStatus = 130;

int runTmreport(const std::vector<std::string>& args, Disk& disk, Clock& clock, int input, std::ostream& out,
                std::ostream& err, const OutputSetting& setting, const ReadingSetting& reading = {});

}  // namespace timelog::report
