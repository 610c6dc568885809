#include "record_line.h"
#include "start_record.h"
#include "tmlog.h"
#include "usage_log.h"

namespace timelog {

void readStartRecord(Context& ctx, LoggerState& state) {
  BlockFile& file = openInputFile(ctx, dataFileOf(ctx, startRecordFileName));
  StartRecord record = startRecordOf(readItems(ctx.files, file, startRecordKinds));
  if (!usableStartRecord(record, file.buffer, ctx.files.fileLength(file))) {
    failWithFile(FailureKind::inputPastEnd, Place::damagedStartRecord, file.name);
  }
  state.dateText = record.dateText;
  state.startText = record.startText;
  state.startMinutes = record.startMinutes;
}

void appendUsageRecord(Context& ctx, const LoggerState& state) {
  // Once the lock is granted the record is finished: signals that would end
  // the run wait, and are dropped (lock_wait.h).
  BlockFile& log = openAppendFile(ctx, dataFileOf(ctx, usageLogFileName));
  writeRecordLine(ctx.files, log,
                  usageRecordItems({state.dateText, state.startText, state.userName, state.programName,
                                    state.comments, state.businessMinutes, state.nonBusinessMinutes}));
}

}  // namespace timelog
