// Where a log's records end and what follows them, for the logs a crash, an
// editor or a damaged disk leave.
#include "log_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace timelog {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text(const std::string& s) { return {s.begin(), s.end()}; }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes zeros(std::size_t count) { return Bytes(count, 0); }
// Text, then zero bytes up to whole blocks.
Bytes blocks(const std::string& s) {
  Bytes bytes = text(s);
  // Rounds the size up to a multiple of 128: 41 bytes become 128, 603 become 640, and a size that
  // is already whole stays as it is.
  bytes.resize((bytes.size() + 127) / 128 * 128, 0);
  return bytes;
}
// A record line of `length` bytes with its CR LF.
std::string line(std::size_t length) { return "\"" + std::string(length - 6, 'r') + "\",1\r\n"; }

// Hands over the log's whole length but only the bytes from the window's start on. Offsets in the
// result still count from the start of the log.
LogEnd endOf(const Bytes& log) {
  auto length = static_cast<std::int64_t>(log.size());
  return findLogEnd(length, log.data() + logEndWindowStart(length));
}

TEST(LogEnd, WhereTheRecordsEndAndWhatFollows) {
  const std::string mark = "\x1A";
  const Bytes marked = blocks(line(40) + mark);  // the mark at 40
  struct Case {
    const char* name;
    Bytes log;
    LogTail tail;
    // recordsEnd is the offset just past the last record, before any mark. keptLength is how much
    // of the log stays: 128 where the mark's block is kept whole, the full size where hidden data
    // is found.
    std::int64_t recordsEnd, keptLength;
    // True only for the log whose last record lacks a line end; an LF alone counts as one.
    bool lineEndFirst = false;
    std::int64_t hiddenAt = 0;
  };
  // The limits come in pairs. 64 zero blocks after the mark are passed over, 65 are hidden data. A
  // tail of 600 + 2 + 1 = 603 bytes fills five blocks and is dead; one of 653 needs six and is
  // hidden. With the mark's own block that makes 1 + 64 + 5 = 70, the look-back. In 71 zero blocks
  // hiddenAt is 128, where the window starts.
  const Case cases[] = {
      {"empty", {}, LogTail::none, 0, 0},
      {"a mark", marked, LogTail::none, 40, 128},
      {"a mark, its filler not zero", text(line(40) + mark + std::string(87, 'f')), LogTail::none, 40, 128},
      {"two zero blocks after the mark", marked + zeros(256), LogTail::zeroBlocks, 40, 128},
      {"64 zero blocks after the mark", marked + zeros(64 * 128), LogTail::zeroBlocks, 40, 128},
      {"65 zero blocks after the mark", marked + zeros(65 * 128), LogTail::hiddenData, 40, 65 * 128 + 128, false,
       128},
      {"no mark", text(line(40)), LogTail::none, 40, 40},
      {"no mark, no CR LF at the end", text("\"a\",1"), LogTail::none, 5, 5, true},
      {"no mark, lines ended by LF alone", text("\"a\",1\n"), LogTail::none, 6, 6},
      {"no mark, zero bytes after", text(line(40)) + zeros(300), LogTail::zeroBlocks, 40, 40},
      {"only zero bytes", zeros(128), LogTail::zeroBlocks, 0, 0},
      {"more zero bytes than the look-back", zeros(71 * 128), LogTail::hiddenData, 0, 71 * 128, false, 128},
      {"a dead tail", marked + blocks("rest\",1\r\n" + mark), LogTail::deadTail, 40, 128},
      {"a dead tail of the LF alone", marked + blocks("\n" + mark), LogTail::deadTail, 40, 128},
      {"a dead tail of the mark alone", marked + blocks(mark), LogTail::deadTail, 40, 128},
      {"a dead tail of two blocks", marked + blocks(std::string(200, 'x') + "\r\n" + mark), LogTail::deadTail, 40,
       128},
      {"a dead tail of five blocks", marked + blocks(std::string(600, 'x') + "\r\n" + mark), LogTail::deadTail, 40,
       128},
      {"a dead tail of six blocks", marked + blocks(std::string(650, 'x') + "\r\n" + mark), LogTail::hiddenData, 40,
       128 + 768, false, 128},
      {"a dead tail whose first sector did not land", marked + zeros(384) + blocks("xx\r\n" + mark),
       LogTail::deadTail, 40, 128},
      {"a dead tail whose mark's sector did not land", marked + text(std::string(384, 'x')) + zeros(128),
       LogTail::deadTail, 40, 128},
      {"a dead tail and zero blocks", marked + blocks("rest\r\n" + mark) + zeros(512), LogTail::deadTail, 40, 128},
      {"two lines after the mark", marked + blocks("a\r\nb\r\n" + mark), LogTail::hiddenData, 40, 256, false, 128},
      {"no line end before the tail's mark", marked + blocks("abc" + mark), LogTail::hiddenData, 40, 256, false,
       128},
      {"data after the tail's mark", marked + blocks("a\r\n" + mark + "zz"), LogTail::hiddenData, 40, 256, false,
       128},
      {"records after a zero block", marked + zeros(128) + blocks("a\r\nb\r\n" + mark), LogTail::hiddenData, 40,
       384, false, 256},
      {"a mark only in the last block", text(std::string(128, 'n')) + blocks("a\r\n" + mark), LogTail::none, 131,
       256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogEnd end = endOf(c.log);
    EXPECT_EQ(end.tail, c.tail);
    EXPECT_EQ(end.keptLength, c.keptLength);
    // For hidden data recordsEnd is not compared, though the table fills it in; for the other
    // tails hiddenAt is not.
    if (c.tail == LogTail::hiddenData) {
      EXPECT_EQ(end.hiddenAt, c.hiddenAt);
      continue;
    }
    EXPECT_EQ(end.recordsEnd, c.recordsEnd);
    EXPECT_EQ(end.lineEndFirst, c.lineEndFirst);
  }
}

// A big log costs no more than a small one: only the look-back is read.
TEST(LogEnd, LooksBackOverABoundedTail) {
  EXPECT_EQ(logEndWindowStart(128), 0);
  EXPECT_EQ(logEndWindowStart(1'000'000 * 128), (1'000'000 - 70) * 128);
  // Five bytes past a block's end count as one more block, so the window still starts on a
  // multiple of 128.
  EXPECT_EQ(logEndWindowStart(1'000'000 * 128 + 5), (1'000'001 - 70) * 128);
}

}  // namespace
}  // namespace timelog
