// Where a log's records end and what follows them, for the logs a crash, an
// editor, a person with printf or a damaged disk leave.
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
  bytes.resize((bytes.size() + 127) / 128 * 128, 0);
  return bytes;
}
// A record line as the logger writes it, of `length` bytes with its CR LF.
std::string line(std::size_t length) {
  const std::string rest = "\",\"\",\"\",\"\",\"\",30,15\r\n";
  return "\"" + std::string(length - 1 - rest.size(), 'r') + rest;
}
// The end of such a line from its first text's closing quote on.
const std::string lineEnd = "\",\"JS\",\"LEDGER\",\"\",30,15\r\n";
const std::string mark = "\x1A";

LogEnd endOf(const Bytes& log) {
  auto length = static_cast<std::int64_t>(log.size());
  std::int64_t dataEnd = length;
  while (dataEnd > 0 && log[static_cast<std::size_t>(dataEnd - 1)] == 0) --dataEnd;
  return findLogEnd(length, dataEnd, log.data() + logEndWindowStart(dataEnd));
}

TEST(LogEnd, WhereTheRecordsEndAndWhatFollows) {
  const Bytes marked = blocks(line(40) + mark);  // the mark at 40
  // Nine lines and one without its line end, 511 bytes: an editor's save.
  std::string edited;
  for (int day = 1; day <= 9; ++day) edited += line(50);
  edited += std::string(56, 'e') + "\",3,1";
  // A crash of the append to it: the mark put at its end first, then the
  // block past its end written, holding the LF of the CR LF put first.
  const Bytes editedCrash = text(edited + mark) + blocks("\n" + line(60) + mark);
  // Records written past the old end whose first sector did not land.
  const Bytes firstSectorLost = marked + zeros(384) + blocks("01-01-2024" + lineEnd + mark);
  // A dead tail of five whole blocks, written by an earlier version: after
  // its mark the bytes the block before held, up to the block's end.
  Bytes fiveBlocks = marked + text(std::string(560, 'x') + lineEnd + mark);
  fiveBlocks.resize(128 + 5 * 128, 0);
  for (std::size_t i = 128 + 560 + lineEnd.size() + 1; i < fiveBlocks.size(); ++i) fiveBlocks[i] = fiveBlocks[i - 128];
  struct Case {
    const char* name;
    Bytes log;
    LogTail tail;
    std::int64_t recordsEnd, keptLength;
    bool lineEndFirst = false;
    std::int64_t hiddenAt = 0;
  };
  const Case cases[] = {
      {"empty", {}, LogTail::none, 0, 0},
      {"a mark", marked, LogTail::none, 40, 128},
      {"a mark, the file ending inside its block", text(line(40) + mark), LogTail::none, 40, 41},
      {"a mark, its filler not zero", text(line(40) + mark + std::string(87, 'f')), LogTail::none, 40, 128},
      {"two zero blocks after the mark", marked + zeros(256), LogTail::zeroBlocks, 40, 128},
      {"71 zero blocks after the mark", marked + zeros(71 * 128), LogTail::zeroBlocks, 40, 128},
      {"a mark as the last byte of a block, then a zero block", text(line(127) + mark) + zeros(128),
       LogTail::zeroBlocks, 127, 128},
      {"a mark after a line without its line end", blocks("\"a\",1" + mark), LogTail::none, 5, 128, true},
      {"a mark after zero bytes", blocks(line(40) + std::string(3, '\0') + mark), LogTail::none, 43, 128, true},
      {"no mark", text(line(40)), LogTail::none, 40, 40},
      {"no mark, no CR LF at the end", text("\"a\",1"), LogTail::none, 5, 5, true},
      {"no mark, lines ended by LF alone", text("\"a\",1\n"), LogTail::none, 6, 6},
      {"no mark, zero bytes after", text(line(40)) + zeros(300), LogTail::zeroBlocks, 40, 40},
      {"no mark, no line end, zero bytes after", text("\"a\",1") + zeros(300), LogTail::zeroBlocks, 5, 5, true},
      {"only zero bytes", zeros(128), LogTail::zeroBlocks, 0, 0},
      {"only zero bytes, 71 blocks of them", zeros(71 * 128), LogTail::zeroBlocks, 0, 0},
      // What an append leaves that stopped before it overwrote the old mark.
      {"a dead tail", marked + blocks("rest" + lineEnd + mark), LogTail::deadTail, 40, 128},
      {"a dead tail of the LF alone", marked + blocks("\n" + mark), LogTail::deadTail, 40, 128},
      {"a dead tail of the mark alone", marked + blocks(mark), LogTail::deadTail, 40, 128},
      {"a dead tail of two blocks", marked + blocks(std::string(200, 'x') + lineEnd + mark), LogTail::deadTail, 40,
       128},
      {"a dead tail of five blocks", marked + blocks(std::string(580, 'x') + lineEnd + mark), LogTail::deadTail, 40,
       128},
      {"a dead tail of five whole blocks, an earlier version's filler", fiveBlocks, LogTail::deadTail, 40, 128},
      {"a dead tail of six blocks", marked + blocks(std::string(650, 'x') + lineEnd + mark), LogTail::hiddenData, 40,
       0, false, 128},
      {"a dead tail whose first sector did not land", firstSectorLost, LogTail::deadTail, 40, 128},
      {"a dead tail whose mark's sector did not land", marked + text(std::string(384, 'x')) + zeros(128),
       LogTail::deadTail, 40, 128},
      {"a dead tail whose mark follows a sector that did not land",
       marked + zeros(384) + blocks(mark), LogTail::deadTail, 40, 128},
      {"a mark after a sector that landed without the line end", marked + text(std::string(384, 'x')) + blocks(mark),
       LogTail::hiddenData, 40, 0, false, 128},
      {"a dead tail and zero blocks", marked + blocks("rest" + lineEnd + mark) + zeros(512), LogTail::deadTail, 40,
       128},
      {"a dead tail after a log without a line end", editedCrash, LogTail::deadTail, 511, 512, true},
      {"a whole record after a mark at the block's last byte but one, CR LF first",
       text(std::string(126, 'n') + mark) + zeros(1) + blocks(line(60) + mark), LogTail::deadTail, 126, 128, true},
      // Anything else is hidden data, and never cut.
      {"a record added with printf", marked + text(line(60)), LogTail::hiddenData, 40, 0, false, 128},
      {"a record added with printf, with a mark", marked + text(line(60) + mark), LogTail::hiddenData, 40, 0, false,
       128},
      {"a whole record after the mark's block", marked + blocks(line(60) + mark), LogTail::hiddenData, 40, 0, false,
       128},
      {"a note added with echo", marked + text("note\n"), LogTail::hiddenData, 40, 0, false, 128},
      {"a note, a mark and filler", marked + blocks("note\r\n" + mark), LogTail::hiddenData, 40, 0, false, 128},
      {"a control byte in the text of a tail", marked + blocks("a\x07" "b\",1,2\r\n" + mark), LogTail::hiddenData, 40, 0,
       false, 128},
      {"binary after the mark's block", marked + blocks(std::string(300, '\x07') + "\r\n" + mark),
       LogTail::hiddenData, 40, 0, false, 128},
      {"two lines after the mark", marked + blocks("a\r\nb" + lineEnd + mark), LogTail::hiddenData, 40, 0, false,
       128},
      {"no line end before the tail's mark", marked + blocks("abc" + mark), LogTail::hiddenData, 40, 0, false, 128},
      {"a CR just before the tail's line end", marked + blocks("a,1\r\r\n" + mark), LogTail::hiddenData, 40, 0,
       false, 128},
      {"an LF just before the tail's line end", marked + blocks("a,1\n\r\n" + mark), LogTail::hiddenData, 40, 0,
       false, 128},
      {"data after the tail's mark", marked + blocks("a\",1,2\r\n" + mark + "zz"), LogTail::hiddenData, 40, 0,
       false, 128},
      {"a byte in the block after the tail's mark's", marked + blocks("a\",1,2\r\n" + mark) + blocks("z"),
       LogTail::hiddenData, 40, 0, false, 128},
      {"a zero byte inside a sector that landed", marked + blocks("ab" + std::string(1, '\0') + "c\",1,2\r\n" + mark),
       LogTail::hiddenData, 40, 0, false, 128},
      {"a tail without its mark to the file's end at a sector", marked + text(std::string(384, 'x')),
       LogTail::hiddenData, 40, 0, false, 128},
      {"a tail without its mark, its data ending inside a sector", marked + blocks(std::string(100, 'x')),
       LogTail::hiddenData, 40, 0, false, 128},
      {"a line ended by an LF alone in the tail", marked + blocks("a\",1,23\n" + mark), LogTail::hiddenData, 40, 0,
       false, 128},
      {"a dead tail in a log whose length is no whole block", marked + text("a\",1,2\r\n" + mark + "\0\0"),
       LogTail::hiddenData, 40, 0, false, 128},
      {"records after a zero block", marked + zeros(128) + blocks("a\r\nb\r\n" + mark), LogTail::hiddenData, 40, 0,
       false, 256},
      {"a mark only in the last block", text(std::string(128, 'n')) + blocks("a\r\n" + mark), LogTail::none, 131,
       256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogEnd end = endOf(c.log);
    EXPECT_EQ(end.tail, c.tail);
    if (c.tail == LogTail::hiddenData) {
      EXPECT_EQ(end.hiddenAt, c.hiddenAt);
      continue;
    }
    EXPECT_EQ(end.keptLength, c.keptLength);
    EXPECT_EQ(end.recordsEnd, c.recordsEnd);
    EXPECT_EQ(end.lineEndFirst, c.lineEndFirst);
  }
}

// The end of a record line, as a dead tail holds it: a part of one after
// its first byte, or, where the tail holds the line's start, the whole one.
TEST(LogEnd, TheEndOfARecordLine) {
  struct Case {
    const char* text;
    bool asPart, asWhole;
  };
  const Case cases[] = {
      {"", true, false},
      {"15", true, false},
      {",15", true, false},
      {"30,15", true, false},
      {"\",30,15", true, false},
      {"note\",30,15", true, false},
      {"LEDGER\",\"note\",30,15", true, false},
      {"\"01-01-2024\",\"START= 09:00\",\"JS\",\"LEDGER\",\"\",30,15", false, true},
      {"\"a,b\",\"\",\"\",\"\",\"\",-1.5,.25", false, true},
      {"x\"01-01-2024\",\"START= 09:00\",\"JS\",\"LEDGER\",\"\",30,15", false, false},
      {"\"\",\"\",\"\",\"\",30,15", true, false},
      {"30,", false, false},
      {"note", false, false},
      {"\"a\",1", false, false},
      {"a\"\",30,15", false, false},
      {"\"\",\"\",\"\",\"\",\"\",\"\",30,15", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Bytes bytes = text(c.text);
    EXPECT_EQ(endsLikeARecordLine(bytes.data(), bytes.size(), false), c.asPart);
    EXPECT_EQ(endsLikeARecordLine(bytes.data(), bytes.size(), true), c.asWhole);
  }
}

// A big log costs no more than a small one: only the look-back is read.
TEST(LogEnd, LooksBackOverABoundedTail) {
  EXPECT_EQ(logEndWindowStart(128), 0);
  EXPECT_EQ(logEndWindowStart(1'000'000 * 128), (1'000'000 - 7) * 128);
  EXPECT_EQ(logEndWindowStart(1'000'000 * 128 + 5), (1'000'001 - 7) * 128);
}

}  // namespace
}  // namespace timelog
