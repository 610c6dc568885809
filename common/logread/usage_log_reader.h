// Reading a usage log back: a strict reader that takes each line by the log's
// own rules, tells a damaged line from a record, and never ends the program.
//
// A log's data end at its first end-of-file mark (0x1A). A line ends at the
// first LF: the programs write CR LF, and an LF alone, as an editor may
// leave it, ends a line as well. A record line holds five double-quoted texts without a double
// quote inside, then two numbers, each read by the number reader with nothing
// else in its field.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "calendar.h"

namespace timelog {

// Minutes in fixed point, in units of 10^-9 minute: sums of any number of
// records are exact and do not depend on the order of adding.
__extension__ typedef __int128 FixedMinutes;
inline constexpr std::int64_t fixedPerMinute = 1'000'000'000;

inline constexpr int minutesPerDay = 1440;

// One record as read, its texts pointing into the line (code page 437).
struct LogRecord {
  std::int64_t day = 0;  // the start's day; a 24:00 start is 00:00 of the next day
  int startMinute = 0;   // 0 to 1439
  bool dayEnd = false;   // a 24:00 start: the date written is the day before `day`
  std::string_view userName;
  std::string_view programName;
  std::string_view comments;
  std::string_view businessText;  // the number fields as the line holds them
  std::string_view nonBusinessText;
  FixedMinutes business = 0;
  FixedMinutes nonBusiness = 0;
  FixedMinutes total() const { return business + nonBusiness; }
};

enum class LineDamage : std::uint8_t {
  none,
  noData,  // zero bytes only: no line at all, and no damage
  tooLong,
  noLineEnd,
  zeroByte,
  loneCarriageReturn,
  fieldCount,
  unquotedText,
  quoteInText,
  badDate,
  badStart,
  startOutOfRange,
  badBusiness,
  badNonBusiness,
  outOfRange,
  negativeBusiness,
};

// The reason given for a damaged line.
const char* lineDamageText(LineDamage damage);

inline constexpr std::size_t longestLine = 512;  // bytes before the line end

// The days a record may be dated and start on, as the options name days:
// 0001-01-01 to 9999-12-31, a 24:00 start of that last day past them. A
// clock past 9999 writes the year 0000.
inline constexpr std::int64_t firstLogDay = -719162;  // 0001-01-01
inline constexpr std::int64_t lastLogDay = 2932896;   // 9999-12-31

// The exact reader of one line, its content without the line end; `ended`
// says whether a line end followed it. A line of zero bytes only holds no
// data: a length that reached the disk without its data, or padding.
LineDamage readLogLine(std::string_view line, bool ended, LogRecord& record);

// Of the 16 bytes at `at`, bit i for byte i: those below 0x20 (only the
// lowest bit is sure: bits above it may be set falsely) and the double
// quotes. The fast reader's view of a line; with SIMD where the machine has
// it, else portably, and the two agree.
struct ByteClasses {
  std::uint32_t control = 0;
  std::uint32_t quotes = 0;
};
ByteClasses classifyBytes(const char* at);
ByteClasses classifyBytesPortably(const char* at);

// The same for the common form only (a CR LF or an LF alone after it,
// nothing but plain decimal numbers, no control byte), on the line that
// starts `bytes`: the line's length with its line end, or 0 when it
// declines the line, which the
// exact reader then takes. Whatever it accepts, the exact reader accepts
// with the same values. It remembers the last date, as a log holds runs of
// records of one day.
class CommonLineReader {
 public:
  std::size_t readLine(std::string_view bytes, LogRecord& record);

 private:
  // The day of the date text's 10 bytes, into lastDay_: false when it is not
  // a date.
  bool readDate(const char* text);

  std::uint64_t lastDateHead_ = 0;  // the date text's 10 bytes
  std::uint16_t lastDateTail_ = 0;
  bool haveDate_ = false;
  std::int64_t lastDay_ = 0;
};

// The minutes of a number field: the number reader's value, exactly, rounded
// to the nearest 10^-9 minute; nothing when the field is not a number alone,
// or `outOfRange` set when its magnitude is beyond any sum's safe range.
struct MinutesField {
  bool number = false;
  bool outOfRange = false;
  bool negative = false;
  FixedMinutes minutes = 0;
};
MinutesField readMinutesField(std::string_view text);

// A byte buffer that keeps its storage and does not clear what it grows by.
class ChunkBuffer {
 public:
  std::string_view view() const { return {data_.get() + begin_, size_}; }
  std::size_t size() const { return size_; }
  char* data() { return data_.get() + begin_; }
  void resize(std::size_t size);  // new bytes are left as they are
  void assign(std::string_view bytes);
  void append(std::string_view bytes);
  void erase(std::size_t pos, std::size_t count);
  // Empties the buffer and gives `count` bytes of room after `room` bytes.
  char* roomAfter(std::size_t room, std::size_t count);
  // Makes the bytes from `begin` of the storage, `size` of them, the content.
  void setWindow(std::size_t begin, std::size_t size) {
    begin_ = begin;
    size_ = size;
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t begin_ = 0;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The line at `pos` of a chunk: its content, whether a line end ended it
// and whether that was an LF alone, and where the next line starts.
struct ChunkLine {
  std::string_view content;
  bool ended = false;
  bool lfOnly = false;
  std::size_t next = 0;
};
ChunkLine chunkLine(std::string_view chunk, std::size_t pos);

// The lines of a chunk, one by one: the fast reader takes the lines in the
// common form, the exact reader the others. Without `fast` the exact reader
// takes them all, with the same results.
class LogLineReader {
 public:
  explicit LogLineReader(bool fast = true) : fast_(fast) {}
  // Reads the line at `pos`: the record, or its damage in `damage`, and
  // whether an LF alone ended it (not told of a line too long, whose end
  // may lie past a cut). Returns where the next line starts.
  std::size_t readLine(std::string_view chunk, std::size_t pos, LogRecord& record, LineDamage& damage,
                       bool& lfOnly) {
    std::size_t length = fast_ ? common_.readLine(chunk.substr(pos), record) : 0;
    if (length != 0) {
      damage = LineDamage::none;
      // The line holds no control byte: before its LF, a CR or the last
      // byte of its numbers.
      lfOnly = chunk[pos + length - 2] != '\r';
      return pos + length;
    }
    ChunkLine line = chunkLine(chunk, pos);
    damage = readLogLine(line.content, line.ended, record);
    lfOnly = line.lfOnly && damage != LineDamage::tooLong;
    return line.next;
  }

 private:
  bool fast_;
  CommonLineReader common_;
};

}  // namespace timelog
