// Reading one usage log's data, up to its first end-of-file mark, as chunks
// of whole lines, in constant memory: a line longer than the limit is cut to
// just past it, and the rest of it is read past. Only the last chunk can end
// in a line without a line end. A stream is read on from where it stands; a
// regular file of a known length by position, by several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk.h"
#include "log_end.h"
#include "usage_log_reader.h"

namespace timelog {

// What both ways of reading share: where the data end, and how the bytes
// that arrive are cut into whole lines.
class LogChunks {
 public:
  // Where the end-of-file mark was, once seen.
  std::optional<std::int64_t> markOffset() const { return mark_; }

 protected:
  // Chunks of about chunkSize bytes, at least a few lines' worth.
  LogChunks(Disk& disk, int handle, std::size_t chunkSize)
      : disk_(disk), handle_(handle), chunkSize_(chunkSize < 2 * longestLine ? 2 * longestLine : chunkSize) {}

  // Takes the `count` bytes at `start` of the chunk that have just arrived:
  // the data end at the mark, and the rest of a cut line is dropped.
  void arrived(ChunkBuffer& chunk, std::size_t start, std::size_t count);
  // Keeps the unfinished line for the next chunk, or cuts it when too long.
  void cut(ChunkBuffer& chunk);

  Disk& disk_;
  const int handle_;
  const std::size_t chunkSize_;
  std::string carry_;
  bool ended_ = false;

 private:
  bool skipping_ = false;  // inside a too-long line, looking for its line end
  std::optional<std::int64_t> mark_;
  std::int64_t offset_ = 0;
};

// A stream, such as standard input or a pipe, read on from where it stands.
class SequentialChunks : public LogChunks {
 public:
  SequentialChunks(Disk& disk, int handle, std::size_t chunkSize = std::size_t{1} << 20)
      : LogChunks(disk, handle, chunkSize) {}

  // The next chunk into `chunk` (its earlier content is replaced): false when
  // the data have ended. Returns the error in `error` when a read fails.
  bool next(ChunkBuffer& chunk, int& error);
  // Once the data have ended at a mark: the log's end as findLogEnd finds
  // it in a file (log_end.h), reading the stream on to its end as far as it
  // takes to know. Returns the error of a read, or 0.
  int endAfterMark(LogEnd& end);

 private:
  bool fill(ChunkBuffer& chunk, int& error);
  // Keeps the bytes just read, from `from` on, in recent_.
  void keep(const std::uint8_t* bytes, std::int64_t from, std::int64_t to);

  std::int64_t taken_ = 0;  // bytes read from the stream
  // The stream's bytes from recentStart_ on: the block before the one that
  // holds the mark, and what follows, as far as a dead tail may reach.
  std::vector<std::uint8_t> recent_;
  std::int64_t recentStart_ = 0;
};

// A regular file of a known length, read by position so that several
// threads read at once: chunks are claimed in order, read by any thread, and
// finished one by one in the order of their claims, which joins each to the
// line the one before left unfinished.
class PositionalChunks : public LogChunks {
 public:
  PositionalChunks(Disk& disk, int handle, std::size_t chunkSize, std::int64_t fileLength)
      : LogChunks(disk, handle, chunkSize), fileLength_(fileLength) {}

  struct Claim {
    std::uint64_t number = 0;
    std::int64_t offset = 0;
  };
  // False when there is nothing more to claim.
  bool claim(Claim& claim);
  // Reads a claim's bytes into `chunk`; any thread, any order. Returns the error.
  int readClaim(const Claim& claim, ChunkBuffer& chunk, std::size_t& got) const;
  // Finishes the claim that is next in order: false when its chunk holds no
  // line (it lay after the data's end). A failed read ends the data and
  // sets `failure`.
  bool finish(const Claim& claim, ChunkBuffer& chunk, std::size_t got, int error, int& failure);
  std::uint64_t claims() const { return claims_; }
  std::uint64_t finished() const { return finished_; }
  bool failed() const { return failed_; }

 private:
  const std::int64_t fileLength_;
  std::int64_t claimOffset_ = 0;
  std::uint64_t claims_ = 0;
  std::uint64_t finished_ = 0;
  bool failed_ = false;
};

}  // namespace timelog
