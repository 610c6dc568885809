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

void Sequencer::handOn(TalliedPiece& tallied) {
  const Piece& piece = tallied.piece;
  const std::string& name = request_.files[piece.file];
  FileSummary& summary = statement_.files[piece.file];
  FileReport report(name, utf8_, err_, listing_, summary);
  switch (piece.kind) {
    case Piece::Kind::fileError:
      err_ << "tmreport: " << terminalText(name, utf8_) << ": " << errorText(piece.error) << "\n";
      statement_.unreadable = true;
      summary.error = piece.error;
      return;
    case Piece::Kind::sameFile:
      err_ << "tmreport: " << terminalText(name, utf8_) << ": same file as "
           << terminalText(request_.files[piece.earlier], utf8_) << ", read once\n";
      summary.sameAs = piece.earlier;
      return;
    case Piece::Kind::fileEnd:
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
