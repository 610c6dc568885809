#include "statement.h"

#include <algorithm>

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
  for (std::size_t i = 0; i < a.key.size(); ++i) {
    if (a.key[i].number != b.key[i].number) return a.key[i].number < b.key[i].number;
    if (a.key[i].text != b.key[i].text) return compareStrings(a.key[i].text, b.key[i].text) < 0;
  }
  return false;
}

// Lowest and highest share of the runs of `days` days from `from` to `to`.
WindowShares windowShares(int days, std::int64_t from, std::int64_t to, const std::map<std::int64_t, DayUse>& use) {
  WindowShares shares;
  shares.days = days;
  const std::int64_t periodDays = to - from + 1;
  shares.periodDays = periodDays;
  if (periodDays < days) return shares;
  std::vector<DayUse> daily(static_cast<std::size_t>(periodDays));
  for (auto it = use.lower_bound(from); it != use.end() && it->first <= to; ++it) {
    daily[static_cast<std::size_t>(it->first - from)] = it->second;
  }
  auto share = [](const WindowShares::Extreme& e) {
    return static_cast<long double>(e.business) / static_cast<long double>(e.total);
  };
  auto less = [&](const WindowShares::Extreme& a, const WindowShares::Extreme& b) { return share(a) < share(b); };
  DayUse window;
  for (std::int64_t i = 0; i < periodDays; ++i) {
    window.business += daily[static_cast<std::size_t>(i)].business;
    window.total += daily[static_cast<std::size_t>(i)].total;
    if (i >= days) {
      window.business -= daily[static_cast<std::size_t>(i - days)].business;
      window.total -= daily[static_cast<std::size_t>(i - days)].total;
    }
    if (i + 1 < days || window.total <= 0) continue;
    WindowShares::Extreme current{window.business, window.total, from + i + 1 - days};
    if (!shares.lowest || less(current, *shares.lowest)) shares.lowest = current;
    if (!shares.highest || less(*shares.highest, current)) shares.highest = current;
  }
  return shares;
}

}  // namespace

void completeStatement(const StatementShape& shape, const DayRange& days, const TallySums& sums, Statement& statement) {
  for (const auto& [key, group] : sums.groups) statement.groups.push_back({decodeKey(key, shape.by), group});
  std::sort(statement.groups.begin(), statement.groups.end(), keyLess);
  for (std::size_t i = 0; i < sums.files.size(); ++i) {
    statement.files[i].sums = sums.files[i];
    statement.total.merge(sums.files[i]);
    statement.damaged += statement.files[i].damaged;
    if (const auto& corrections = statement.files[i].corrections) {
      statement.correctedRecords = statement.correctedRecords.value_or(0) + corrections->records;
    }
  }
  std::erase_if(statement.files, [](const FileSummary& file) { return file.sameAs.has_value(); });
  DayRange& period = statement.period;
  period = days;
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
