/*
 * Checks that a usage record's seven fields are written in file order and read back equal.
 */
#include "usage_log.h"

#include <gtest/gtest.h>

#include "record_files.h"

namespace timelog {
namespace {

using testing::ReadBack;
using testing::writtenAndReadBack;

TEST(UsageLogRecord, FieldsInFileOrderAndBack) {
  UsageRecord record{"03-14-1988", "START= 09:05", "JS", "LEDGER", "A, B", Number::round(122.5),
                     Number::round(12.5)};
  ReadBack back = writtenAndReadBack(usageRecordItems(record), usageRecordKinds);
  // The comma in "A, B" stays inside the quotes, so it does not split the field.
  EXPECT_EQ(back.line, "\"03-14-1988\",\"START= 09:05\",\"JS\",\"LEDGER\",\"A, B\",122.5,12.5\r\n");
  EXPECT_TRUE(usageRecordOf(back.items) == record);
}

}  // namespace
}  // namespace timelog
