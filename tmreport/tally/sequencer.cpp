#include "sequencer.h"

#include "failure.h"
#include "name_text.h"

namespace timelog::report {

namespace {

// A file's check: damaged lines to stderr and counted, anomalies listed
// (with --check).
class FileReport : public CheckReport {
 public:
  FileReport(const std::string& name, bool utf8, std::ostream& err, Listing& listing, FileSummary& summary)
      : name_(name), utf8_(utf8), err_(err), listing_(listing), summary_(summary) {}
  void damaged(std::int64_t line, LineDamage damage) override {
    err_ << terminalText(name_, utf8_) << ":" << line << ": " << lineDamageText(damage) << "\n";
    ++summary_.damaged;
  }
  void anomaly(std::int64_t line, const std::string& text) override { listing_.anomaly(name_, line, text.c_str()); }

 private:
  const std::string& name_;
  const bool utf8_;
  std::ostream& err_;
  Listing& listing_;
  FileSummary& summary_;
};

}  // namespace

// What the log's journal says: why it could not be read or read cleanly on
// stderr, which leaves the log's figures as they are; the corrections in
// force into the file's summary and, with --check, listed.
void Sequencer::noteJournal(const std::string& name, const JournalFinding& journal, FileSummary& summary) {
  const std::string shown = "tmreport: " + terminalText(journal.name, utf8_);
  if (journal.error != 0) err_ << shown << ": " << errorText(journal.error) << "\n";
  if (journal.badLine) err_ << shown << ":" << *journal.badLine << ": " << journal.badReason << "\n";
  if (!journal.corrections) return;
  summary.corrections = journal.corrections;
  summary.journal = journal.name;
  const CorrectionSummary& corrections = *journal.corrections;
  if (request_.shape.check && corrections.corrections > 0) {
    listing_.fileNote(name, correctionsText(corrections.corrections) + " in " + journal.name + ", the last on " +
                                corrections.lastDate + " by " + corrections.lastUser);
  }
}

Sequencer::Sequencer(const StatementRequest& request, const ReadingSetting& reading, std::ostream& err,
                     Listing& listing, Statement& statement)
    : request_(request), utf8_(reading.utf8), err_(err), listing_(listing), statement_(statement),
      checks_(request.files.size(), FileCheck(request.shape.check)) {}

void Sequencer::put(TalliedPiece tallied) {
  const std::uint64_t seq = tallied.piece.seq;
  pending_.emplace(seq, std::move(tallied));
  while (!pending_.empty() && pending_.begin()->first == handedOn_) {
    handOn(pending_.begin()->second);
    pending_.erase(pending_.begin());
    ++handedOn_;
  }
}

// Where a piece's damaged lines go: a file's are held back until a chunk
// with a record shows it to be a log, or too many pile up, and go out as
// they come from then on. A file that cannot be read has its damage
// reported as read. Notes a chunk's records.
std::ostream& Sequencer::damageOut(const TalliedPiece& tallied, FileSummary& summary) {
  const Piece& piece = tallied.piece;
  if (piece.file != holdFile_) {
    holdFile_ = piece.file;
    held_.str("");
    holding_ = true;
    firstChunk_ = true;
  }
  if (piece.kind == Piece::Kind::fileError) releaseDamage();
  if (piece.kind != Piece::Kind::chunk) return err_;
  const ChunkFindings& findings = tallied.findings;
  if (firstChunk_) startRecord_ = findings.startRecordFirst;
  firstChunk_ = false;
  summary.fileRecords += findings.records;
  const auto damages = static_cast<std::int64_t>(findings.checks.damages.size());
  if (findings.records > 0 || summary.damaged + damages > heldDamageAtMost) releaseDamage();
  return holding_ ? static_cast<std::ostream&>(held_) : err_;
}

void Sequencer::releaseDamage() {
  if (!holding_) return;
  err_ << held_.str();
  held_.str("");
  holding_ = false;
}

// At a file's end: the bytes read and their digest. A file of which no line
// is a record, though some line is not, is no log: refused as a file that
// could not be read, its damage dropped. Unless it is a start-time record,
// a file whose data end at an end mark is a damaged log, as the logger
// takes it.
bool Sequencer::refused(const Piece& piece, FileSummary& summary) {
  if (summary.fileRecords > 0 || summary.damaged == 0 || (piece.endMark && !startRecord_)) {
    releaseDamage();
    summary.bytes = piece.bytes;
    summary.sha256 = piece.sha256;
    return false;
  }
  held_.str("");
  holding_ = false;
  summary.damaged = 0;
  fileFailed(request_.files[piece.file], startRecord_ ? ESTART_RECORD_NOT_LOG : ENOT_USAGE_LOG, summary);
  return true;
}

void Sequencer::fileFailed(const std::string& name, int error, FileSummary& summary) {
  err_ << "tmreport: " << terminalText(name, utf8_) << ": " << errorText(error) << "\n";
  statement_.unreadable = true;
  summary.error = error;
}

void Sequencer::handOn(TalliedPiece& tallied) {
  const Piece& piece = tallied.piece;
  const std::string& name = request_.files[piece.file];
  FileSummary& summary = statement_.files[piece.file];
  FileReport report(name, utf8_, damageOut(tallied, summary), listing_, summary);
  switch (piece.kind) {
    case Piece::Kind::fileError:
      fileFailed(name, piece.error, summary);
      return;
    case Piece::Kind::sameFile:
      err_ << "tmreport: " << terminalText(name, utf8_) << ": same file as "
           << terminalText(request_.files[piece.earlier], utf8_) << ", read once\n";
      summary.sameAs = piece.earlier;
      return;
    case Piece::Kind::fileEnd:
      if (refused(piece, summary)) return;
      checks_[piece.file].end(piece.afterMark, report, statement_.anomalies);
      noteJournal(name, piece.journal, summary);
      return;
    case Piece::Kind::chunk: {
      const std::int64_t base = checks_[piece.file].join(tallied.findings.checks, report, statement_.anomalies);
      for (ListedRecord& record : tallied.findings.listed) {
        record.line += base;
        listing_.record(name, record);
      }
      return;
    }
  }
}

}  // namespace timelog::report
