/*
 * Turns fixed-point minutes, day numbers and minute counts into text. Figures are first rounded to
 * a whole number of the smallest unit shown and then split by integer division, so a carry reaches
 * the higher digits. Signs are handled apart from magnitudes throughout, because integer division
 * drops the sign of a quotient of zero.
 */
#include "figures.h"

#include <cstdio>

namespace timelog {

namespace {

// Needs a divisor above zero. Adding half of it to the magnitude rounds halves away from zero: -5
// by 2 gives (5 + 1) / 2 = 3, then -3.
FixedMinutes roundedQuotient(FixedMinutes value, FixedMinutes divisor) {
  FixedMinutes magnitude = value < 0 ? -value : value;
  FixedMinutes quotient = (magnitude + divisor / 2) / divisor;
  return value < 0 ? -quotient : quotient;
}

}  // namespace

std::string hundredthsText(std::int64_t hundredths) {
  char text[48];
  // The sign is printed by itself, so -5 becomes -0.05 although its whole part is 0.
  std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "",
                static_cast<long long>((hundredths < 0 ? -hundredths : hundredths) / 100),
                static_cast<long long>((hundredths < 0 ? -hundredths : hundredths) % 100));
  return text;
}

std::string isoDate(std::int64_t day) {
  CalendarDate date = civilDay(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string isoMinute(std::int64_t minute) {
  // Rounds down below zero too, which keeps ofDay within 0 to 1439: minute -1 is day -1 at 23:59.
  std::int64_t day = minute >= 0 ? minute / 1440 : -((-minute + 1439) / 1440);
  int ofDay = static_cast<int>(minute - day * 1440);
  char text[16];
  std::snprintf(text, sizeof text, "T%02d:%02d", ofDay / 60, ofDay % 60);
  return isoDate(day) + text;
}

std::int64_t wholeMinutes(FixedMinutes minutes) {
  // Within 63 bits, as any one record's minutes are, by a division the
  // compiler makes a multiplication.
  constexpr FixedMinutes small = FixedMinutes{1} << 62;
  if (minutes > -small && minutes < small) {
    const auto value = static_cast<std::int64_t>(minutes);
    const std::int64_t quotient = ((value < 0 ? -value : value) + fixedPerMinute / 2) / fixedPerMinute;
    return value < 0 ? -quotient : quotient;
  }
  return static_cast<std::int64_t>(roundedQuotient(minutes, fixedPerMinute));
}

std::string hoursAndMinutes(FixedMinutes minutes) {
  // Rounding comes before the split, so 59.5 minutes gives 1:00 and not 0:60. The sign is that of
  // the rounded value, so -0.4 minutes gives 0:00.
  std::int64_t whole = wholeMinutes(minutes);
  std::int64_t magnitude = whole < 0 ? -whole : whole;
  char text[48];
  std::snprintf(text, sizeof text, "%s%lld:%02lld", whole < 0 ? "-" : "", static_cast<long long>(magnitude / 60),
                static_cast<long long>(magnitude % 60));
  return text;
}

std::int64_t hundredthsOfMinutes(FixedMinutes minutes) {
  return static_cast<std::int64_t>(roundedQuotient(minutes, fixedPerMinute / 100));
}

std::int64_t hundredthsOfHours(FixedMinutes minutes) {
  // The divisor is a hundredth of an hour: 90 minutes gives 150, shown as 1.50.
  return static_cast<std::int64_t>(roundedQuotient(minutes, fixedPerMinute * 60 / 100));
}

std::string decimalMinutes(FixedMinutes minutes) { return hundredthsText(hundredthsOfMinutes(minutes)); }

std::string decimalHours(FixedMinutes minutes) { return hundredthsText(hundredthsOfHours(minutes)); }

std::optional<std::int64_t> shareTenths(FixedMinutes business, FixedMinutes total) {
  if (total <= 0) return std::nullopt;
  // 5 of 8 gives 5000 / 8 = 625 tenths, shown as 62.5. Nothing limits the share to 0 to 100.
  return static_cast<std::int64_t>(roundedQuotient(business * 1000, total));
}

std::string shareText(std::optional<std::int64_t> tenths) {
  if (!tenths) return "-";
  std::int64_t magnitude = *tenths < 0 ? -*tenths : *tenths;
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%lld", *tenths < 0 ? "-" : "", static_cast<long long>(magnitude / 10),
                static_cast<long long>(magnitude % 10));
  return text;
}

}  // namespace timelog
