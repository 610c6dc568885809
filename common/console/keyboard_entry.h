// A keyboard entry: a prompt, one typed line, and the items taken from it;
// a line that does not give the items is refused and typed again.
#pragma once

#include <string>
#include <vector>

#include "context.h"
#include "value_text.h"

namespace timelog {

std::vector<RecordItem> keyboardEntry(Context& ctx, const std::string& prompt, bool questionMark, bool keepLine,
                                      const std::vector<ItemKind>& kinds);

// The items of a typed line, or why the line is refused.
struct LineItems {
  std::vector<RecordItem> values;
  bool refused = false;
  bool overflow = false;
};
LineItems itemsOfLine(const std::string& line, const std::vector<ItemKind>& kinds);

}  // namespace timelog
