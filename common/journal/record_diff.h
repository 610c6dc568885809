// The difference between two lists of records, as hunks without context
// lines, numbered as a unified diff numbers them; the hunks applied to the
// first list, and turned round to take the second list back to the first.
// A record is the bytes of one log line without its line end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace timelog {

// Records `removed` (oldCount of them) taken out of the old list at line
// oldStart, and `added` (newCount) standing at line newStart of the new
// list. Lines count from 1; for a count of 0 the start is the line before
// the place (0 at the head), as in a unified diff.
struct Hunk {
  std::int64_t oldStart = 0;
  std::int64_t oldCount = 0;
  std::int64_t newStart = 0;
  std::int64_t newCount = 0;
  std::vector<std::string> removed;
  std::vector<std::string> added;

  friend bool operator==(const Hunk&, const Hunk&) = default;
};

// The fewest records removed and added that make `after` from `before`, in
// hunks in line order, each at least one unchanged record away from the
// next. The common head and tail are left out first, then the rest is
// searched breadth-first by the number of records removed and added (a
// greedy O((N+M)D) longest common subsequence, D the removed and added
// records, with about D*D/2 integers of trace). The search gives up beyond
// differenceSearchLimit records removed and added: the rest between the
// common head and tail is then one hunk, right but not the fewest.
inline constexpr std::int64_t differenceSearchLimit = 2000;
std::vector<Hunk> differences(const std::vector<std::string>& before, const std::vector<std::string>& after);

// Whether `next` may follow `previous` (nothing: it comes first) in a list of
// hunks as differences() makes them: it removes or adds a record, its numbers
// agree with its counts and with the records the hunks before it removed and
// added, and it starts at least one record after `previous` ends. The
// records it holds are not looked at.
bool hunkFollows(const Hunk* previous, const Hunk& next);

// The list after the hunks, or the first line of `before` that stops them:
// the first record that is not as a hunk's removed records have it, the line
// past the end when a hunk reaches beyond it, or the start of the first hunk
// whose numbers do not follow (hunkFollows) or disagree with its records.
struct Applied {
  std::vector<std::string> records;
  std::optional<std::int64_t> refusedAt;
};
Applied applyHunks(const std::vector<std::string>& before, const std::vector<Hunk>& hunks);

// The hunks that take the new list back to the old one.
std::vector<Hunk> reversed(const std::vector<Hunk>& hunks);

}  // namespace timelog
