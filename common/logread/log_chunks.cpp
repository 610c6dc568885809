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
// just past its LF, or npos.
std::size_t restOfCutLine(std::string_view added) {
  std::size_t lf = added.find('\n');
  return lf == std::string_view::npos ? lf : lf + 1;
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
  // Inside a line already cut: drop bytes up to its line end.
  std::string_view added(at, count);
  std::size_t lineEnd = restOfCutLine(added);
  if (lineEnd == std::string_view::npos) {
    chunk.resize(start);
  } else {
    chunk.erase(start, lineEnd);
    skipping_ = false;
  }
}

// Whole lines go out now; the unfinished one waits for its end, unless it is
// already too long, when it goes out cut short and the rest is skipped.
void LogChunks::cut(ChunkBuffer& chunk) {
  std::string_view bytes = chunk.view();
  const std::size_t lastEnd = bytes.rfind('\n');
  const std::size_t tail = lastEnd == std::string_view::npos ? 0 : lastEnd + 1;
  const std::size_t cutLength = longestLine + 1;
  if (bytes.size() - tail > cutLength) {
    // A cut line always goes out with a CR LF, so that where the cut falls
    // never shows.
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
