#include "shared_parts.h"

#include "figures.h"

namespace timelog::report {

namespace {

std::string periodText(const std::optional<std::int64_t>& day) { return day ? isoDate(*day) : "-"; }

}  // namespace

bool moreThanHalf(const Sums& sums) { return sums.total() > 0 && sums.business * 2 > sums.total(); }

std::string businessUseLine(const Statement& statement) {
  const Sums& total = statement.total;
  return "business use " + shareText(shareTenths(total.business, total.total())) + " % of " +
         hoursAndMinutes(total.total()) + " over " + periodText(statement.periodFrom) + " to " +
         periodText(statement.periodTo) + (moreThanHalf(total) ? " (more than half)" : " (not more than half)");
}

std::vector<NamedFigure> namedFigures(const Sums& sums) {
  using Kind = NamedFigure::Kind;
  const bool any = sums.records > 0;
  auto day = [&](std::int64_t value) { return any ? std::optional<std::int64_t>(value) : std::nullopt; };
  return {
      {"records", Kind::count, sums.records},
      {"total_minutes", Kind::hundredths, hundredthsOfMinutes(sums.total())},
      {"total_hours", Kind::hundredths, hundredthsOfHours(sums.total())},
      {"business_minutes", Kind::hundredths, hundredthsOfMinutes(sums.business)},
      {"business_hours", Kind::hundredths, hundredthsOfHours(sums.business)},
      {"non_business_minutes", Kind::hundredths, hundredthsOfMinutes(sums.nonBusiness)},
      {"non_business_hours", Kind::hundredths, hundredthsOfHours(sums.nonBusiness)},
      {"business_share", Kind::tenths, shareTenths(sums.business, sums.total())},
      {"first_day", Kind::day, day(sums.firstDay)},
      {"last_day", Kind::day, day(sums.lastDay)},
  };
}

}  // namespace timelog::report
