#include "log_end.h"

#include <algorithm>

#include "block_file.h"

namespace timelog {

namespace {

constexpr auto blockBytes = static_cast<std::int64_t>(blockSize);
// What a disk writes whole, or not at all.
constexpr std::int64_t sectorBytes = 512;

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
  bool zeroFrom(std::int64_t from, std::int64_t to) const {
    return std::all_of(bytes + (from - start), bytes + (to - start), [](std::uint8_t b) { return b == 0; });
  }
};

// A byte the logger writes inside a record line: no control byte, and so
// no CR, LF, zero byte or mark.
bool recordByte(std::uint8_t byte) { return byte >= 0x20 && byte != 0x7F; }
bool numberByte(std::uint8_t byte) {
  return (byte >= '0' && byte <= '9') || byte == '.' || byte == '-' || byte == '+' || byte == 'E' || byte == 'D';
}

// The states an append leaves after the old mark's block when it stops
// before it overwrites the old mark. The append writes, from the old mark
// at `mark` on, a CR LF when the byte before the mark is no LF, the record
// line, CR LF, the new mark and zero filler up to the end of the new mark's
// block; the bytes from the old mark's block's end on (from `from`) go to
// the disk first, and a crash keeps any of their 512-byte sectors, or none,
// the others reading as zero bytes, in a file whose length is either the
// old one or the new one, a whole number of blocks. An append made before
// the filler was zeroed has, after its mark, the bytes the block before held
// at the same positions.
class DeadTail {
 public:
  DeadTail(const Window& log, std::int64_t mark, std::int64_t from, std::int64_t dataEnd, std::int64_t length,
           bool lineEndFirst)
      : log_(log), mark_(mark), from_(from), dataEnd_(dataEnd), length_(length), lineEndFirst_(lineEndFirst) {}

  bool holds() const {
    if (length_ % blockBytes != 0 || dataEnd_ - from_ > deadTailBlocks * blockBytes) return false;
    std::int64_t newMark = log_.find(endOfFileMark, from_, dataEnd_);
    if (newMark < dataEnd_) {
      if (!fillerAfter(newMark)) return false;
    } else if (dataEnd_ % sectorBytes != 0 || length_ <= dataEnd_) {
      // The new mark's sector did not land: the data end at its start.
      return false;
    }
    return lineBefore(newMark);
  }

 private:
  // After the new mark, filler up to its block's end, and nothing past it.
  bool fillerAfter(std::int64_t newMark) const {
    if (dataEnd_ > blockEnd(newMark)) return false;
    std::int64_t limit =
        blockStart(newMark) == from_ ? blockStart(newMark) + (mark_ - blockStart(mark_)) : dataEnd_;
    for (std::int64_t i = newMark + 1; i < dataEnd_; ++i) {
      std::uint8_t byte = log_.at(i);
      if (byte != 0 && i < limit && byte != log_.at(i - blockBytes)) return false;
    }
    return true;
  }

  // Whether the byte at `offset` (before `end`) reached the disk: a zero
  // byte is one of a sector that did not land, all of whose bytes before
  // `end` are then zero; anything else is a zero byte in the line.
  bool landed(std::int64_t offset, std::int64_t end, bool& possible) const {
    if (log_.at(offset) != 0) return true;
    std::int64_t sector = offset / sectorBytes * sectorBytes;
    possible = possible && log_.zeroFrom(std::max(from_, sector), std::min(end, sector + sectorBytes));
    return false;
  }

  // The bytes before the new mark (or before the data's end, where the new
  // mark's sector did not land): the end of the record line being written.
  bool lineBefore(std::int64_t end) const {
    bool possible = true;
    std::int64_t lineEnd = end;
    bool endKnown = end < dataEnd_;  // the line end is there to be checked
    if (endKnown && lineEnd > from_ && landed(lineEnd - 1, end, possible)) {
      if (log_.at(lineEnd - 1) != '\n') return false;
      --lineEnd;
      if (lineEnd > from_ && landed(lineEnd - 1, end, possible)) {
        if (log_.at(lineEnd - 1) != '\r') return false;
        --lineEnd;
      } else if (lineEnd > from_) {
        endKnown = false;
      }
    } else if (lineEnd > from_) {
      endKnown = false;
    }
    // The record began before the tail by this many bytes; with a CR LF
    // first and the old mark at the block's last byte, the tail begins with
    // that LF.
    std::int64_t before = (from_ - mark_) - (lineEndFirst_ ? 2 : 0);
    std::int64_t recordStart = from_;
    if (before < 0 && lineEnd > from_) {
      if (landed(from_, end, possible) && log_.at(from_) != '\n') return false;
      recordStart = from_ + 1;
    }
    std::int64_t knownFrom = recordStart;
    for (std::int64_t i = recordStart; i < lineEnd; ++i) {
      if (!landed(i, end, possible)) {
        knownFrom = i + 1;
      } else if (!recordByte(log_.at(i))) {
        return false;
      }
    }
    if (!possible) return false;
    if (!endKnown || knownFrom >= lineEnd) return true;
    bool whole = knownFrom == recordStart && before <= 0;
    return endsLikeARecordLine(log_.bytes + (knownFrom - log_.start), static_cast<std::size_t>(lineEnd - knownFrom),
                               whole);
  }

  const Window& log_;
  std::int64_t mark_, from_, dataEnd_, length_;
  bool lineEndFirst_;
};

// The first non-zero byte at or after `from`, before `to`.
std::int64_t firstData(const Window& log, std::int64_t from, std::int64_t to) {
  while (from < to && log.at(from) == 0) ++from;
  return from;
}

}  // namespace

bool endsLikeARecordLine(const std::uint8_t* text, std::size_t size, bool whole) {
  std::size_t i = size;
  // From the end: two numbers, each after a comma.
  for (int number = 0; number < 2; ++number) {
    std::size_t j = i;
    while (j > 0 && numberByte(text[j - 1])) --j;
    if (j == 0) return !whole;
    if (j == i || text[j - 1] != ',') return false;
    i = j - 1;
    if (i == 0) return !whole;
  }
  // Then five double-quoted texts, the first of them opening the line.
  for (int texts = 0; texts < 5; ++texts) {
    if (text[i - 1] != '"') return false;
    if (--i == 0) return !whole;
    std::size_t j = i;
    while (j > 0 && text[j - 1] != '"') --j;
    if (j == 0) return !whole;
    i = j - 1;
    // Only the whole line holds its first text's opening quote.
    if (texts == 4) return whole && i == 0;
    if (i == 0) return !whole;
    if (text[i - 1] != ',') return false;
    if (--i == 0) return !whole;
  }
  return false;
}

std::int64_t logEndWindowStart(std::int64_t dataEnd) {
  std::int64_t blocks = (dataEnd + blockBytes - 1) / blockBytes;
  return std::max<std::int64_t>(0, blocks - 2 - deadTailBlocks) * blockBytes;
}

LogEnd findLogEnd(std::int64_t length, std::int64_t dataEnd, const std::uint8_t* window) {
  const Window log{logEndWindowStart(dataEnd), window};
  LogEnd end;
  std::int64_t mark = log.find(endOfFileMark, log.start, dataEnd);
  end.markFound = mark < dataEnd;
  end.recordsEnd = end.markFound ? mark : dataEnd;
  // A mark at the window's start is followed by more than a dead tail can
  // be, so the byte before it is never needed.
  end.lineEndFirst =
      end.recordsEnd > 0 && end.recordsEnd > log.start && log.at(end.recordsEnd - 1) != '\n';
  if (!end.markFound) {
    end.keptLength = dataEnd;
    end.tail = dataEnd < length ? LogTail::zeroBlocks : LogTail::none;
    return end;
  }
  // Past the block holding the mark only zero bytes and a dead tail may follow.
  std::int64_t recordsBlockEnd = blockEnd(mark);
  if (dataEnd <= recordsBlockEnd) {
    end.keptLength = std::min(length, recordsBlockEnd);
    end.tail = length > recordsBlockEnd ? LogTail::zeroBlocks : LogTail::none;
    return end;
  }
  if (DeadTail(log, mark, recordsBlockEnd, dataEnd, length, end.lineEndFirst).holds()) {
    end.keptLength = recordsBlockEnd;
    end.tail = LogTail::deadTail;
    return end;
  }
  end.keptLength = length;
  end.tail = LogTail::hiddenData;
  end.hiddenAt = firstData(log, recordsBlockEnd, dataEnd);
  return end;
}

void takeEarlierMark(LogEnd& end, std::int64_t mark) {
  end.tail = LogTail::hiddenData;
  end.markFound = true;
  end.recordsEnd = mark;
  end.hiddenAt = blockEnd(mark);
}

namespace {

constexpr std::int64_t pieceBytes = 64 * 1024;

// The last non-zero byte in [from, to), read backwards a piece at a time:
// its offset + 1, or `from` when there is none.
int lastDataIn(Disk& disk, int handle, std::int64_t from, std::int64_t to, std::int64_t& found) {
  std::vector<std::uint8_t> piece;
  for (std::int64_t end = to; end > from;) {
    std::int64_t start = std::max(from, (end - 1) / pieceBytes * pieceBytes);
    piece.resize(static_cast<std::size_t>(end - start));
    std::size_t held = 0;
    if (int error = readAll(disk, handle, start, piece.data(), piece.size(), held)) return error;
    auto last = std::find_if(piece.rbegin(), piece.rend(), [](std::uint8_t b) { return b != 0; });
    if (last != piece.rend()) {
      found = start + static_cast<std::int64_t>(piece.rend() - last);
      return 0;
    }
    end = start;
  }
  found = from;
  return 0;
}

// The first byte in [from, to) that `wanted` takes, or `to`, reading only
// the stretches that may hold data: a hole holds zero bytes only.
template <typename Wanted>
int firstByteIn(Disk& disk, int handle, std::int64_t from, std::int64_t to, Wanted wanted, std::int64_t& found) {
  std::vector<std::uint8_t> piece;
  for (std::int64_t at = from; at < to;) {
    std::int64_t data = 0, hole = 0;
    if (int error = disk.nextData(handle, at, data, hole)) return error;
    for (std::int64_t offset = std::max(data, at); offset < std::min(hole, to);) {
      piece.resize(static_cast<std::size_t>(std::min(std::min(hole, to) - offset, pieceBytes)));
      std::size_t held = 0;
      if (int error = readAll(disk, handle, offset, piece.data(), piece.size(), held)) return error;
      auto first = std::find_if(piece.begin(), piece.end(), wanted);
      if (first != piece.end()) {
        found = offset + (first - piece.begin());
        return 0;
      }
      offset += static_cast<std::int64_t>(piece.size());
    }
    at = std::max(hole, at + 1);
  }
  found = to;
  return 0;
}

}  // namespace

int findDataEnd(Disk& disk, int handle, std::int64_t length, std::int64_t& dataEnd) {
  // A log is written at its end: its last piece nearly always holds data.
  std::int64_t lastPiece = std::max<std::int64_t>(0, length - pieceBytes);
  if (int error = lastDataIn(disk, handle, lastPiece, length, dataEnd)) return error;
  if (dataEnd > lastPiece || lastPiece == 0) return 0;
  // Only zero bytes there: the stretches that may hold data before it,
  // from the last one back.
  std::vector<std::pair<std::int64_t, std::int64_t>> stretches;
  for (std::int64_t at = 0; at < lastPiece;) {
    std::int64_t data = 0, hole = 0;
    if (int error = disk.nextData(handle, at, data, hole)) return error;
    if (data >= lastPiece) break;
    stretches.emplace_back(data, std::min(hole, lastPiece));
    at = std::max(hole, at + 1);
  }
  dataEnd = 0;
  for (auto it = stretches.rbegin(); it != stretches.rend(); ++it) {
    if (int error = lastDataIn(disk, handle, it->first, it->second, dataEnd)) return error;
    if (dataEnd > it->first) return 0;
  }
  dataEnd = 0;
  return 0;
}

int readLogEnd(Disk& disk, int handle, std::int64_t length, LogEndRead& read) {
  read = {};
  read.length = length;
  if (int error = findDataEnd(disk, handle, length, read.dataEnd)) return error;
  read.windowStart = logEndWindowStart(read.dataEnd);
  read.window.resize(static_cast<std::size_t>(read.dataEnd - read.windowStart));
  std::size_t held = 0;
  if (int error = readAll(disk, handle, read.windowStart, read.window.data(), read.window.size(), held)) return error;
  read.end = findLogEnd(length, read.dataEnd, read.window.data());
  if (!read.end.markFound && read.windowStart > 0) {
    std::int64_t mark = 0;
    auto isMark = [](std::uint8_t b) { return b == endOfFileMark; };
    if (int error = firstByteIn(disk, handle, 0, read.windowStart, isMark, mark)) return error;
    if (mark < read.windowStart) {
      takeEarlierMark(read.end, mark);
      auto isData = [](std::uint8_t b) { return b != 0; };
      return firstByteIn(disk, handle, read.end.hiddenAt, read.dataEnd, isData, read.end.hiddenAt);
    }
  }
  return 0;
}

}  // namespace timelog
