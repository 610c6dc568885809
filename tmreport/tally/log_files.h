// The logs of a statement, opened and read one after the other, each held
// under a shared lock so that an append never shows half done; a regular
// file is read by position, in chunks claimed in order, a stream in order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "disk.h"
#include "file_digest.h"
#include "journal.h"
#include "log_check.h"
#include "log_chunks.h"
#include "reading.h"

namespace timelog::report {

// A log's journal, read while the log is held under its lock, so that it
// tells the corrections the log shows: its name, what the corrections in
// force did, and why it could not be read or read cleanly. No name: the log
// has none, or is standard input or a stream.
struct JournalFinding {
  std::string name;
  std::optional<CorrectionSummary> corrections;  // nothing when it could not be read
  int error = 0;
  std::optional<std::int64_t> badLine;  // the entries before it are summed
  std::string badReason;
};

// One piece of the logs, in file order: a chunk of lines, the end of a
// file, a file that could not be read, or a second name of a file read.
struct Piece {
  enum class Kind { chunk, fileEnd, fileError, sameFile } kind = Kind::chunk;
  std::uint64_t seq = 0;
  std::size_t file = 0;
  int error = 0;
  std::size_t earlier = 0;  // the file read by another name
  MarkTail afterMark;       // what follows the end mark's block
  JournalFinding journal;   // with a file's end
  // With a file's end: the number of its bytes read and their SHA-256.
  std::int64_t bytes = 0;
  std::string sha256;
  bool endMark = false;  // with a file's end: its data end at an end mark
};

class LogFiles {
 public:
  LogFiles(const StatementRequest& request, const ReadingSetting& reading, Disk& disk, int input, std::ostream& err)
      : request_(request), reading_(reading), disk_(disk), input_(input), err_(err) {}
  ~LogFiles() { closeFile(); }

  enum class Step { piece, claim, wait, done };

  // The next step: a piece ready to hand on (a chunk read in order, the end
  // of a file, a file that could not be read), a chunk claimed to be read by
  // position, a wait for claimed chunks to be finished before a file's end,
  // or the end of every file.
  Step nextStep(Piece& piece, ChunkBuffer& chunk, PositionalChunks::Claim& claim);

  const PositionalChunks& positional() const { return *positional_; }
  // Whether the claim is the next to be finished.
  bool turnOf(const PositionalChunks::Claim& claim) const { return positional_->finished() == claim.number; }

  // Finishes a claim in its turn: false when it gives no piece.
  bool finish(const PositionalChunks::Claim& claim, ChunkBuffer& chunk, std::size_t got, int error, Piece& piece);

  bool interrupted() const { return interrupted_; }
  // The largest regular file opened so far, in bytes.
  std::int64_t largestLength() const { return largestLength_; }

  // Pieces handed out or claimed and not yet finished.
  std::uint64_t inFlight() const {
    return seq_ + (positional_ ? positional_->claims() - positional_->finished() : 0);
  }

 private:
  Piece next(Piece::Kind kind, int error = 0) { return {kind, seq_++, current_, error, 0, {}, {}, 0, {}, false}; }
  Step streamStep(Piece& piece, ChunkBuffer& chunk);
  void fileEnd(Piece& piece);
  int digestRest(Piece& piece);
  int openFile(const std::string& name);
  int lockShared(const std::string& name);
  int findReadBefore();
  void closeFile();

  const StatementRequest& request_;
  const ReadingSetting& reading_;
  Disk& disk_;
  int input_;
  std::ostream& err_;
  bool interrupted_ = false;
  std::int64_t largestLength_ = 0;
  std::size_t nextFile_ = 0;
  std::size_t current_ = 0;
  int handle_ = -1;
  bool owned_ = false;
  std::unique_ptr<FileDigest> digest_;       // the open file's
  std::unique_ptr<DigestingDisk> streamDisk_;  // what a stream is read through
  std::unique_ptr<SequentialChunks> stream_;
  std::unique_ptr<PositionalChunks> positional_;
  std::uint64_t seq_ = 0;
  std::vector<std::pair<FileIdentity, std::size_t>> read_;  // the files opened, by their first name
  std::optional<std::size_t> sameAs_;                       // the file just opened was opened before
  JournalFinding journal_;                                   // the open file's
};

}  // namespace timelog::report
