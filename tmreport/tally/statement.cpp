/*
 * Builds the finished statement from the merged tallies. Group keys are decoded and sorted, the
 * files' sums go into their entries and the total, and the total closes the period's open ends.
 * The window shares come last, since they slide over the closed period.
 */
#include "statement.h"

#include <algorithm>
#include <utility>

#include "figures.h"
#include "value_text.h"

namespace timelog::report {

std::int64_t ListedRecord::start() const { return day * minutesPerDay + startMinute; }

std::int64_t ListedRecord::stop() const { return start() + wholeMinutes(total()); }

std::string correctionsText(int corrections) {
  return std::to_string(corrections) + (corrections == 1 ? " correction" : " corrections");
}

namespace {

// Numbers by value, texts by their bytes.
bool keyLess(const Group& a, const Group& b) {
  // Both keys are decoded for the same shape, so their parts match by index; the first that
  // differs decides.
  for (std::size_t i = 0; i < a.key.size(); ++i) {
    if (a.key[i].number != b.key[i].number) return a.key[i].number < b.key[i].number;
    if (a.key[i].text != b.key[i].text) return compareStrings(a.key[i].text, b.key[i].text) < 0;
  }
  return false;
}

__extension__ typedef unsigned __int128 Unsigned128;

// The product of two 128-bit numbers in 256 bits, high half first.
std::pair<Unsigned128, Unsigned128> product(Unsigned128 a, Unsigned128 b) {
  const Unsigned128 low64 = ~std::uint64_t{0};
  const Unsigned128 p00 = (a & low64) * (b & low64);
  const Unsigned128 p01 = (a & low64) * (b >> 64);
  const Unsigned128 p10 = (a >> 64) * (b & low64);
  // Each term is below 2^64, so the sum cannot overflow; its upper half carries into the high
  // result. For a = b = 2^64 only the upper halves' product is not zero, giving {1, 0}, which is
  // 2^128.
  const Unsigned128 middle = (p00 >> 64) + (p01 & low64) + (p10 & low64);
  return {(a >> 64) * (b >> 64) + (p01 >> 64) + (p10 >> 64) + (middle >> 64), (middle << 64) | (p00 & low64)};
}

// Whether a's share is below b's, exactly: the cross products of runs'
// business minutes (never negative) and totals (positive), which 128 bits
// cannot hold for the largest figures.
bool shareBelow(const WindowShares::Extreme& a, const WindowShares::Extreme& b) {
  // Pairs compare high half first. For 1 of 3 against 2 of 5 this is 1 * 5 < 2 * 3, so the first
  // share is below.
  return product(static_cast<Unsigned128>(a.business), static_cast<Unsigned128>(b.total)) <
         product(static_cast<Unsigned128>(b.business), static_cast<Unsigned128>(a.total));
}

// Lowest and highest share of the runs of `days` days from `from` to `to`.
WindowShares windowShares(int days, std::int64_t from, std::int64_t to, const std::map<std::int64_t, DayUse>& use) {
  WindowShares shares;
  shares.days = days;
  const std::int64_t periodDays = to - from + 1;
  shares.periodDays = periodDays;
  if (periodDays < days) return shares;
  // Days without use stay zero, so a run counts calendar days, not days with records.
  std::vector<DayUse> daily(static_cast<std::size_t>(periodDays));
  for (auto it = use.lower_bound(from); it != use.end() && it->first <= to; ++it) {
    daily[static_cast<std::size_t>(it->first - from)] = it->second;
  }
  DayUse window;
  for (std::int64_t i = 0; i < periodDays; ++i) {
    window.business += daily[static_cast<std::size_t>(i)].business;
    window.total += daily[static_cast<std::size_t>(i)].total;
    // Drops the day that left the run: with days = 7, at i = 7 index 0 goes and 1 to 7 remain.
    if (i >= days) {
      window.business -= daily[static_cast<std::size_t>(i - days)].business;
      window.total -= daily[static_cast<std::size_t>(i - days)].total;
    }
    if (i + 1 < days || window.total <= 0) continue;
    WindowShares::Extreme current{window.business, window.total, from + i + 1 - days};
    // Strict comparisons keep the earliest of runs with equal shares.
    if (!shares.lowest || shareBelow(current, *shares.lowest)) shares.lowest = current;
    if (!shares.highest || shareBelow(*shares.highest, current)) shares.highest = current;
  }
  return shares;
}

}  // namespace

void completeStatement(const StatementShape& shape, const DayRange& days, const TallySums& sums, Statement& statement) {
  for (const auto& [key, group] : sums.groups) statement.groups.push_back({decodeKey(key, shape.by), group});
  std::sort(statement.groups.begin(), statement.groups.end(), keyLess);
  // Sums and files match by index, so this must come before second names are erased.
  for (std::size_t i = 0; i < sums.files.size(); ++i) {
    statement.files[i].sums = sums.files[i];
    statement.total.merge(sums.files[i]);
    statement.damaged += statement.files[i].damaged;
    if (const auto& corrections = statement.files[i].corrections) {
      // One file with corrections sets the count, even to 0; otherwise it stays empty.
      statement.correctedRecords = statement.correctedRecords.value_or(0) + corrections->records;
    }
  }
  std::erase_if(statement.files, [](const FileSummary& file) { return file.sameAs.has_value(); });
  DayRange& period = statement.period;
  period = days;
  // Without records, firstDay and lastDay still hold their extreme starting values, which must not
  // become the period.
  if (statement.total.records > 0) {
    if (!period.first) period.first = statement.total.firstDay;
    if (!period.last) period.last = statement.total.lastDay;
  }
  if (shape.windows > 0) {
    statement.windows = period.first && period.last
                            ? windowShares(shape.windows, *period.first, *period.last, sums.days)
                            : WindowShares{shape.windows, std::nullopt, std::nullopt, std::nullopt};
  }
}

}  // namespace timelog::report
