#include "log_end.h"

#include <algorithm>

#include "block_file.h"

namespace timelog {

namespace {

constexpr auto blockBytes = static_cast<std::int64_t>(blockSize);

std::int64_t blockStart(std::int64_t offset) { return offset / blockBytes * blockBytes; }
std::int64_t blockEnd(std::int64_t offset) { return blockStart(offset) + blockBytes; }

// The log's bytes from the window's start, by their offsets in the log.
struct Window {
  std::int64_t start;
  const std::uint8_t* bytes;
  std::uint8_t at(std::int64_t offset) const { return bytes[offset - start]; }
  std::int64_t find(std::uint8_t byte, std::int64_t from, std::int64_t to) const {
    const std::uint8_t* found = std::find(bytes + (from - start), bytes + (to - start), byte);
    return start + (found - bytes);
  }
};

// Whether [from, to), the non-zero bytes after the block of the mark at
// `mark`, are what an append leaves that wrote its bytes past the old end and
// stopped before it overwrote the old mark: the rest of one record line,
// ended by CR LF (or its LF alone) and a mark, with zero bytes where a sector
// did not reach the disk. A tail written before the filler was zeroed has,
// after its mark, the bytes the block before held at the same positions.
bool isDeadTail(const Window& log, std::int64_t mark, std::int64_t from, std::int64_t to) {
  if (to - from > deadTailBlocks * blockBytes) return false;
  std::int64_t newMark = log.find(endOfFileMark, from, to);
  std::int64_t lineEnd = newMark;
  if (newMark < to) {
    // A mark follows the line end directly, or a sector that did not land.
    if (newMark > from && log.at(newMark - 1) != '\n' && log.at(newMark - 1) != 0) return false;
    std::int64_t limit = blockStart(newMark) == from ? blockStart(newMark) + (mark - blockStart(mark)) : to;
    for (std::int64_t i = newMark + 1; i < to; ++i) {
      std::uint8_t byte = log.at(i);
      if (i >= blockEnd(newMark)) return false;
      if (byte != 0 && i < limit && byte != log.at(i - blockBytes)) return false;
    }
  }
  if (lineEnd > from && log.at(lineEnd - 1) == '\n') --lineEnd;
  if (lineEnd > from && log.at(lineEnd - 1) == '\r') --lineEnd;
  for (std::int64_t i = from; i < lineEnd; ++i) {
    if (log.at(i) == '\r' || log.at(i) == '\n') return false;
  }
  return true;
}

}  // namespace

std::int64_t logEndWindowStart(std::int64_t length) {
  std::int64_t blocks = (length + blockBytes - 1) / blockBytes;
  return std::max<std::int64_t>(0, blocks - 1 - deadTailBlocks - zeroTailBlocks) * blockBytes;
}

LogEnd findLogEnd(std::int64_t length, const std::uint8_t* window) {
  const Window log{logEndWindowStart(length), window};
  LogEnd end;
  end.keptLength = length;
  std::int64_t data = length;  // just after the last non-zero byte
  while (data > log.start && log.at(data - 1) == 0) --data;
  std::int64_t mark = log.find(endOfFileMark, log.start, data);
  end.markFound = mark < data;
  // Past the block holding the mark, or else the last data, only zero bytes
  // and a dead tail may follow, and no more of them than the look-back.
  std::int64_t dataBlockEnd = data == 0 ? 0 : blockEnd(data - 1);
  std::int64_t recordsBlockEnd = end.markFound ? blockEnd(mark) : dataBlockEnd;
  bool beyondReach = data == log.start && log.start > 0;
  if (beyondReach || length - std::max(recordsBlockEnd, dataBlockEnd) > zeroTailBlocks * blockBytes) {
    end.tail = LogTail::hiddenData;
    end.hiddenAt = end.markFound ? recordsBlockEnd : log.start;
    return end;
  }
  if (!end.markFound) {
    end.recordsEnd = data;
    end.lineEndFirst = data > 0 && log.at(data - 1) != '\n';
    end.keptLength = data;
    end.tail = data < length ? LogTail::zeroBlocks : LogTail::none;
    return end;
  }
  end.recordsEnd = mark;
  if (data <= recordsBlockEnd) {
    end.keptLength = std::min(length, recordsBlockEnd);
    end.tail = length > recordsBlockEnd ? LogTail::zeroBlocks : LogTail::none;
    return end;
  }
  if (isDeadTail(log, mark, recordsBlockEnd, data)) {
    end.keptLength = recordsBlockEnd;
    end.tail = LogTail::deadTail;
    return end;
  }
  end.tail = LogTail::hiddenData;
  end.hiddenAt = recordsBlockEnd;
  while (log.at(end.hiddenAt) == 0) ++end.hiddenAt;
  return end;
}

void takeEarlierMark(LogEnd& end, std::int64_t mark) {
  end.tail = LogTail::hiddenData;
  end.markFound = true;
  end.recordsEnd = mark;
  end.hiddenAt = blockEnd(mark);
}

}  // namespace timelog
