/*
 * Checks that day numbers start at 0 on 1 January 1970 and turn back into the same date.
 */
#include "calendar.h"

#include <gtest/gtest.h>

namespace timelog {
namespace {

TEST(Calendar, DayNumbersBothWays) {
  EXPECT_EQ(dayNumber(1970, 1, 1), 0);
  // 2000 has a 29 February in between, 1900 has none.
  EXPECT_EQ(dayNumber(2000, 3, 1) - dayNumber(2000, 2, 28), 2);
  EXPECT_EQ(dayNumber(1900, 3, 1) - dayNumber(1900, 2, 28), 1);
  for (std::int64_t day = dayNumber(1, 1, 1); day < dayNumber(9999, 12, 31); day += 97) {
    CalendarDate date = civilDay(day);
    ASSERT_EQ(dayNumber(date.year, date.month, date.day), day);
  }
}

}  // namespace
}  // namespace timelog
