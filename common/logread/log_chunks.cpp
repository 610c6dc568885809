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
// already too long, when it goes out cut short and the rest is skipped. At
// the data's end, zero bytes after the last line carry no data.
void LogChunks::cut(ChunkBuffer& chunk) {
  std::string_view bytes = chunk.view();
  const std::size_t lastEnd = bytes.rfind('\n');
  const std::size_t tail = lastEnd == std::string_view::npos ? 0 : lastEnd + 1;
  if (ended_ && !skipping_) {
    std::size_t data = bytes.find_last_not_of('\0');
    data = data == std::string_view::npos || data < tail ? tail : data + 1;
    chunk.resize(data);
    bytes = chunk.view();
  }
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
  auto* at = reinterpret_cast<std::uint8_t*>(chunk.data() + start);
  error = disk_.readOn(handle_, at, chunkSize_, got);
  if (error != 0) {
    chunk.resize(start);
    return false;
  }
  if (got == 0) ended_ = true;
  keep(at, taken_, taken_ + static_cast<std::int64_t>(got));
  taken_ += static_cast<std::int64_t>(got);
  arrived(chunk, start, got);
  return true;
}

void SequentialChunks::keep(const std::uint8_t* bytes, std::int64_t from, std::int64_t to) {
  constexpr auto block = static_cast<std::int64_t>(blockSize);
  // Up to the first mark, the block before the last one read; after it,
  // the block before its block.
  const void* found = std::memchr(bytes, endOfFileMark, static_cast<std::size_t>(to - from));
  std::int64_t anchor = found ? from + (static_cast<const std::uint8_t*>(found) - bytes) : to;
  std::int64_t need = std::max<std::int64_t>(0, (anchor / block - 1) * block);
  std::int64_t recentEnd = recentStart_ + static_cast<std::int64_t>(recent_.size());
  if (need >= recentEnd || recentEnd != from) {
    recent_.clear();
    recentStart_ = std::max(need, from);
  } else if (need > recentStart_) {
    recent_.erase(recent_.begin(), recent_.begin() + (need - recentStart_));
    recentStart_ = need;
  }
  std::int64_t first = std::max(recentStart_, from);
  recent_.insert(recent_.end(), bytes + (first - from), bytes + (to - from));
}

int SequentialChunks::endAfterMark(LogEnd& end) {
  constexpr auto block = static_cast<std::int64_t>(blockSize);
  const std::int64_t mark = *markOffset();
  const std::int64_t reach = (mark / block + 1 + deadTailBlocks) * block;
  auto kept = [&] { return recentStart_ + static_cast<std::int64_t>(recent_.size()); };
  // Past the reach of a dead tail only zero bytes may follow.
  std::int64_t beyond = -1;
  for (std::int64_t offset = reach; offset < kept() && beyond < 0; ++offset) {
    if (recent_[static_cast<std::size_t>(offset - recentStart_)] != 0) beyond = offset;
  }
  if (kept() > reach) recent_.resize(static_cast<std::size_t>(reach - recentStart_));
  std::uint8_t buffer[65536];
  while (beyond < 0) {
    std::size_t got = 0;
    if (int error = disk_.readOn(handle_, buffer, sizeof buffer, got)) return error;
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      std::int64_t offset = taken_ + static_cast<std::int64_t>(i);
      if (offset < reach) {
        recent_.push_back(buffer[i]);
      } else if (buffer[i] != 0) {
        beyond = offset;
        break;
      }
    }
    taken_ += static_cast<std::int64_t>(got);
  }
  const std::int64_t marksBlockEnd = (mark / block + 1) * block;
  if (beyond >= 0) {
    end = {};
    end.tail = LogTail::hiddenData;
    end.markFound = true;
    end.recordsEnd = mark;
    end.hiddenAt = beyond;
    for (std::int64_t offset = marksBlockEnd; offset < kept(); ++offset) {
      if (recent_[static_cast<std::size_t>(offset - recentStart_)] != 0) {
        end.hiddenAt = offset;
        break;
      }
    }
    return 0;
  }
  std::int64_t dataEnd = kept();
  while (dataEnd > recentStart_ && recent_[static_cast<std::size_t>(dataEnd - recentStart_ - 1)] == 0) --dataEnd;
  // The bytes findLogEnd reads; those before the ones kept hold no mark.
  std::int64_t windowStart = logEndWindowStart(dataEnd);
  std::vector<std::uint8_t> window(static_cast<std::size_t>(dataEnd - windowStart), 'x');
  for (std::int64_t offset = std::max(windowStart, recentStart_); offset < std::min(dataEnd, kept()); ++offset) {
    window[static_cast<std::size_t>(offset - windowStart)] = recent_[static_cast<std::size_t>(offset - recentStart_)];
  }
  end = findLogEnd(taken_, dataEnd, window.data());
  return 0;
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
