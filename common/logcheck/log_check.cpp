/*
 * Checks a log in two layers, first a chunk of lines by itself and then the chunks together.
 * ChunkCheck numbers lines from the chunk's start, and FileCheck::join adds the count of lines
 * joined so far, so chunks must be joined in file order. A chunk's first and last records are kept
 * so that join can compare across the seam. FileCheck::end comes after the last join, since it
 * needs the final line count and sums. Regular files and streams differ just in how chunks and the
 * tail are read.
 */
#include "log_check.h"

#include <algorithm>
#include <memory>

#include "block_file.h"
#include "failure.h"

namespace timelog {

// The chunk's first record has no previous one here, so join compares it later. Damaged lines
// never get this far and leave previous_ as it was, so the records on either side of one are
// compared with each other.
void ChunkCheck::checkRecordLine(const LogRecord& record, std::int64_t line) {
  CheckPoint point = checkPointOf(record, line);
  checkRecord(record, line, found_.anomalies);
  if (previous_) compareWithPrevious(*previous_, point, found_.anomalies);
  if (!found_.first) found_.first = point;
  previous_ = point;
}

MarkTail tailAfterMark(Disk& disk, int handle, std::int64_t mark, SequentialChunks* stream) {
  LogEnd end;
  if (stream != nullptr) {
    if (stream->endAfterMark(end) != 0) return {};
  } else {
    std::int64_t length = 0;
    LogEndRead read;
    if (disk.fileSize(handle, length) != 0 || readLogEnd(disk, handle, length, read) != 0) return {};
    end = read.end;
  }
  // The reader stopped at a mark that is not the end the append would find:
  // all after that mark's block is hidden from readers.
  if (!end.markFound || end.recordsEnd != mark) {
    // The first byte of the block after the mark's: with blocks of B bytes, a mark at 2B + 5 gives
    // 3B.
    const auto block = static_cast<std::int64_t>(blockSize);
    return {LogTail::hiddenData, (mark / block + 1) * block};
  }
  return {end.tail, end.hiddenAt};
}

std::int64_t FileCheck::join(ChunkChecks& found, CheckReport& report, AnomalyCounts& counts) {
  const std::int64_t base = lineBase_;
  for (const auto& [line, damage] : found.damages) report.damaged(base + line, damage);
  // This must come before the sum below grows, because a sum of zero is what shows that no earlier
  // chunk had such a line.
  if (found.lfOnlyLines > 0 && lfOnlyLines_ == 0) firstLfOnly_ = base + found.firstLfOnly;
  lfOnlyLines_ += found.lfOnlyLines;
  // The seam's anomaly gets the chunk's own line number, like the others in the list, so base is
  // added to it once, when it is reported.
  if (found.first && previous_) compareWithPrevious(*previous_, *found.first, found.anomalies);
  // A chunk without records leaves the earlier record in place for the next chunk to be compared
  // with.
  if (found.last) previous_ = found.last;
  for (const Anomaly& anomaly : found.anomalies) counts.add(anomaly.kind);
  if (list_) {
    // The seam's anomaly was added last but belongs to the chunk's first record. A stable sort
    // moves it just behind that line's own anomalies, the order an undivided log would give.
    std::stable_sort(found.anomalies.begin(), found.anomalies.end());
    for (const Anomaly& anomaly : found.anomalies) report.anomaly(base + anomaly.line, anomaly.text());
  }
  lineBase_ += found.lines;
  return base;
}

void FileCheck::end(const MarkTail& tail, CheckReport& report, AnomalyCounts& counts) {
  counts.lfOnlyLines += lfOnlyLines_;
  if (tail.tail == LogTail::hiddenData) ++counts.hiddenData;
  if (tail.tail == LogTail::deadTail) ++counts.unfinishedAppends;
  if (!list_) return;
  if (lfOnlyLines_ > 0) {
    report.anomaly(firstLfOnly_, std::to_string(lfOnlyLines_) + (lfOnlyLines_ == 1 ? " line ends" : " lines end") +
                                     " with LF only");
  }
  // The tail has no line of its own, so it is listed one past the last line counted.
  if (tail.tail == LogTail::hiddenData) report.anomaly(lineBase_ + 1, afterMarkText(tail.hiddenAt));
  if (tail.tail == LogTail::deadTail) report.anomaly(lineBase_ + 1, deadTailText);
}

namespace {

// Every line of whole lines checked in order, anomalies included.
void checkEveryLine(std::string_view lines, LogLineReader& reader, ChunkChecks& found) {
  ChunkCheck check(found);
  LogRecord record;
  for (std::size_t pos = 0; pos < lines.size();) {
    LineDamage damage = LineDamage::none;
    bool lfOnly = false;
    pos = reader.readLine(lines, pos, record, damage, lfOnly);
    check.line(damage, lfOnly, record);
  }
  // Hands the last record over for the next join; without it that seam would be compared with an
  // older record.
  check.end();
}

class Collected : public CheckReport {
 public:
  explicit Collected(LogFindings& findings) : findings_(findings) {}
  void damaged(std::int64_t line, LineDamage damage) override {
    findings_.damaged.push_back({line, lineDamageText(damage)});
  }
  void anomaly(std::int64_t line, const std::string& text) override { findings_.anomalies.push_back({line, text}); }

 private:
  LogFindings& findings_;
};

// One thread's check of a log, chunk after chunk.
class WholeLogCheck {
 public:
  WholeLogCheck(Disk& disk, int handle, LogFindings& findings)
      : disk_(disk), handle_(handle), counts_(findings.counts), report_(findings), file_(true) {}

  // Reads and checks every chunk: the error that ended the reading, or 0.
  int run() {
    std::int64_t length = 0;
    int error = disk_.fileSize(handle_, length);
    if (error == 0) error = findDataEnd(disk_, handle_, length, length);
    // Tested before the general error return, since this value means reading in order rather than
    // failing.
    if (error == EFTYPE_NOT_REGULAR) return readStream();
    if (error != 0) return error;
    PositionalChunks chunks(disk_, handle_, chunkBytes, length);
    PositionalChunks::Claim claim;
    while (chunks.claim(claim)) {
      std::size_t got = 0;
      const int readError = chunks.readClaim(claim, chunk_, got);
      int failure = 0;
      // Called after a failed read too, as finish is what turns the error into failure. False with
      // no failure means that no bytes are ready to check, and the loop goes on.
      if (chunks.finish(claim, chunk_, got, readError, failure)) checkChunk();
      if (failure != 0) return failure;
    }
    end(chunks.markOffset(), nullptr);
    return 0;
  }

 private:
  static constexpr std::size_t chunkBytes = std::size_t{1} << 20;

  int readStream() {
    SequentialChunks stream(disk_, handle_, chunkBytes);
    int error = 0;
    while (stream.next(chunk_, error)) checkChunk();
    if (error != 0) return error;
    // The stream goes along because its tail can be read just by going on from where the chunks
    // stopped.
    end(stream.markOffset(), &stream);
    return 0;
  }

  void checkChunk() {
    ChunkChecks found;
    checkEveryLine(chunk_.view(), reader_, found);
    file_.join(found, report_, counts_);
  }

  void end(std::optional<std::int64_t> mark, SequentialChunks* stream) {
    MarkTail tail;
    if (mark) tail = tailAfterMark(disk_, handle_, *mark, stream);
    file_.end(tail, report_, counts_);
  }

  Disk& disk_;
  const int handle_;
  AnomalyCounts& counts_;
  Collected report_;
  FileCheck file_;
  LogLineReader reader_;
  ChunkBuffer chunk_;
};

}  // namespace

LogFindings checkRecordLines(const std::vector<std::string>& lines) {
  LogFindings findings;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  ChunkChecks found;
  LogLineReader reader;
  checkEveryLine(text, reader, found);
  Collected report(findings);
  FileCheck file(true);
  // A single chunk joins at base 0, so its line numbers are already the final ones.
  file.join(found, report, findings.counts);
  return findings;
}

LogFindings checkLog(Disk& disk, int handle) {
  LogFindings findings;
  // After a read error the findings of the chunks already joined remain, but run returns before
  // FileCheck::end, so LF-only lines and the tail are not counted.
  findings.error = WholeLogCheck(disk, handle, findings).run();
  return findings;
}

}  // namespace timelog
