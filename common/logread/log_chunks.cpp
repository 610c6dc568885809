#include "log_chunks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "block_file.h"

namespace timelog {

namespace {

// Room before a positional read for the line the chunk before left
// unfinished (never more than the cut length).
constexpr std::size_t carryRoom = longestLine + 8;

// Where, in bytes that follow a line cut short, the rest of that line ends:
// just past its CR LF, or npos. `afterCr`: the byte before them was a CR.
std::size_t restOfCutLine(std::string_view added, bool afterCr) {
  if (afterCr && added[0] == '\n') return 1;
  std::size_t crlf = added.find("\r\n");
  return crlf == std::string_view::npos ? crlf : crlf + 2;
}

}  // namespace

void LogChunks::arrived(ChunkBuffer& chunk, std::size_t start, std::size_t count) {
  char* at = chunk.data() + start;
  if (const void* mark = std::memchr(at, endOfFileMark, count)) {
    count = static_cast<std::size_t>(static_cast<const char*>(mark) - at);
    mark_ = offset_ + static_cast<std::int64_t>(count);
    ended_ = true;
  }
  offset_ += static_cast<std::int64_t>(count);
  chunk.resize(start + count);
  if (!skipping_ || count == 0) return;
  // Inside a line already cut: drop bytes up to its CR LF.
  std::string_view added(at, count);
  std::size_t lineEnd = restOfCutLine(added, skippedCr_);
  if (lineEnd == std::string_view::npos) {
    skippedCr_ = added.back() == '\r';
    chunk.resize(start);
  } else {
    chunk.erase(start, lineEnd);
    skipping_ = false;
    skippedCr_ = false;
  }
}

// Whole lines go out now; the unfinished one waits for its end, unless it is
// already too long, when it goes out cut short and the rest is skipped.
void LogChunks::cut(ChunkBuffer& chunk) {
  std::string_view bytes = chunk.view();
  std::size_t tail = 0;
  for (std::size_t lf = bytes.size(); lf > 1;) {
    lf = bytes.rfind('\n', lf - 1);
    if (lf == std::string_view::npos || lf == 0) break;
    if (bytes[lf - 1] == '\r') {
      tail = lf + 1;
      break;
    }
  }
  const std::size_t cutLength = longestLine + 1;
  if (bytes.size() - tail > cutLength) {
    // A cut line always goes out with a CR LF, so that where the cut falls
    // never shows.
    skippedCr_ = bytes.back() == '\r';
    chunk.resize(tail + cutLength);
    chunk.append("\r\n");
    skipping_ = !ended_;
  } else if (!ended_) {
    carry_.assign(bytes.substr(tail));
    chunk.resize(tail);
  }
}

bool SequentialChunks::fill(ChunkBuffer& chunk, int& error) {
  std::size_t start = chunk.size();
  chunk.resize(start + chunkSize_);
  std::size_t got = 0;
  error = disk_.readOn(handle_, reinterpret_cast<std::uint8_t*>(chunk.data() + start), chunkSize_, got);
  if (error != 0) {
    chunk.resize(start);
    return false;
  }
  if (got == 0) ended_ = true;
  taken_ += static_cast<std::int64_t>(got);
  arrived(chunk, start, got);
  return true;
}

bool SequentialChunks::next(ChunkBuffer& chunk, int& error) {
  error = 0;
  chunk.assign(carry_);
  carry_.clear();
  while (!ended_ && chunk.size() < chunkSize_) {
    if (!fill(chunk, error)) return false;
  }
  cut(chunk);
  return chunk.size() > 0;
}

bool SequentialChunks::longerThan(std::int64_t length) {
  std::uint8_t buffer[65536];
  while (taken_ <= length) {
    std::size_t got = 0;
    if (disk_.readOn(handle_, buffer, sizeof buffer, got) != 0 || got == 0) break;
    taken_ += static_cast<std::int64_t>(got);
  }
  return taken_ > length;
}

bool PositionalChunks::claim(Claim& claim) {
  if (ended_ || claimOffset_ >= fileLength_) return false;
  claim = {claims_++, claimOffset_};
  claimOffset_ += static_cast<std::int64_t>(chunkSize_);
  return true;
}

int PositionalChunks::readClaim(const Claim& claim, ChunkBuffer& chunk, std::size_t& got) const {
  auto* at = reinterpret_cast<std::uint8_t*>(chunk.roomAfter(carryRoom, chunkSize_));
  got = 0;
  while (got < chunkSize_) {
    std::size_t count = 0;
    int error = disk_.readAt(handle_, claim.offset + static_cast<std::int64_t>(got), at + got, chunkSize_ - got, count);
    if (error == EINTR) continue;
    if (error != 0) return error;
    if (count == 0) break;
    got += count;
  }
  return 0;
}

bool PositionalChunks::finish(const Claim& claim, ChunkBuffer& chunk, std::size_t got, int error, int& failure) {
  ++finished_;
  if (ended_) return false;
  if (error != 0) {
    ended_ = true;
    failed_ = true;
    failure = error;
    return false;
  }
  // The file's length was taken when it was opened, under the lock: what
  // lies beyond it is not read.
  got = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(got), fileLength_ - claim.offset));
  if (got < chunkSize_ || claim.offset + static_cast<std::int64_t>(got) >= fileLength_) ended_ = true;
  chunk.setWindow(carryRoom - carry_.size(), carry_.size() + got);
  std::memcpy(chunk.data(), carry_.data(), carry_.size());
  std::size_t start = carry_.size();
  carry_.clear();
  arrived(chunk, start, got);
  cut(chunk);
  return chunk.size() > 0;
}

}  // namespace timelog
