#include "reading.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "journal.h"
#include "log_files.h"
#include "sequencer.h"
#include "tally.h"

namespace timelog::report {

namespace {

// The threads' shared state: the files, the sequencer, the threads with
// their tallies, and the lock and signal between them. Each thread runs
// work() with its own tally. Unless their number is given, threads are
// added as large files are opened: one per bytesPerThread of the largest,
// up to the cores.
class SharedReading {
 public:
  SharedReading(const StatementRequest& request, const ReadingSetting& reading, LogFiles& files,
                Sequencer& sequencer)
      : request_(request), reading_(reading), files_(files), sequencer_(sequencer),
        cores_(std::max(1u, std::thread::hardware_concurrency())) {}

  // Reads every file with the threads the options or the files ask for, and
  // returns their tallies.
  std::vector<std::unique_ptr<Tally>> run() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      tallies_.push_back(makeTally());
      addThreads(reading_.threads != 0 ? reading_.threads : 1);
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
      if (reading_.threads == 0) addThreads(threadsFor(files_.largestLength()));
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
      tallies_.push_back(makeTally());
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

  std::unique_ptr<Tally> makeTally() const {
    return std::make_unique<Tally>(request_.selection, request_.shape, reading_.commonPath, request_.files.size());
  }

  const StatementRequest& request_;
  const ReadingSetting& reading_;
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

}  // namespace

bool anyJournal(const std::vector<std::string>& files, Disk& disk) {
  return std::any_of(files.begin(), files.end(), [&](const std::string& file) {
    int handle = -1;
    const int error = file == "-" ? ENOENT : disk.openForReading(journalNameFor(file), handle);
    if (error == 0) disk.close(handle);
    return error != ENOENT;
  });
}

Statement readStatement(const StatementRequest& request, const ReadingSetting& reading, Disk& disk, int input,
                        std::ostream& err, Listing& listing) {
  Statement statement;
  for (const std::string& name : request.files) {
    FileSummary summary;
    summary.name = name;
    statement.files.push_back(std::move(summary));
  }
  std::vector<std::unique_ptr<Tally>> tallies;
  {
    LogFiles files(request, reading, disk, input, err);
    Sequencer sequencer(request, reading, err, listing, statement);
    SharedReading shared(request, reading, files, sequencer);
    tallies = shared.run();
    statement.interrupted = files.interrupted();
  }
  TallySums sums;
  sums.files.resize(request.files.size());
  for (const auto& tally : tallies) tally->mergeInto(sums);
  completeStatement(request.shape, request.selection.days, sums, statement);
  return statement;
}

}  // namespace timelog::report
