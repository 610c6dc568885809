// The text forms of a statement's figures: ISO dates, H:MM durations,
// minutes and hours with two decimals, and the business-use share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "usage_log_reader.h"

namespace timelog {

std::string isoDate(std::int64_t day);
// YYYY-MM-DDTHH:MM of a minute counted from day 0.
std::string isoMinute(std::int64_t minute);
// Whole minutes as H:MM, rounded half away from zero; -H:MM below zero.
std::string hoursAndMinutes(FixedMinutes minutes);
// Minutes, or hours, with two decimals, rounded half away from zero.
std::string decimalMinutes(FixedMinutes minutes);
std::string decimalHours(FixedMinutes minutes);
// Hundredths with two decimals: 1234 is 12.34.
std::string hundredthsText(std::int64_t hundredths);
// The same as hundredths, for JSON numbers.
std::int64_t hundredthsOfMinutes(FixedMinutes minutes);
std::int64_t hundredthsOfHours(FixedMinutes minutes);
// business / total x 100 in tenths, rounded half away from zero; nothing
// when the total is 0 or less.
std::optional<std::int64_t> shareTenths(FixedMinutes business, FixedMinutes total);
std::string shareText(std::optional<std::int64_t> tenths);  // 62.5, or -
// Nearest whole minute, half away from zero.
std::int64_t wholeMinutes(FixedMinutes minutes);

}  // namespace timelog
