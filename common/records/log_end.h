// Where a usage log's records end, and what follows them. Zero bytes carry
// no data anywhere in a log. After the first end-of-file mark come the
// filler of the mark's block and then either nothing, blocks of zero bytes
// (padding, or a length that reached the disk without its data), a dead tail
// (what an append left that stopped before it overwrote the old mark), or
// hidden data. The logger's append and tmreport --check both read a log's end
// here, so they never disagree.
#pragma once

#include <cstddef>
#include <cstdint>

namespace timelog {

enum class LogTail {
  none,        // the records end at the mark's block, or at the last byte
  zeroBlocks,  // zero bytes after the records' last block
  deadTail,    // one unfinished record line after the mark's block
  hiddenData,  // anything else, or more than the look-back reaches
};

struct LogEnd {
  LogTail tail = LogTail::none;
  // Where the next record goes: the mark, or right after the last non-zero
  // byte of a log without a mark (0 for a log of zero bytes only).
  std::int64_t recordsEnd = 0;
  bool markFound = false;
  // A log without a mark whose last byte is not LF: CR LF goes first.
  bool lineEndFirst = false;
  // The length once zero blocks or a dead tail are cut.
  std::int64_t keptLength = 0;
  // Hidden data: the first byte of them.
  std::int64_t hiddenAt = 0;
};

// How far back from a log's end the tail is looked for: the mark's block, a
// dead tail of a 512-byte line with its CR LF, and 8 KB of zero blocks. A log
// that would need more is taken as hidden data.
inline constexpr std::int64_t deadTailBlocks = 5;
inline constexpr std::int64_t zeroTailBlocks = 64;

// The first byte of the bytes findLogEnd reads: whole blocks up to the end.
std::int64_t logEndWindowStart(std::int64_t length);
// `window` holds the log's bytes from logEndWindowStart(length) to length.
LogEnd findLogEnd(std::int64_t length, const std::uint8_t* window);
// A window without a mark may follow one further back, at `mark`: the
// records end there, and what comes after its block is hidden data.
void takeEarlierMark(LogEnd& end, std::int64_t mark);

}  // namespace timelog
