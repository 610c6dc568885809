#include "reading.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "anomalies.h"
#include "block_file.h"
#include "log_chunks.h"
#include "log_end.h"
#include "name_text.h"
#include "tally.h"

namespace timelog::report {

namespace {

// One piece of the logs, in file order: a chunk of lines, the end of a
// file, a file that could not be read, or a second name of a file read.
struct Piece {
  enum class Kind { chunk, fileEnd, fileError, sameFile } kind = Kind::chunk;
  std::uint64_t seq = 0;
  std::size_t file = 0;
  int error = 0;
  LogTail afterMark = LogTail::none;  // what follows the end mark's block
  std::size_t earlier = 0;            // the file read by another name
  std::int64_t hiddenAt = 0;          // hidden data: their first byte
};

// A piece with what its chunk was found to hold.
struct TalliedPiece {
  Piece piece;
  ChunkFindings findings;
};

// The files, read one after the other; each open file is held under a
// shared lock, so an append never shows half done.
class LogFiles {
 public:
  LogFiles(const ReportOptions& options, Disk& disk, int input, std::ostream& err, LockPause& pause)
      : options_(options), disk_(disk), input_(input), err_(err), pause_(pause) {}
  ~LogFiles() { closeFile(); }

  enum class Step { piece, claim, wait, done };

  // The next step: a piece ready to hand on (a chunk read in order, the end
  // of a file, a file that could not be read), a chunk claimed to be read by
  // position, a wait for claimed chunks to be finished before a file's end,
  // or the end of every file.
  Step nextStep(Piece& piece, ChunkBuffer& chunk, PositionalChunks::Claim& claim) {
    while (true) {
      if (!stream_ && !positional_) {
        if (nextFile_ == options_.files.size() || interrupted_) return Step::done;
        current_ = nextFile_++;
        if (int error = openFile(options_.files[current_])) {
          if (interrupted_) return Step::done;
          piece = {Piece::Kind::fileError, seq_++, current_, error, LogTail::none, 0};
          return Step::piece;
        }
        if (sameAs_) {
          piece = {Piece::Kind::sameFile, seq_++, current_, 0, LogTail::none, *sameAs_};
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

  const PositionalChunks& positional() const { return *positional_; }
  // Whether the claim is the next to be finished.
  bool turnOf(const PositionalChunks::Claim& claim) const { return positional_->finished() == claim.number; }

  // Finishes a claim in its turn: false when it gives no piece.
  bool finish(const PositionalChunks::Claim& claim, ChunkBuffer& chunk, std::size_t got, int error, Piece& piece) {
    int failure = 0;
    bool lines = positional_->finish(claim, chunk, got, error, failure);
    if (failure != 0) {
      piece = {Piece::Kind::fileError, seq_++, current_, failure, LogTail::none, 0};
      return true;
    }
    if (!lines) return false;
    piece = {Piece::Kind::chunk, seq_++, current_, 0, LogTail::none, 0};
    return true;
  }

  bool interrupted() const { return interrupted_; }
  // The largest regular file opened so far, in bytes.
  std::int64_t largestLength() const { return largestLength_; }

  // Pieces handed out or claimed and not yet finished.
  std::uint64_t inFlight() const {
    return seq_ + (positional_ ? positional_->claims() - positional_->finished() : 0);
  }

 private:
  Step streamStep(Piece& piece, ChunkBuffer& chunk) {
    int error = 0;
    if (stream_->next(chunk, error)) {
      piece = {Piece::Kind::chunk, seq_++, current_, 0, LogTail::none, 0};
    } else if (error != 0) {
      piece = {Piece::Kind::fileError, seq_++, current_, error, LogTail::none, 0};
      closeFile();
    } else {
      fileEnd(piece);
    }
    return Step::piece;
  }

  void fileEnd(Piece& piece) {
    piece = {Piece::Kind::fileEnd, seq_++, current_, 0, LogTail::none, 0};
    if (options_.check) tailAfterMark(piece);
    closeFile();
  }

  int openFile(const std::string& name) {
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
    // Zero bytes after the data carry none, and holes are not read.
    if (error == 0) error = findDataEnd(disk_, handle_, length, length);
    if (error == 0) {
      positional_ = std::make_unique<PositionalChunks>(disk_, handle_, options_.chunkSize, length);
      largestLength_ = std::max(largestLength_, length);
    } else if (error == EFTYPE_NOT_REGULAR) {
      stream_ = std::make_unique<SequentialChunks>(disk_, handle_, options_.chunkSize);
      error = 0;
    } else {
      closeFile();
    }
    return error;
  }

  // Waits for the shared lock while a run that appends holds the file, and
  // says so once the wait is long; the user may end it.
  int lockShared(const std::string& name) {
    bool granted = false;
    if (int error = disk_.tryLockShared(handle_, granted); error != 0 || granted) return error;
    const std::int64_t since = pause_.now();
    bool told = false;
    while (true) {
      if (!pause_.pause()) {
        pause_.over();
        interrupted_ = true;
        return ECANCELED;
      }
      if (int error = disk_.tryLockShared(handle_, granted); error != 0 || granted) {
        pause_.over();
        return error;
      }
      if (!told && pause_.now() - since >= lockNoticeAfter) {
        err_ << "tmreport: " << terminalText(name, options_.utf8) << ": waiting for a run that is writing it\n" << std::flush;
        told = true;
      }
    }
  }

  // A file is read once, by the first of its names: sameAs_ is the earlier
  // name's index when the open file was read before.
  int findReadBefore() {
    sameAs_.reset();
    FileIdentity identity;
    if (int error = disk_.fileIdentity(handle_, identity)) return error;
    for (const auto& [read, index] : read_) {
      if (read == identity) sameAs_ = index;
    }
    if (!sameAs_) read_.push_back({identity, current_});
    return 0;
  }

  // What follows the block that holds the end-of-file mark, read as tmlog
  // reads it, from a regular file or on to a stream's end.
  void tailAfterMark(Piece& piece) {
    auto mark = stream_ ? stream_->markOffset() : positional_->markOffset();
    if (!mark) return;
    LogEnd end;
    if (stream_) {
      if (stream_->endAfterMark(end) != 0) return;
    } else {
      std::int64_t length = 0;
      LogEndRead read;
      if (disk_.fileSize(handle_, length) != 0 || readLogEnd(disk_, handle_, length, read) != 0) return;
      end = read.end;
    }
    if (!end.markFound || end.recordsEnd != *mark) {
      end.tail = LogTail::hiddenData;
      end.hiddenAt = (*mark / static_cast<std::int64_t>(blockSize) + 1) * static_cast<std::int64_t>(blockSize);
    }
    piece.afterMark = end.tail;
    piece.hiddenAt = end.hiddenAt;
  }

  void closeFile() {
    stream_.reset();
    positional_.reset();
    if (owned_ && handle_ >= 0) disk_.close(handle_);  // also gives up the lock
    handle_ = -1;
    owned_ = false;
  }

  const ReportOptions& options_;
  Disk& disk_;
  int input_;
  std::ostream& err_;
  LockPause& pause_;
  bool interrupted_ = false;
  std::int64_t largestLength_ = 0;
  std::size_t nextFile_ = 0;
  std::size_t current_ = 0;
  int handle_ = -1;
  bool owned_ = false;
  std::unique_ptr<SequentialChunks> stream_;
  std::unique_ptr<PositionalChunks> positional_;
  std::uint64_t seq_ = 0;
  std::vector<std::pair<FileIdentity, std::size_t>> read_;  // the files opened, by their first name
  std::optional<std::size_t> sameAs_;                       // the file just opened was opened before
};

// Hands on the order-dependent parts of each piece, in file order.
class Sequencer {
 public:
  Sequencer(const ReportOptions& options, std::ostream& err, Listing& listing, Statement& statement)
      : options_(options), err_(err), listing_(listing), statement_(statement), lineBase_(options.files.size()),
        previous_(options.files.size()), lfOnly_(options.files.size()) {}

  void put(TalliedPiece tallied) {
    const std::uint64_t seq = tallied.piece.seq;
    pending_.emplace(seq, std::move(tallied));
    while (!pending_.empty() && pending_.begin()->first == handedOn_) {
      handOn(pending_.begin()->second);
      pending_.erase(pending_.begin());
      ++handedOn_;
    }
  }

  std::uint64_t handedOn() const { return handedOn_; }

 private:
  void handOn(TalliedPiece& tallied) {
    const Piece& piece = tallied.piece;
    const std::string& name = options_.files[piece.file];
    switch (piece.kind) {
      case Piece::Kind::fileError:
        err_ << "tmreport: " << terminalText(name, options_.utf8) << ": " << errorText(piece.error) << "\n";
        statement_.unreadable = true;
        statement_.files[piece.file].error = piece.error;
        return;
      case Piece::Kind::sameFile:
        err_ << "tmreport: " << terminalText(name, options_.utf8) << ": same file as "
             << terminalText(options_.files[piece.earlier], options_.utf8) << ", read once\n";
        statement_.files[piece.file].sameAs = piece.earlier;
        return;
      case Piece::Kind::fileEnd:
        if (options_.check && lfOnly_[piece.file].lines > 0) {
          const LfOnly& lf = lfOnly_[piece.file];
          const std::string text = std::to_string(lf.lines) + (lf.lines == 1 ? " line ends" : " lines end") +
                                   " with LF only";
          listing_.anomaly(name, lf.first, text.c_str());
        }
        if (piece.afterMark == LogTail::hiddenData) {
          listing_.anomaly(name, lineBase_[piece.file] + 1, afterMarkText(piece.hiddenAt).c_str());
        }
        if (piece.afterMark == LogTail::deadTail) listing_.anomaly(name, lineBase_[piece.file] + 1, deadTailText);
        return;
      case Piece::Kind::chunk: handOnChunk(piece.file, name, tallied.findings); return;
    }
  }

  void handOnChunk(std::size_t file, const std::string& name, ChunkFindings& found) {
    const std::int64_t base = lineBase_[file];
    for (const auto& [line, damage] : found.damages) {
      err_ << terminalText(name, options_.utf8) << ":" << base + line << ": " << lineDamageText(damage) << "\n";
    }
    statement_.files[file].damaged += static_cast<std::int64_t>(found.damages.size());
    LfOnly& lf = lfOnly_[file];
    if (found.lfOnlyLines > 0 && lf.lines == 0) lf.first = base + found.firstLfOnly;
    lf.lines += found.lfOnlyLines;
    if (options_.check) {
      if (found.first && previous_[file]) compare(*previous_[file], *found.first, found.anomalies);
      if (found.last) previous_[file] = CheckPoint{*found.last};
      std::stable_sort(found.anomalies.begin(), found.anomalies.end());
      for (const Anomaly& anomaly : found.anomalies) listing_.anomaly(name, base + anomaly.line, anomaly.text().c_str());
    }
    for (ListedRecord& record : found.listed) {
      record.line += base;
      listing_.record(name, record);
    }
    lineBase_[file] += found.lines;
  }

  const ReportOptions& options_;
  std::ostream& err_;
  Listing& listing_;
  Statement& statement_;
  std::vector<std::int64_t> lineBase_;
  std::vector<std::optional<CheckPoint>> previous_;
  // Each file's lines ended by an LF alone, and the first of them.
  struct LfOnly {
    std::int64_t lines = 0;
    std::int64_t first = 0;
  };
  std::vector<LfOnly> lfOnly_;
  std::map<std::uint64_t, TalliedPiece> pending_;
  std::uint64_t handedOn_ = 0;
};

// The threads' shared state: the files, the sequencer, the threads with
// their tallies, and the lock and signal between them. Each thread runs
// work() with its own tally. Unless their number is given, threads are
// added as large files are opened: one per bytesPerThread of the largest,
// up to the cores.
class SharedReading {
 public:
  SharedReading(const ReportOptions& options, LogFiles& files, Sequencer& sequencer)
      : options_(options), files_(files), sequencer_(sequencer),
        cores_(std::max(1u, std::thread::hardware_concurrency())) {}

  // Reads every file with the threads the options or the files ask for, and
  // returns their tallies.
  std::vector<std::unique_ptr<Tally>> run() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      tallies_.push_back(std::make_unique<Tally>(options_, options_.files.size()));
      addThreads(options_.threads != 0 ? options_.threads : 1);
    }
    work(*tallies_[0]);
    // Once this thread has seen the end, no thread is added.
    for (std::thread& helper : helpers_) helper.join();
    return std::move(tallies_);
  }

 private:
  void work(Tally& tally) {
    ChunkBuffer chunk;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      progress_.wait(lock, [&] { return files_.inFlight() < sequencer_.handedOn() + window_; });
      TalliedPiece tallied;
      PositionalChunks::Claim claim;
      LogFiles::Step step = files_.nextStep(tallied.piece, chunk, claim);
      if (step == LogFiles::Step::done) break;
      if (options_.threads == 0) addThreads(threadsFor(files_.largestLength()));
      if (step == LogFiles::Step::wait) {
        progress_.wait(lock);
        continue;
      }
      if (step == LogFiles::Step::claim && !readClaimed(claim, chunk, tallied.piece, lock)) continue;
      if (tallied.piece.kind == Piece::Kind::chunk) {
        lock.unlock();
        tally.tallyChunk(chunk.view(), tallied.piece.file, tallied.findings);
        lock.lock();
      }
      sequencer_.put(std::move(tallied));
      progress_.notify_all();
    }
    progress_.notify_all();
  }

  unsigned threadsFor(std::int64_t length) const {
    return static_cast<unsigned>(std::clamp<std::int64_t>(length / bytesPerThread, 1, cores_));
  }

  // Under the lock: starts threads until there are `wanted`.
  void addThreads(unsigned wanted) {
    while (tallies_.size() < wanted) {
      tallies_.push_back(std::make_unique<Tally>(options_, options_.files.size()));
      Tally& tally = *tallies_.back();
      helpers_.emplace_back([this, &tally] { work(tally); });
    }
    window_ = 2 * tallies_.size() + 2;
  }

  // Reads while other threads read and tally; joins in claim order. False
  // when the claim gives no piece.
  bool readClaimed(const PositionalChunks::Claim& claim, ChunkBuffer& chunk, Piece& piece,
                   std::unique_lock<std::mutex>& lock) {
    const PositionalChunks& chunks = files_.positional();
    lock.unlock();
    std::size_t got = 0;
    int error = chunks.readClaim(claim, chunk, got);
    lock.lock();
    progress_.wait(lock, [&] { return files_.turnOf(claim); });
    bool given = files_.finish(claim, chunk, got, error, piece);
    progress_.notify_all();
    return given;
  }

  const ReportOptions& options_;
  LogFiles& files_;
  Sequencer& sequencer_;
  const unsigned cores_;
  std::vector<std::unique_ptr<Tally>> tallies_;
  std::vector<std::thread> helpers_;
  // Chunks read ahead of the oldest one not yet handed on: bounds memory.
  std::uint64_t window_ = 4;
  std::mutex mutex_;
  std::condition_variable progress_;
};

// A few milliseconds at a time on the steady clock.
class TimedLockPause : public LockPause {
 public:
  std::int64_t now() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  bool pause() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
  }
};

}  // namespace

LockPause& timedLockPause() {
  static TimedLockPause pause;
  return pause;
}

Statement readStatement(const ReportOptions& options, Disk& disk, int input, std::ostream& err, Listing& listing,
                        LockPause& pause) {
  Statement statement;
  for (const std::string& name : options.files) statement.files.push_back({name, {}, 0, 0, std::nullopt});
  std::vector<std::unique_ptr<Tally>> tallies;
  {
    LogFiles files(options, disk, input, err, pause);
    Sequencer sequencer(options, err, listing, statement);
    SharedReading reading(options, files, sequencer);
    tallies = reading.run();
    statement.interrupted = files.interrupted();
  }
  TallySums sums;
  sums.files.resize(options.files.size());
  for (const auto& tally : tallies) tally->mergeInto(sums);
  completeStatement(options, sums, statement);
  return statement;
}

}  // namespace timelog::report
