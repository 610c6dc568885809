// The shape of a statement: what its groups are, where its year begins,
// what it adds to its figures and what it lists besides.
#pragma once

#include <vector>

#include "group_key.h"
#include "period.h"

namespace timelog::report {

struct StatementShape {
  std::vector<GroupKey> by{groupKeyNamed("month")};
  YearStart yearStart;
  int windows = 0;     // days of the windows' shares; 0 for none
  bool fill = false;   // the periods of a date key with no use as rows of zeros
  bool records = false;  // the selected records listed in place of the groups
  bool check = false;    // the logs' anomalies listed
};

}  // namespace timelog::report
