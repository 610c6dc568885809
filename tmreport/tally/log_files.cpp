#include "log_files.h"

#include <algorithm>
#include <cerrno>

#include "disk_text.h"
#include "failure.h"
#include "log_end.h"
#include "name_text.h"

namespace timelog::report {

namespace {

constexpr int openAttempts = 3;

// The journal of the log `log`: none when it is missing.
JournalFinding journalOf(Disk& disk, const std::string& log) {
  JournalFinding finding;
  std::string text;
  const std::string name = journalNameFor(log);
  const int error = readWholeFile(disk, name, text);
  if (error == ENOENT) return finding;
  finding.name = name;
  finding.error = error;
  if (error != 0) return finding;
  JournalRead read = readJournal(text);
  finding.corrections = correctionSummary(read);
  finding.badLine = read.badLine;
  finding.badReason = std::move(read.badReason);
  return finding;
}

}  // namespace

LogFiles::Step LogFiles::nextStep(Piece& piece, ChunkBuffer& chunk, PositionalChunks::Claim& claim) {
  while (true) {
    if (!stream_ && !positional_) {
      if (nextFile_ == request_.files.size() || interrupted_) return Step::done;
      current_ = nextFile_++;
      if (int error = openFile(request_.files[current_])) {
        if (interrupted_) return Step::done;
        piece = next(Piece::Kind::fileError, error);
        return Step::piece;
      }
      if (sameAs_) {
        piece = next(Piece::Kind::sameFile);
        piece.earlier = *sameAs_;
        return Step::piece;
      }
    }
    if (stream_) return streamStep(piece, chunk);
    if (positional_->claim(claim)) return Step::claim;
    if (positional_->finished() < positional_->claims()) return Step::wait;
    if (!positional_->failed()) {
      fileEnd(piece);
      return Step::piece;
    }
    closeFile();  // its failure has been handed on
  }
}

bool LogFiles::finish(const PositionalChunks::Claim& claim, ChunkBuffer& chunk, std::size_t got, int error,
                      Piece& piece) {
  int failure = 0;
  bool lines = positional_->finish(claim, chunk, got, error, failure);
  if (failure != 0) {
    piece = next(Piece::Kind::fileError, failure);
    return true;
  }
  if (!lines) return false;
  piece = next(Piece::Kind::chunk);
  return true;
}

LogFiles::Step LogFiles::streamStep(Piece& piece, ChunkBuffer& chunk) {
  int error = 0;
  if (stream_->next(chunk, error)) {
    piece = next(Piece::Kind::chunk);
  } else if (error != 0) {
    piece = next(Piece::Kind::fileError, error);
    closeFile();
  } else {
    fileEnd(piece);
  }
  return Step::piece;
}

// What follows the end mark's block is read, as the logger reads it, for
// the check's count of every statement.
// A regular file's digest is done before its lock is let go, so that it is
// of the bytes read; a stream's once it is read to its end. A digest that
// could not be read makes the file one that could not be read.
void LogFiles::fileEnd(Piece& piece) {
  piece = next(Piece::Kind::fileEnd);
  piece.journal = std::move(journal_);
  int error = stream_ ? 0 : digest_->finish(piece.sha256, piece.bytes);
  auto mark = stream_ ? stream_->markOffset() : positional_->markOffset();
  piece.endMark = mark.has_value();
  if (error == 0 && mark) {
    piece.afterMark = tailAfterMark(disk_, handle_, *mark, stream_.get());
  }
  if (error == 0 && stream_) error = digestRest(piece);
  if (error != 0) {
    piece.kind = Piece::Kind::fileError;
    piece.error = error;
  }
  closeFile();
}

// The reading stops at the end mark: the bytes after it are read for the
// digest only, so that it is of the stream whole, whatever the chunks.
int LogFiles::digestRest(Piece& piece) {
  std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
  while (!streamDisk_->atEnd()) {
    std::size_t got = 0;
    const int error = streamDisk_->readOn(handle_, buffer.data(), buffer.size(), got);
    if (error == EINTR) continue;
    if (error != 0) return error;
  }
  return digest_->finish(piece.sha256, piece.bytes);
}

int LogFiles::openFile(const std::string& name) {
  journal_ = {};
  if (name == "-") {
    handle_ = input_;
    owned_ = false;
  } else {
    if (int error = disk_.openForReading(name, handle_)) return error;
    owned_ = true;
  }
  // The lock comes before the length is taken: an append that grows the
  // file while this run waits for it is then read whole.
  int error = lockShared(name);
  if (error == 0) error = findReadBefore();
  if (error == 0 && sameAs_) {
    closeFile();
    return 0;
  }
  std::int64_t length = 0;
  if (error == 0) error = disk_.fileSize(handle_, length);
  const std::int64_t fileLength = length;
  // Zero bytes after the data carry none, and holes are not read.
  if (error == 0) error = findDataEnd(disk_, handle_, length, length);
  if (error == 0) {
    positional_ = std::make_unique<PositionalChunks>(disk_, handle_, reading_.chunkSize, length);
    largestLength_ = std::max(largestLength_, length);
    // tmedit writes the journal under the log's exclusive lock: with the
    // shared one held, the journal is the one of the log read.
    if (owned_) journal_ = journalOf(disk_, name);
    // The digest is of the whole file, its zero bytes too, as it stands
    // under the lock.
    digest_ = std::make_unique<FileDigest>(disk_, handle_, fileLength);
  } else if (error == EFTYPE_NOT_REGULAR) {
    digest_ = std::make_unique<FileDigest>();
    streamDisk_ = std::make_unique<DigestingDisk>(disk_, *digest_);
    stream_ = std::make_unique<SequentialChunks>(*streamDisk_, handle_, reading_.chunkSize);
    error = 0;
  } else {
    closeFile();
  }
  return error;
}

// Waits for the shared lock while a run that appends holds the file, and
// says so once the wait is long; the user may end it. A run that holds the
// lock may put an edited log in the file's place: once the lock is granted
// the name may stand for another file, so the name is opened and locked
// again, a few times at most; the last file locked is read, as it is whole.
int LogFiles::lockShared(const std::string& name) {
  LockPause& pause = reading_.lockPause != nullptr ? *reading_.lockPause : timedLockPause();
  PausedLockWait wait(pause, [&] {
    err_ << "tmreport: " << terminalText(name, reading_.utf8) << ": waiting for a run that is writing it\n"
         << std::flush;
  });
  for (int attempt = 1;; ++attempt) {
    int error = waitForLock(disk_, handle_, LockKind::shared, &wait);
    if (error == ECANCELED) interrupted_ = true;
    bool linked = true;
    if (error == 0 && owned_ && attempt < openAttempts) {
      error = disk_.stillLinked(handle_, name, Links::followed, linked);
    }
    if (error == EFTYPE_NOT_REGULAR) return 0;  // a stream, read as it comes
    if (error != 0 || linked) return error;
    closeFile();
    if ((error = disk_.openForReading(name, handle_)) != 0) return error;
    owned_ = true;
  }
}

// A file is read once, by the first of its names: sameAs_ is the earlier
// name's index when the open file was read before.
int LogFiles::findReadBefore() {
  sameAs_.reset();
  FileIdentity identity;
  if (int error = disk_.fileIdentity(handle_, identity)) return error;
  for (const auto& [read, index] : read_) {
    if (read == identity) sameAs_ = index;
  }
  if (!sameAs_) read_.push_back({identity, current_});
  return 0;
}

void LogFiles::closeFile() {
  stream_.reset();
  streamDisk_.reset();
  positional_.reset();
  digest_.reset();  // its thread reads no more
  if (owned_ && handle_ >= 0) disk_.close(handle_);  // also gives up the lock
  handle_ = -1;
  owned_ = false;
}

}  // namespace timelog::report
