// What more than one format writes: the statement's own line, and the
// figures of a sum by their names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "statement.h"

namespace timelog::report {

bool moreThanHalf(const Sums& sums);

// "business use 62.5 % of 12:30 over 2024-01-01 to 2024-12-31 (more than half)"
std::string businessUseLine(const Statement& statement);

// One figure of a sum as CSV and JSON name it; its value by its kind:
// a count, hundredths of a minute or an hour, tenths of a percent, a day.
struct NamedFigure {
  enum class Kind { count, hundredths, tenths, day };
  const char* name;
  Kind kind;
  std::optional<std::int64_t> value;  // nothing: no share, or no day
};
std::vector<NamedFigure> namedFigures(const Sums& sums);

}  // namespace timelog::report
