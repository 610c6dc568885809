#include "record_diff.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace timelog {

namespace {

using Records = std::vector<std::string>;

// Line numbers and counts beyond this are refused, so that sums of them
// cannot overflow; a log of 10^15 records does not fit on a disk.
constexpr std::int64_t lineNumberLimit = 1'000'000'000'000'000;

// Records before the hunk on each side: its start, or the line before it
// for a count of 0.
std::int64_t oldBefore(const Hunk& hunk) { return hunk.oldCount > 0 ? hunk.oldStart - 1 : hunk.oldStart; }
std::int64_t newBefore(const Hunk& hunk) { return hunk.newCount > 0 ? hunk.newStart - 1 : hunk.newStart; }

// Records matched in both lists: `length` of them from `before[x]` and `after[y]`.
struct Run {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t length = 0;
};

// Each distinct record as a small number, so that the search compares
// numbers and not strings.
void numberRecords(const Records& before, const Records& after, std::size_t head, std::size_t tail,
                   std::vector<std::int32_t>& a, std::vector<std::int32_t>& b) {
  std::unordered_map<std::string_view, std::int32_t> ids;
  auto idOf = [&ids](const std::string& record) {
    return ids.try_emplace(record, static_cast<std::int32_t>(ids.size())).first->second;
  };
  for (std::size_t i = head; i < before.size() - tail; ++i) a.push_back(idOf(before[i]));
  for (std::size_t i = head; i < after.size() - tail; ++i) b.push_back(idOf(after[i]));
}

// The furthest x that a path of d removals and additions reaches on
// diagonal k = x - y is trace[d][(k + d) / 2]. Whether the furthest path to
// row d's diagonal i came from diagonal k + 1 of the row before (one record
// added, y one more) rather than from k - 1 (one removed, x one more).
bool cameByAddition(const std::vector<std::int32_t>& previous, std::size_t i, std::size_t d) {
  return i == 0 || (i != d && previous[i - 1] < previous[i]);
}

// The greedy search: a trace row per number of removals and additions,
// until a path reaches the ends of both lists; nothing past the limit.
std::optional<std::vector<std::vector<std::int32_t>>> searchPaths(const std::vector<std::int32_t>& a,
                                                                  const std::vector<std::int32_t>& b) {
  const std::int64_t n = static_cast<std::int64_t>(a.size()), m = static_cast<std::int64_t>(b.size());
  std::vector<std::vector<std::int32_t>> trace;
  for (std::size_t d = 0; d <= static_cast<std::size_t>(differenceSearchLimit); ++d) {
    std::vector<std::int32_t> row(d + 1);
    for (std::size_t i = 0; i <= d; ++i) {
      const std::int64_t k = static_cast<std::int64_t>(2 * i) - static_cast<std::int64_t>(d);
      std::int64_t x = 0;
      if (d > 0) x = cameByAddition(trace.back(), i, d) ? trace.back()[i] : trace.back()[i - 1] + 1;
      std::int64_t y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y;
      row[i] = static_cast<std::int32_t>(x);
      if (x >= n && y >= m) {
        trace.push_back(std::move(row));
        return trace;
      }
    }
    trace.push_back(std::move(row));
  }
  return std::nullopt;
}

// The matched runs of the path the trace ends with, in list order.
std::vector<Run> pathRuns(const std::vector<std::vector<std::int32_t>>& trace, std::int64_t n, std::int64_t m) {
  std::vector<Run> runs;
  std::int64_t k = n - m;
  for (std::size_t d = trace.size(); d-- > 0;) {
    const std::size_t i = static_cast<std::size_t>(k + static_cast<std::int64_t>(d)) / 2;
    const std::int64_t x = trace[d][i];
    std::int64_t from = 0;  // where this step's run starts on diagonal k
    std::int64_t previousK = k;
    if (d > 0) {
      const bool addition = cameByAddition(trace[d - 1], i, d);
      from = addition ? trace[d - 1][i] : trace[d - 1][i - 1] + 1;
      previousK = addition ? k + 1 : k - 1;
    }
    if (x > from) runs.push_back({from, from - k, x - from});
    k = previousK;
  }
  std::reverse(runs.begin(), runs.end());
  return runs;
}

// A hunk for each stretch between the matched runs of the part of the lists
// past their common head; a run ending both lists closes the last one.
std::vector<Hunk> hunksBetween(const Records& before, const Records& after, std::int64_t head, std::vector<Run> runs,
                               std::int64_t n, std::int64_t m) {
  runs.push_back({n, m, 0});
  std::vector<Hunk> hunks;
  std::int64_t x = 0, y = 0;
  for (const Run& run : runs) {
    if (run.x > x || run.y > y) {
      Hunk hunk;
      hunk.oldCount = run.x - x;
      hunk.newCount = run.y - y;
      hunk.oldStart = head + x + (hunk.oldCount > 0 ? 1 : 0);
      hunk.newStart = head + y + (hunk.newCount > 0 ? 1 : 0);
      hunk.removed.assign(before.begin() + head + x, before.begin() + head + run.x);
      hunk.added.assign(after.begin() + head + y, after.begin() + head + run.y);
      hunks.push_back(std::move(hunk));
    }
    x = run.x + run.length;
    y = run.y + run.length;
  }
  return hunks;
}

}  // namespace

std::vector<Hunk> differences(const Records& before, const Records& after) {
  const std::size_t shorter = std::min(before.size(), after.size());
  std::size_t head = 0, tail = 0;
  while (head < shorter && before[head] == after[head]) ++head;
  while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
  std::vector<std::int32_t> a, b;
  numberRecords(before, after, head, tail, a, b);
  const std::int64_t n = static_cast<std::int64_t>(a.size()), m = static_cast<std::int64_t>(b.size());
  std::vector<Run> runs;
  // With one side empty, or more records on one side than the search may
  // remove or add, the one hunk is all there is to find.
  if (n > 0 && m > 0 && std::abs(n - m) <= differenceSearchLimit) {
    if (auto trace = searchPaths(a, b)) runs = pathRuns(*trace, n, m);
  }
  return hunksBetween(before, after, static_cast<std::int64_t>(head), std::move(runs), n, m);
}

bool hunkFollows(const Hunk* previous, const Hunk& next) {
  for (std::int64_t number : {next.oldStart, next.oldCount, next.newStart, next.newCount}) {
    if (number < 0 || number > lineNumberLimit) return false;
  }
  if (next.oldCount + next.newCount == 0) return false;
  if ((next.oldCount > 0 && next.oldStart == 0) || (next.newCount > 0 && next.newStart == 0)) return false;
  if (previous == nullptr) return newBefore(next) == oldBefore(next);
  const std::int64_t oldEnd = oldBefore(*previous) + previous->oldCount;
  const std::int64_t newEnd = newBefore(*previous) + previous->newCount;
  return oldBefore(next) > oldEnd && newBefore(next) - oldBefore(next) == newEnd - oldEnd;
}

Applied applyHunks(const Records& before, const std::vector<Hunk>& hunks) {
  Applied result;
  auto refuse = [&result](std::int64_t line) {
    result.records.clear();
    result.refusedAt = line;
    return result;
  };
  const std::int64_t size = static_cast<std::int64_t>(before.size());
  std::int64_t taken = 0;  // records of `before` copied or removed so far
  const Hunk* previous = nullptr;
  for (const Hunk& hunk : hunks) {
    if (!hunkFollows(previous, hunk) || static_cast<std::int64_t>(hunk.removed.size()) != hunk.oldCount ||
        static_cast<std::int64_t>(hunk.added.size()) != hunk.newCount) {
      return refuse(hunk.oldStart);
    }
    const std::int64_t at = oldBefore(hunk);
    if (at > size) return refuse(size + 1);
    result.records.insert(result.records.end(), before.begin() + taken, before.begin() + at);
    for (std::int64_t j = 0; j < hunk.oldCount; ++j) {
      if (at + j >= size) return refuse(size + 1);
      if (before[at + j] != hunk.removed[j]) return refuse(at + j + 1);
    }
    result.records.insert(result.records.end(), hunk.added.begin(), hunk.added.end());
    taken = at + hunk.oldCount;
    previous = &hunk;
  }
  result.records.insert(result.records.end(), before.begin() + taken, before.end());
  return result;
}

std::vector<Hunk> reversed(const std::vector<Hunk>& hunks) {
  std::vector<Hunk> back;
  back.reserve(hunks.size());
  for (const Hunk& hunk : hunks) {
    back.push_back({hunk.newStart, hunk.newCount, hunk.oldStart, hunk.oldCount, hunk.added, hunk.removed});
  }
  return back;
}

}  // namespace timelog
