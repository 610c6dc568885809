// The order-dependent parts of the pieces of the logs, handed on in file
// order whatever order the threads finish them in: the damaged lines to
// stderr, the check's findings and the listed records to the listing.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "log_check.h"
#include "log_files.h"
#include "reading.h"
#include "statement.h"
#include "tally.h"

namespace timelog::report {

// A piece with what its chunk was found to hold.
struct TalliedPiece {
  Piece piece;
  ChunkFindings findings;
};

class Sequencer {
 public:
  Sequencer(const StatementRequest& request, const ReadingSetting& reading, std::ostream& err, Listing& listing,
            Statement& statement);

  void put(TalliedPiece tallied);
  std::uint64_t handedOn() const { return handedOn_; }

 private:
  void handOn(TalliedPiece& tallied);
  void noteJournal(const std::string& name, const JournalFinding& journal, FileSummary& summary);
  std::ostream& damageOut(const TalliedPiece& tallied, FileSummary& summary);
  void releaseDamage();
  bool refused(const Piece& piece, FileSummary& summary);
  void fileFailed(const std::string& name, int error, FileSummary& summary);

  const StatementRequest& request_;
  const bool utf8_;
  std::ostream& err_;
  Listing& listing_;
  Statement& statement_;
  std::vector<FileCheck> checks_;  // one per file
  std::map<std::uint64_t, TalliedPiece> pending_;
  std::uint64_t handedOn_ = 0;
  // The file in hand, whose pieces come together: its damaged lines held
  // back until its first record, whether they still are, and whether its
  // first line is a start-time record.
  std::size_t holdFile_ = SIZE_MAX;
  std::ostringstream held_;
  bool holding_ = false;
  bool firstChunk_ = false;
  bool startRecord_ = false;
};

// The damaged lines of a file held back at most, before a record shows it
// to be a log: more are reported, and what follows as it comes.
inline constexpr std::int64_t heldDamageAtMost = 10000;

}  // namespace timelog::report
