/*
 * Lays a usage record out as items in file order and rebuilds it by position, so both directions
 * and usageRecordKinds must change together.
 */
#include "usage_log.h"

namespace timelog {

std::vector<RecordItem> usageRecordItems(const UsageRecord& record) {
  return {record.dateText, record.startText,       record.userName,          record.programName,
          record.comments, record.businessMinutes, record.nonBusinessMinutes};
}

UsageRecord usageRecordOf(const std::vector<RecordItem>& items) {
  // A missing item or one of the wrong kind throws.
  auto text = [&](std::size_t i) { return std::get<std::string>(items.at(i)); };
  auto number = [&](std::size_t i) { return std::get<Number>(items.at(i)); };
  return {text(0), text(1), text(2), text(3), text(4), number(5), number(6)};
}

}  // namespace timelog
