#include "run.h"

#include <algorithm>

#include "command_line.h"
#include "data_directory.h"
#include "group_rows.h"
#include "options.h"
#include "reading.h"
#include "statement.h"

namespace timelog::report {

namespace {

// The writer begun at the first record or anomaly listed, or once the logs
// are read: a run that can read no log writes nothing.
class StartedOnUse : public Listing {
 public:
  explicit StartedOnUse(Writer& writer) : writer_(writer) {}
  void record(const std::string& file, const ListedRecord& record) override {
    start();
    writer_.record(file, record);
  }
  void anomaly(const std::string& file, std::int64_t line, const char* text) override {
    start();
    writer_.anomaly(file, line, text);
  }
  void fileNote(const std::string& file, const std::string& text) override {
    start();
    writer_.fileNote(file, text);
  }
  void start() {
    if (!begun_) writer_.begin();
    begun_ = true;
  }
  bool begun() const { return begun_; }

 private:
  Writer& writer_;
  bool begun_ = false;
};

class RowsToWriter : public GroupRowSink {
 public:
  explicit RowsToWriter(Writer& writer) : writer_(writer) {}
  bool row(const Group& group) override {
    writer_.groupRow(group);
    return true;
  }
  bool subtotal(const Group& group) override {
    writer_.subtotalRow(group);
    return true;
  }

 private:
  Writer& writer_;
};

}  // namespace

int runTmreport(const std::vector<std::string>& args, Disk& disk, Clock& clock, int input, std::ostream& out,
                std::ostream& err, const OutputSetting& setting, const ReadingSetting& reading) {
  auto parsed = parseArguments(args, clock, out, err);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  ReportOptions& options = std::get<ReportOptions>(parsed);
  if (options.defaultLog) {
    if (auto problem = dataDirectoryProblem(disk, "tmreport", reading.dataDirectory)) {
      err << *problem << "\n";
      return dataDirectoryStatus;
    }
    options.request.files.front() = dataFilePath(reading.dataDirectory, options.request.files.front());
  }
  const StatementRequest& request = options.request;
  ReadingSetting howToRead = reading;
  howToRead.threads = options.threads;
  howToRead.utf8 = setting.utf8;

  WriterSettings shown{request.shape, request.files, options.chart, options.colour, false, &request.selection, options.face};
  // A listing may begin the output before the logs' journals are read.
  if (request.shape.records || request.shape.check) shown.journals = anyJournal(request.files, disk);
  std::unique_ptr<Writer> writer = writerFormatNamed(options.format)->make(shown, setting, out);
  StartedOnUse listing(*writer);
  const Statement statement = readStatement(request, howToRead, disk, input, err, listing);
  if (statement.interrupted) return interruptedStatus;
  if (!listing.begun()) shown.journals = statement.correctedRecords.has_value();
  const bool anyRead =
      std::any_of(statement.files.begin(), statement.files.end(), [](const FileSummary& file) { return file.error == 0; });
  if (!anyRead && !listing.begun()) return 1;  // no statement of nothing
  if (filledRows(request.shape, statement) > fillLimit) {
    err << "tmreport: --fill would add more than " << fillLimit << " rows of zeros; choose a shorter period\n";
    return exitUsage;
  }
  listing.start();
  writer->heading(statement);
  RowsToWriter rows(*writer);
  walkGroupRows(request.shape, statement, rows);
  for (const FileSummary& file : statement.files) writer->fileRow(file);
  writer->total(statement);
  if (statement.unreadable) return 1;
  if (options.strict && statement.damaged > 0) return 1;
  return 0;
}

}  // namespace timelog::report
