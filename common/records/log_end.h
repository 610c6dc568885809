// Where a usage log's records end, and what follows them. Zero bytes carry
// no data anywhere in a log: a run of them at the end of the data, or a line
// of nothing else, is no line, and a log of zero bytes only is empty. After
// the first end-of-file mark come the filler of the mark's block and then
// either nothing, zero bytes (padding, or a length that reached the disk
// without its data), a dead tail (what an append left that stopped before it
// overwrote the old mark), or hidden data. The logger's append and tmreport
// --check both read a log's end here, so they never disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace timelog {

enum class LogTail {
  none,        // the records end at the mark's block, or at the last byte
  zeroBlocks,  // zero bytes after the records' last block
  deadTail,    // what an unfinished append left after the mark's block
  hiddenData,  // anything else
};

struct LogEnd {
  LogTail tail = LogTail::none;
  // Where the next record goes: the mark, or right after the last non-zero
  // byte of a log without a mark (0 for a log of zero bytes only).
  std::int64_t recordsEnd = 0;
  bool markFound = false;
  // The byte before the records' end is not LF: CR LF goes first.
  bool lineEndFirst = false;
  // The length once zero bytes or a dead tail are cut.
  std::int64_t keptLength = 0;
  // Hidden data: the first byte of them.
  std::int64_t hiddenAt = 0;
};

// How far a dead tail may reach past the mark's block: the rest of a
// 512-byte line with its CR LF and the new mark.
inline constexpr std::int64_t deadTailBlocks = 5;

// The first byte of the bytes findLogEnd reads, for a log whose last
// non-zero byte is just before `dataEnd`: whole blocks from the one before
// the mark's block, which a dead tail's filler is compared with.
std::int64_t logEndWindowStart(std::int64_t dataEnd);
// `window` holds the log's bytes from logEndWindowStart(dataEnd) to
// dataEnd; `length` is the log's length, zero bytes after dataEnd included.
LogEnd findLogEnd(std::int64_t length, std::int64_t dataEnd, const std::uint8_t* window);
// A window without a mark may follow one further back, at `mark`: the
// records end there, and what comes after its block is hidden data.
void takeEarlierMark(LogEnd& end, std::int64_t mark);

class Disk;

// Just after the last non-zero byte of the open regular file of `length`
// bytes, 0 when it holds none; holes are skipped, not read. Returns 0 or the
// error of a read.
int findDataEnd(Disk& disk, int handle, std::int64_t length, std::int64_t& dataEnd);

// A log's end as read from the open file: its data's end, the bytes
// findLogEnd reads, and the first mark of the whole log, looked for further
// back when those bytes hold none.
struct LogEndRead {
  LogEnd end;
  std::int64_t length = 0;
  std::int64_t dataEnd = 0;
  std::int64_t windowStart = 0;
  std::vector<std::uint8_t> window;  // the bytes from windowStart to dataEnd
};
int readLogEnd(Disk& disk, int handle, std::int64_t length, LogEndRead& read);

// Whether `text` is the whole of a usage record line as the logger writes
// it (five double-quoted texts, then two numbers), or, without `whole`, the
// last bytes of one after at least its first byte.
bool endsLikeARecordLine(const std::uint8_t* text, std::size_t size, bool whole);

}  // namespace timelog
