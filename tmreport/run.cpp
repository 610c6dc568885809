#include "run.h"

#include "options.h"
#include "reading.h"
#include "statement.h"

namespace timelog::report {

int runTmreport(const std::vector<std::string>& args, Disk& disk, int input, std::ostream& out, std::ostream& err,
                const OutputSetting& setting, const ReadingSetting& reading) {
  auto parsed = parseArguments(args, out, err);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  ReportOptions& options = std::get<ReportOptions>(parsed);
  options.commonPath = reading.commonPath;
  options.chunkSize = reading.chunkSize;
  options.utf8 = setting.utf8;

  std::unique_ptr<Writer> writer = options.format->make(options, setting, out);
  writer->begin();
  LockPause& pause = reading.lockPause != nullptr ? *reading.lockPause : timedLockPause();
  const Statement statement = readStatement(options, disk, input, err, *writer, pause);
  if (statement.interrupted) return interruptedStatus;
  for (const Group& group : statement.groups) writer->groupRow(group);
  for (const FileSummary& file : statement.files) writer->fileRow(file);
  writer->total(statement);
  if (statement.unreadable) return 1;
  if (options.strict && statement.damaged > 0) return 1;
  return 0;
}

}  // namespace timelog::report
