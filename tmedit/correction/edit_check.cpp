/*
 * Sorts the findings on an edited copy into refusals and warnings: lines with control bytes are
 * set aside first, the rest go to checkRecordLines, and its line numbers are turned back into the
 * copy's.
 */
#include "edit_check.h"

#include <algorithm>

namespace timelog::edit {

namespace {

// Without the cast, bytes from 0x80 up would be negative where char is signed and count as control
// bytes.
bool controlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

EditCheck checkEdit(const std::vector<std::string>& lines) {
  EditCheck check;
  std::vector<std::string> readable;
  std::vector<std::int64_t> lineOf;  // the copy's line of each line read
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto line = static_cast<std::int64_t>(i + 1);
    if (std::any_of(lines[i].begin(), lines[i].end(), controlByte)) {
      check.refused.push_back({line, "a control character in the line"});
      continue;
    }
    readable.push_back(lines[i]);
    lineOf.push_back(line);
  }
  LogFindings findings = checkRecordLines(readable);
  auto renumbered = [&](std::vector<LineFinding>& found) {
    for (LineFinding& finding : found) finding.line = lineOf[static_cast<std::size_t>(finding.line - 1)];
  };
  renumbered(findings.damaged);
  renumbered(findings.anomalies);
  check.refused.insert(check.refused.end(), findings.damaged.begin(), findings.damaged.end());
  std::stable_sort(check.refused.begin(), check.refused.end(),
                   [](const LineFinding& a, const LineFinding& b) { return a.line < b.line; });
  check.warnings = std::move(findings.anomalies);
  return check;
}

}  // namespace timelog::edit
