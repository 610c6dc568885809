/*
 * Checks how lines of the usage log are split, read and judged, from raw bytes to record values.
 * The tests go from the exact reader of one line, through the splitting of a chunk, to the fast
 * reader and the byte classifier, which are compared with slower counterparts on seeded random
 * input. Chunk loops share one protocol: start at position 0, read a line, continue from the
 * position the call returns, stop at the end of the data. The last test closes the circle by
 * writing records through the logger's own layout and reading them back.
 */
#include "usage_log_reader.h"

#include <gtest/gtest.h>

#include "block_file.h"
#include "fake_disk.h"
#include "posix_disk.h"
#include "record_line.h"
#include "start_record.h"
#include "usage_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

namespace timelog {
namespace {

// A valid line without its line end. Tests add the end they need, lengthen the line or damage it,
// so it has to stay free of damage itself.
const std::string good = "\"03-14-1988\",\"START= 09:05\",\"JS\",\"LEDGER\",\"\",105,30";

TEST(ReadLogLine, ARecordAndItsValues) {
  LogRecord record;
  // Commas within quotes belong to the text, so this line still has seven fields. Minutes are held
  // in billionths: 12.5 becomes 12,500,000,000 and -.25 becomes -250,000,000.
  ASSERT_EQ(readLogLine("\"02-29-1988\",\"START= 24:00\",\"J,S\",\"WP\",\"a, b\",12.5,-.25", true, record),
            LineDamage::none);
  EXPECT_EQ(record.day, dayNumber(1988, 3, 1));  // 24:00 is the next day's 00:00
  EXPECT_EQ(record.startMinute, 0);
  EXPECT_EQ(record.userName, "J,S");
  EXPECT_EQ(record.programName, "WP");
  EXPECT_EQ(record.comments, "a, b");
  EXPECT_EQ(record.business, static_cast<FixedMinutes>(12'500'000'000));
  EXPECT_EQ(record.nonBusiness, static_cast<FixedMinutes>(-250'000'000));
}

// Gives one expected damage for each line, including lines with more than one thing wrong, so the
// order of the reader's checks is pinned too: 600 zero bytes without a line end are noData,
// neither tooLong nor noLineEnd.
TEST(ReadLogLine, EveryKindOfDamage) {
  struct Case {
    std::string line;
    bool ended;
    LineDamage damage;
  };
  const std::string prefix = "\"03-14-1988\",\"START= 09:05\",";
  // The tooLong case is padded to 513 characters, one past the limit, with digits that extend the
  // last number and so keep seven fields. An unclosed quote swallows the commas after it, leaving
  // five fields, hence fieldCount. A business figure of -.0000000001 is a tenth of the smallest
  // unit held, yet still has to count as negative.
  const Case cases[] = {
      {good, true, LineDamage::none},
      {good, false, LineDamage::noLineEnd},
      {good + std::string(512 - good.size() + 1, '0'), true, LineDamage::tooLong},
      {prefix + "\"J\rS\",\"P\",\"\",1,2", true, LineDamage::loneCarriageReturn},
      {prefix + "\"JS\",\"P\",1,2", true, LineDamage::fieldCount},
      {prefix + "\"JS\",\"P\",\"\",\"\",1,2", true, LineDamage::fieldCount},
      {prefix + "\"JS\",\"P\",\"\",1,2,3", true, LineDamage::fieldCount},
      {prefix + "\"JS\",\"P\",\"\",1", true, LineDamage::fieldCount},
      {prefix + "JS,\"P\",\"\",1,2", true, LineDamage::unquotedText},
      {prefix + "\"J\"S\",\"P\",\"\",1,2", true, LineDamage::quoteInText},
      {prefix + "\"JS\",\"P\",\"unclosed,1,2", true, LineDamage::fieldCount},
      {"\"02-29-1989\",\"START= 09:05\",\"JS\",\"P\",\"\",1,2", true, LineDamage::badDate},
      {"\"1988-03-14\",\"START= 09:05\",\"JS\",\"P\",\"\",1,2", true, LineDamage::badDate},
      {"\"03-14-1988\",\"START= 24:01\",\"JS\",\"P\",\"\",1,2", true, LineDamage::badStart},
      {"\"03-14-1988\",\"START= 9:05\",\"JS\",\"P\",\"\",1,2", true, LineDamage::badStart},
      {"\"03-14-1988\",\"START=09:60\",\"JS\",\"P\",\"\",1,2", true, LineDamage::badStart},
      {prefix + "\"JS\",\"P\",\"\",,2", true, LineDamage::badBusiness},
      {prefix + "\"JS\",\"P\",\"\",12x,2", true, LineDamage::badBusiness},
      {prefix + "\"JS\",\"P\",\"\",1,-", true, LineDamage::badNonBusiness},
      {prefix + "\"JS\",\"P\",\"\",1,1E39", true, LineDamage::outOfRange},
      {prefix + "\"JS\",\"P\",\"\",-1,2", true, LineDamage::negativeBusiness},
      {prefix + "\"JS\",\"P\",\"\",-.0000000001,2", true, LineDamage::negativeBusiness},
      // Zero bytes carry no data: a line of nothing else is no line at all.
      {std::string(3, '\0'), true, LineDamage::noData},
      {std::string(600, '\0'), false, LineDamage::noData},
      {std::string(1, '\0') + good, true, LineDamage::zeroByte},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LogRecord record;
    EXPECT_EQ(readLogLine(c.line, c.ended, record), c.damage);
  }
  LogRecord record;
  // The zero byte is added as a std::string of length 1, because a literal converted to a string
  // would end at it. Here it lies inside a quoted text; the table has it at the front of the line.
  std::string zero = prefix + "\"J" + std::string(1, '\0') + "S\",\"P\",\"\",1,2";
  EXPECT_EQ(readLogLine(zero, true, record), LineDamage::zeroByte);
}

// A line ends at the first LF, with its CR before it or alone; a CR
// elsewhere stays in the line, and the exact reader calls it damage.
TEST(ChunkLine, EndsAtTheFirstLf) {
  struct Line {
    std::string content;
    bool ended;
    bool lfOnly;
    bool operator==(const Line&) const = default;
  };
  const struct {
    std::string chunk;
    std::vector<Line> lines;
  } cases[] = {
      {"a\r\nb\n", {{"a", true, false}, {"b", true, true}}},
      {"\n\r\n\n", {{"", true, true}, {"", true, false}, {"", true, true}}},
      {"a\rb\r\r\nc", {{"a\rb\r", true, false}, {"c", false, false}}},
      {"a\r", {{"a\r", false, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk);
    std::vector<Line> lines;
    // Ends only because each line's next position lies beyond its start, even for an empty line,
    // which still consumes its LF.
    for (std::size_t pos = 0; pos < c.chunk.size();) {
      ChunkLine line = chunkLine(c.chunk, pos);
      lines.push_back({std::string(line.content), line.ended, line.lfOnly});
      pos = line.next;
    }
    EXPECT_EQ(lines, c.lines);
  }
}

// Both readers of a chunk read a line ended by an LF alone as a record, and
// say so; a line whose CR has no LF after it stays damaged.
TEST(LogLineReader, AnLfAloneEndsARecordLine) {
  // Five copies of the record but four lines: the lone CR after the third copy ends nothing, so
  // the third and fourth copies form one damaged line up to the next CR LF.
  const std::string chunk = good + "\n" + good + "\r\n" + good + "\r" + good + "\r\n" + good + "\n";
  struct Read {
    LineDamage damage;
    bool lfOnly;
    bool operator==(const Read&) const = default;
  };
  const std::vector<Read> want = {
      {LineDamage::none, true}, {LineDamage::none, false}, {LineDamage::loneCarriageReturn, false},
      {LineDamage::none, true}};
  // The same expectations hold with the fast path on and off, so turning it on may change neither
  // the damage reported nor the line-end flag.
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast" : "exact");
    LogLineReader reader(fast);
    std::vector<Read> got;
    for (std::size_t pos = 0; pos < chunk.size();) {
      LogRecord record;
      Read read{};
      pos = reader.readLine(chunk, pos, record, read.damage, read.lfOnly);
      if (read.damage == LineDamage::none) {
        EXPECT_EQ(record.userName, "JS");
      }
      got.push_back(read);
    }
    EXPECT_EQ(got, want);
  }
}

// The whole text has to be a number: 12abc and 1.5.3 are refused rather than read up to the first
// bad character. An empty text or a bare sign is no number, not zero.
TEST(ReadMinutesField, TheNumberReadersFormsExactly) {
  struct Case {
    const char* text;
    bool number;
    FixedMinutes minutes;
  };
  const Case cases[] = {
      {"105", true, 105'000'000'000},
      {".5", true, 500'000'000},
      {"-12.25", true, -12'250'000'000},
      {"1E+07", true, static_cast<FixedMinutes>(10'000'000) * 1'000'000'000},
      {"&H10", true, 16'000'000'000},
      {"1 2", true, 12'000'000'000},  // the number reader skips blanks
      {"0.3333333", true, 333'333'300},
      {"", false, 0},
      {"-", false, 0},
      {"12abc", false, 0},
      {"1.5.3", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MinutesField field = readMinutesField(c.text);
    EXPECT_EQ(field.number, c.number);
    if (c.number) {
      EXPECT_TRUE(field.minutes == c.minutes);
    }
  }
}

// Whatever the fast reader takes, the exact one takes with the same values,
// with either line end; the fast one takes the common form.
TEST(CommonLineReader, AgreesWithTheExactReader) {
  std::mt19937 random(7);
  // Quotes, commas, points and minus signs are repeated to make them likelier picks, since they
  // shape the fields and numbers.
  const std::string alphabet = "\"\",,,..--0123456789 AZaz\x01\x80\xff\r\n";
  CommonLineReader common;
  int taken = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string line = good;
    int edits = static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the line's length, which is valid for an insertion at the end but
      // not for erasing or replacing; those two cases then leave the line as it is.
      std::size_t at = random() % (line.size() + 1);
      char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0: line.insert(line.begin() + static_cast<long>(at), c); break;
        case 1:
          if (at < line.size()) line.erase(at, 1);
          break;
        default:
          if (at < line.size()) line[at] = c;
      }
    }
    LogRecord fast;
    LogRecord exact;
    // An LF alone after a line that ends in CR would make a CR LF.
    const bool lfAlone = i % 2 == 1 && (line.empty() || line.back() != '\r');
    const std::string withLineEnd = line + (lfAlone ? "\n" : "\r\n");
    // A result other than the full length means the line was declined, or that an inserted LF
    // ended it early. Such lines are skipped: the fast reader may decline what the exact one
    // accepts, but not the reverse.
    if (common.readLine(withLineEnd, fast) != withLineEnd.size()) continue;
    ++taken;
    SCOPED_TRACE(line);
    ASSERT_EQ(readLogLine(line, true, exact), LineDamage::none);
    EXPECT_EQ(fast.day, exact.day);
    EXPECT_EQ(fast.startMinute, exact.startMinute);
    EXPECT_EQ(fast.userName, exact.userName);
    EXPECT_EQ(fast.programName, exact.programName);
    EXPECT_EQ(fast.comments, exact.comments);
    EXPECT_TRUE(fast.business == exact.business);
    EXPECT_TRUE(fast.nonBusiness == exact.nonBusiness);
  }
  // Guards against a fast reader that declines nearly everything, which would pass the loop above
  // without comparing anything.
  EXPECT_GT(taken, 1000);
  LogRecord record;
  // The result counts the bytes used, line end included: two more than the text for CR LF, one
  // more for LF. It is 0 for a doubled CR, a CR at the end of the data, or no line end at all.
  EXPECT_EQ(common.readLine(good + "\r\n\"next", record), good.size() + 2);
  EXPECT_EQ(common.readLine(good + "\r\r\n", record), 0u);
  EXPECT_EQ(common.readLine(good + "\n\"next", record), good.size() + 1);
  EXPECT_EQ(common.readLine(good + "\r", record), 0u);
  EXPECT_EQ(common.readLine(good, record), 0u);
  std::string midnight = "\"12-31-2024\",\"START= 24:00\",\"A\",\"B\",\"C, D\",0,-.5\r\n";
  EXPECT_EQ(common.readLine(midnight, record), midnight.size());
  EXPECT_EQ(record.comments, "C, D");
  EXPECT_EQ(record.day, dayNumber(2025, 1, 1));
}

TEST(ClassifyBytes, SimdAndPortableAgree) {
  std::mt19937 random(3);
  // Values on both sides of the control limit, 0x1F and 0x20, and bytes from 0x80 up, which a
  // signed comparison would wrongly put below 0x20.
  const char interesting[] = {'"', '\0', '\r', '\n', 0x1F, 0x20, 0x1A, ',', static_cast<char>(0x80),
                              static_cast<char>(0x9F), static_cast<char>(0xFF), 'A'};
  for (int i = 0; i < 100000; ++i) {
    char bytes[16];
    for (char& byte : bytes) byte = interesting[random() % sizeof interesting];
    ByteClasses simd = classifyBytes(bytes);
    ByteClasses portable = classifyBytesPortably(bytes);
    std::uint32_t quotes = 0;
    std::uint32_t lowestControl = 0;
    // Runs from the highest byte down, so the last assignment leaves the lowest control byte's
    // bit: with controls at 9 and 3 the result is 1 << 3.
    for (int b = 15; b >= 0; --b) {
      if (bytes[b] == '"') quotes |= 1u << b;
      if (static_cast<unsigned char>(bytes[b]) < 0x20) lowestControl = 1u << b;
    }
    ASSERT_EQ(simd.quotes, quotes);
    ASSERT_EQ(portable.quotes, quotes);
    // A value and its two's complement share only the lowest set bit, so 1010 gives 0010 and 0
    // stays 0. Only the first control byte is compared; the bits above it may differ between the
    // two versions.
    ASSERT_EQ(simd.control & (~simd.control + 1), lowestControl);
    ASSERT_EQ(portable.control & (~portable.control + 1), lowestControl);
  }
}

// What the logger writes through the record layout, the reader takes back
// with the same values: the two share the layout and cannot drift apart.
TEST(ReadLogLine, TakesBackWhatTheLoggerWrites) {
  // Chosen to strain the layout: commas inside texts, bytes above 0x7F, a start of 24:00, a
  // negative figure and a third, which has no finite decimal form.
  const UsageRecord written[] = {
      {"03-14-1988", "START= 09:05", "JS", "LEDGER", "", Number::round(105), Number::round(30)},
      {"02-29-2024", "START= 24:00", "A,B", "\x8E\x99", "MONTH, END", Number::round(12.5), -Number::round(0.25)},
      {"12-31-1999", "START= 23:59", "ZZZZZZZZZZZ", "PROGRAMNAME1", std::string(24, ','),
       Number::round(1) / Number::round(3), Number::round(0)},
  };
  testing::FakeDisk disk;
  FileTable files(disk);
  BlockFile& log = files.openForOutput(usageLogFileName);
  for (const UsageRecord& record : written) writeRecordLine(files, log, usageRecordItems(record));
  files.closeMostRecent();
  const std::vector<std::uint8_t>& bytes = disk.bytes(usageLogFileName);
  std::string data(bytes.begin(), bytes.end());
  // Drops the end mark and whatever follows it. Without a mark, find would return npos and resize
  // would throw.
  data.resize(data.find('\x1A'));
  std::size_t pos = 0;
  for (const UsageRecord& record : written) {
    ChunkLine line = chunkLine(data, pos);
    pos = line.next;
    LogRecord read;
    SCOPED_TRACE(std::string(line.content));
    ASSERT_EQ(readLogLine(line.content, line.ended, read), LineDamage::none);
    EXPECT_EQ(read.userName, record.userName);
    EXPECT_EQ(read.programName, record.programName);
    EXPECT_EQ(read.comments, record.comments);
    auto date = parseDateText(record.dateText);
    // Compared as minutes since day zero, because the reader turns 24:00 on 02-29-2024 into 00:00
    // on 03-01-2024, and both give the same total.
    EXPECT_EQ(read.day * 1440 + read.startMinute,
              dayNumber(date->year, date->month, date->day) * 1440 + parseStartText(record.startText)->minutes());
    // The record-line form has 7 significant digits; the reader takes them
    // exactly.
    EXPECT_NEAR(static_cast<double>(read.business) / 1e9, record.businessMinutes.value(), 1e-6);
    EXPECT_NEAR(static_cast<double>(read.nonBusiness) / 1e9, record.nonBusinessMinutes.value(), 1e-6);
  }
  // The three records have to use up the data exactly, with no bytes left before the mark.
  EXPECT_EQ(pos, data.size());
}

}  // namespace
}  // namespace timelog
