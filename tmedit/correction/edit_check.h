// The check of an edited copy, by the rules of the log's own check: lines
// that are no record refuse the edit; anomalies are warnings.
#pragma once

#include <string>
#include <vector>

#include "log_check.h"

namespace timelog::edit {

struct EditCheck {
  std::vector<LineFinding> refused;   // by line of the copy
  std::vector<LineFinding> warnings;  // the anomalies, by line of the copy
};

// A line with a control byte (the end mark among them, which would end the
// log there) is refused before it is read as a record.
EditCheck checkEdit(const std::vector<std::string>& lines);

}  // namespace timelog::edit
