// The group rows in the order a statement shows them: with two keys, after
// the rows of each value of the first key, that value's subtotal; with
// --fill, the periods of a date key that have no use, as rows of zeros.
#pragma once

#include <cstdint>

#include "statement.h"

namespace timelog::report {

// The most rows of zeros --fill may add: the text table holds its rows until
// their widths are known, so a fill beyond it is refused.
inline constexpr std::int64_t fillLimit = 1'000'000;

// Where the rows go, in order; false stops the walk.
class GroupRowSink {
 public:
  virtual ~GroupRowSink() = default;
  virtual bool row(const Group& group) = 0;
  virtual bool subtotal(const Group& group) = 0;
};

// Hands every row of the statement's groups to the sink.
void walkGroupRows(const StatementShape& shape, const Statement& statement, GroupRowSink& sink);

// The rows of zeros --fill adds, counted up to one past fillLimit.
std::int64_t filledRows(const StatementShape& shape, const Statement& statement);

}  // namespace timelog::report
