#include "usage_log_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "start_record.h"
#include "value_text.h"

namespace timelog {

const char* lineDamageText(LineDamage damage) {
  switch (damage) {
    case LineDamage::none: return "no damage";
    case LineDamage::noData: return "no data";
    case LineDamage::tooLong: return "line longer than 512 bytes";
    case LineDamage::noLineEnd: return "last line has no line end";
    case LineDamage::zeroByte: return "zero byte in the line";
    case LineDamage::loneCarriageReturn: return "CR without LF in the line";
    case LineDamage::fieldCount: return "not 7 fields";
    case LineDamage::unquotedText: return "a text field is not in double quotes";
    case LineDamage::quoteInText: return "a text holds a double quote";
    case LineDamage::badDate: return "date is not a real day in the form MM-DD-YYYY";
    case LineDamage::badStart: return "start is not START= HH:MM";
    case LineDamage::startOutOfRange: return "start is outside the years 0001 to 9999";
    case LineDamage::badBusiness: return "business minutes are not a number";
    case LineDamage::badNonBusiness: return "non-business minutes are not a number";
    case LineDamage::outOfRange: return "minutes out of range";
    case LineDamage::negativeBusiness: return "business minutes are negative";
  }
  return "damaged";
}

namespace {

// Beyond this many minutes (about 1.9 billion years) a figure is taken for
// damage: sums of 10^-9 minute stay far inside 128 bits for any log.
constexpr double largestMinutes = 1e15;

// The value of a double, exactly, in 10^-9 minute, rounded half away from
// zero. |value| is at most largestMinutes.
FixedMinutes fixedOf(double value) {
  if (value == 0) return 0;
  int exponent = 0;
  double fraction = std::frexp(std::fabs(value), &exponent);
  auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 53));
  exponent -= 53;  // |value| = mantissa * 2^exponent
  FixedMinutes scaled = static_cast<FixedMinutes>(mantissa) * fixedPerMinute;
  FixedMinutes result = 0;
  if (exponent >= 0) {
    result = scaled << exponent;
  } else if (exponent > -120) {
    int shift = -exponent;
    result = (scaled + (static_cast<FixedMinutes>(1) << (shift - 1))) >> shift;
  }
  return value < 0 ? -result : result;
}

// A number field in the common form: an optional "-", at most 6 digits
// before an optional point and at most 9 after it, at least one digit. Its
// value in 10^-9 minute is then exact, and equal to fixedOf() of the number
// reader's double: below 2^23 a double is within 10^-9/2 of such a decimal.
[[gnu::always_inline]] inline bool plainMinutes(const char* p, const char* end, FixedMinutes& out) {
  bool negative = false;
  if (p < end && *p == '-') {
    negative = true;
    ++p;
  }
  std::int64_t whole = 0;
  int wholeDigits = 0;
  while (p < end && static_cast<unsigned>(*p - '0') < 10) {
    whole = whole * 10 + (*p++ - '0');
    if (++wholeDigits > 6) return false;
  }
  std::int64_t fraction = 0;
  int fractionDigits = 0;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && static_cast<unsigned>(*p - '0') < 10) {
      fraction = fraction * 10 + (*p++ - '0');
      if (++fractionDigits > 9) return false;
    }
  }
  if (p != end || wholeDigits + fractionDigits == 0) return false;
  static constexpr std::int64_t scale[] = {1000000000, 100000000, 10000000, 1000000, 100000,
                                           10000,      1000,      100,      10,      1};
  FixedMinutes value = static_cast<FixedMinutes>(whole) * fixedPerMinute + fraction * scale[fractionDigits];
  out = negative ? -value : value;
  return true;
}

// Whether the number reader finds any digit in the text: a field without one
// reads as 0 but holds no number. After "&" the digits may be hexadecimal.
bool hasDigit(std::string_view text) {
  bool hex = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') return true;
    if (c == '&') hex = true;
    if (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return true;
  }
  return false;
}

// A 24:00 start is 00:00 of the next day. False when the date or the start
// is outside the log's days.
[[gnu::always_inline]] inline bool setStart(std::int64_t date, int minute, LogRecord& record) {
  record.dayEnd = minute >= minutesPerDay;
  record.day = record.dayEnd ? date + 1 : date;
  record.startMinute = record.dayEnd ? minute - minutesPerDay : minute;
  return date >= firstLogDay && record.day <= lastLogDay;
}

// The start of a record from its date and start texts: its damage when
// either is not in its form or it is outside the log's days.
LineDamage startOf(std::string_view date, std::string_view start, LogRecord& record) {
  auto calendarDate = parseDateText(date);
  if (!calendarDate) return LineDamage::badDate;
  auto time = parseStartText(start);
  if (!time) return LineDamage::badStart;
  const std::int64_t day = dayNumber(calendarDate->year, calendarDate->month, calendarDate->day);
  return setStart(day, time->minutes(), record) ? LineDamage::none : LineDamage::startOutOfRange;
}

// One bit per byte of the word (bit i for byte i) from its bytes' high bits.
inline std::uint32_t gatherHighBits(std::uint64_t high) {
  return static_cast<std::uint32_t>(((high >> 7) * 0x0102040810204080ULL) >> 56);
}

inline ByteClasses classify16(const char* at) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i below = _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
  const __m128i quotes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
  return {static_cast<std::uint32_t>(_mm_movemask_epi8(below)), static_cast<std::uint32_t>(_mm_movemask_epi8(quotes))};
#else
  return classifyBytesPortably(at);
#endif
}



}  // namespace

ByteClasses classifyBytes(const char* at) { return classify16(at); }

ByteClasses classifyBytesPortably(const char* at) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t low7 = ones * 0x7F;
  ByteClasses classes;
  for (int half = 0; half < 2; ++half) {
    std::uint64_t word;
    std::memcpy(&word, at + 8 * half, 8);
    std::uint64_t control = (word - ones * 0x20) & ~word & (ones * 0x80);
    std::uint64_t x = word ^ (ones * '"');
    std::uint64_t quotes = ~(((x & low7) + low7) | x | low7);  // 0x80 where the byte is '"'
    classes.control |= gatherHighBits(control) << (8 * half);
    classes.quotes |= gatherHighBits(quotes) << (8 * half);
  }
  return classes;
}

MinutesField readMinutesField(std::string_view text) {
  MinutesField field;
  if (!hasDigit(text)) return field;
  NumberReading reading = scanNumber(text, 0, Precision::dual);
  if (reading.end != text.size()) return field;
  field.number = true;
  if (reading.overflow || std::fabs(reading.value) > largestMinutes) {
    field.outOfRange = true;
    return field;
  }
  field.negative = reading.value < 0;
  field.minutes = fixedOf(reading.value);
  return field;
}

LineDamage readLogLine(std::string_view line, bool ended, LogRecord& record) {
  if (!line.empty() && line.find_first_not_of('\0') == std::string_view::npos) return LineDamage::noData;
  if (line.size() > longestLine) return LineDamage::tooLong;
  if (!ended) return LineDamage::noLineEnd;
  if (line.find('\0') != std::string_view::npos) return LineDamage::zeroByte;
  if (line.find('\r') != std::string_view::npos) return LineDamage::loneCarriageReturn;

  std::string_view texts[5];
  std::size_t pos = 0;
  for (std::string_view& text : texts) {
    if (pos >= line.size()) return LineDamage::fieldCount;
    if (line[pos] != '"') {
      // An unquoted field where a text belongs: too few texts, or one
      // written without its quotes.
      std::size_t commas = 0;
      bool quoted = false;
      for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) ++commas;
      }
      return commas == 6 ? LineDamage::unquotedText : LineDamage::fieldCount;
    }
    std::size_t close = line.find('"', pos + 1);
    if (close == std::string_view::npos) return LineDamage::fieldCount;
    text = line.substr(pos + 1, close - pos - 1);
    pos = close + 1;
    if (pos >= line.size()) return LineDamage::fieldCount;
    if (line[pos] != ',') return LineDamage::quoteInText;
    ++pos;
  }
  std::string_view numbers = line.substr(pos);
  std::size_t comma = numbers.find(',');
  if (comma == std::string_view::npos || numbers.find(',', comma + 1) != std::string_view::npos) {
    return LineDamage::fieldCount;
  }
  if (LineDamage damage = startOf(texts[0], texts[1], record); damage != LineDamage::none) return damage;
  MinutesField business = readMinutesField(numbers.substr(0, comma));
  if (!business.number) return LineDamage::badBusiness;
  MinutesField nonBusiness = readMinutesField(numbers.substr(comma + 1));
  if (!nonBusiness.number) return LineDamage::badNonBusiness;
  if (business.outOfRange || nonBusiness.outOfRange) return LineDamage::outOfRange;
  if (business.negative) return LineDamage::negativeBusiness;
  record.userName = texts[2];
  record.programName = texts[3];
  record.comments = texts[4];
  record.businessText = numbers.substr(0, comma);
  record.nonBusinessText = numbers.substr(comma + 1);
  record.business = business.minutes;
  record.nonBusiness = nonBusiness.minutes;
  return LineDamage::none;
}

namespace {

// "MM-DD-YYYY","START= HH:MM"," is 29 bytes; the texts and numbers after
// it, up to the line end, are looked at through masks of 128 bytes, and a
// longer line, rare with the logger's field limits, goes to the exact
// reader.
constexpr std::size_t commonPrefix = 29;
constexpr std::size_t commonSpan = 128;

// The date's and start's quotes and commas where they belong, and no
// control byte among them.
[[gnu::always_inline]] inline bool prefixInPlace(const char* p) {
  if (p[0] != '"' || p[11] != '"' || p[12] != ',' || p[13] != '"' || p[26] != '"' || p[27] != ',' ||
      p[28] != '"') {
    return false;
  }
  return classify16(p).control == 0 && classify16(p + commonPrefix - 16).control == 0;
}

// Where the double quotes after the prefix are, up to the first control
// byte, which must start the line's end (its CR LF, or an LF alone):
// exactly those that close the name, open and close the program, open and
// close the comments.
struct QuotePlaces {
  std::size_t at[5];
  std::size_t count = 0;
  std::size_t rest = 0;  // bytes of the line after the prefix
};

[[gnu::always_inline]] inline bool findQuotes(const char* texts, std::size_t available, QuotePlaces& places) {
  for (std::size_t i = 0;; i += 16) {
    if (i >= available) return false;
    ByteClasses classes;
    if (i + 16 <= available) {
      classes = classify16(texts + i);
    } else {
      // The last bytes there are: the 16 that end them, shifted down.
      const unsigned shift = static_cast<unsigned>(16 - (available - i));
      classes = classify16(texts + available - 16);
      classes.control >>= shift;
      classes.quotes >>= shift;
    }
    std::uint32_t quoteBits = classes.quotes;
    if (classes.control != 0) {
      auto first = static_cast<std::size_t>(__builtin_ctz(classes.control));
      places.rest = i + first;
      quoteBits &= (std::uint32_t{1} << first) - 1;
    }
    for (; quoteBits != 0; quoteBits &= quoteBits - 1) {
      if (places.count == 5) return false;
      places.at[places.count++] = i + static_cast<std::size_t>(__builtin_ctz(quoteBits));
    }
    if (classes.control != 0) return true;
  }
}

// The line ends in CR LF or an LF alone, and its texts are
// "NAME","PROGRAM","COMMENTS", followed by the numbers.
[[gnu::always_inline]] inline bool textsInPlace(std::string_view bytes, const QuotePlaces& places) {
  const char* p = bytes.data();
  const char* texts = p + commonPrefix;
  const std::size_t n = commonPrefix + places.rest;
  if (n >= bytes.size() || n < commonPrefix + 9) return false;
  if (p[n] == '\r' ? n + 1 >= bytes.size() || p[n + 1] != '\n' : p[n] != '\n') return false;
  const std::size_t* at = places.at;
  return places.count == 5 && at[1] == at[0] + 2 && at[3] == at[2] + 2 && texts[at[0] + 1] == ',' &&
         texts[at[2] + 1] == ',' && texts[at[4] + 1] == ',';
}

// Two number fields up to `end`; a second comma fails the second.
[[gnu::always_inline]] inline bool plainNumbers(const char* numbers, const char* end, LogRecord& record) {
  const char* comma = numbers;
  while (comma < end && *comma != ',') ++comma;
  if (comma == end) return false;
  record.businessText = {numbers, static_cast<std::size_t>(comma - numbers)};
  record.nonBusinessText = {comma + 1, static_cast<std::size_t>(end - comma - 1)};
  return plainMinutes(numbers, comma, record.business) && record.business >= 0 &&
         plainMinutes(comma + 1, end, record.nonBusiness);
}

}  // namespace

[[gnu::always_inline]] inline bool CommonLineReader::readDate(const char* text) {
  std::uint64_t dateHead;
  std::uint16_t dateTail;
  std::memcpy(&dateHead, text, 8);
  std::memcpy(&dateTail, text + 8, 2);
  if (haveDate_ && dateHead == lastDateHead_ && dateTail == lastDateTail_) return true;
  auto date = parseDateText({text, 10});
  if (!date) return false;
  lastDateHead_ = dateHead;
  lastDateTail_ = dateTail;
  lastDay_ = dayNumber(date->year, date->month, date->day);
  haveDate_ = true;
  return true;
}

std::size_t CommonLineReader::readLine(std::string_view bytes, LogRecord& record) {
  if (bytes.size() < commonPrefix + 11) return 0;
  const char* p = bytes.data();
  if (!prefixInPlace(p)) return 0;
  QuotePlaces places;
  const char* texts = p + commonPrefix;
  if (!findQuotes(texts, std::min(bytes.size() - commonPrefix, commonSpan), places)) return 0;
  if (!textsInPlace(bytes, places)) return 0;
  const std::size_t n = commonPrefix + places.rest;  // the line's length without its end
  if (!plainNumbers(texts + places.at[4] + 2, p + n, record)) return 0;
  if (!readDate(p + 1)) return 0;
  auto time = parseStartText({p + 14, 12});
  if (!time) return 0;
  if (!setStart(lastDay_, time->minutes(), record)) return 0;
  const std::size_t* at = places.at;
  record.userName = {texts, at[0]};
  record.programName = {texts + at[1] + 1, at[2] - at[1] - 1};
  record.comments = {texts + at[3] + 1, at[4] - at[3] - 1};
  return p[n] == '\r' ? n + 2 : n + 1;
}

ChunkLine chunkLine(std::string_view chunk, std::size_t pos) {
  const char* base = chunk.data();
  const void* found = std::memchr(base + pos, '\n', chunk.size() - pos);
  if (found == nullptr) return {chunk.substr(pos), false, false, chunk.size()};
  std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - base);
  if (lf > pos && base[lf - 1] == '\r') return {chunk.substr(pos, lf - 1 - pos), true, false, lf + 1};
  return {chunk.substr(pos, lf - pos), true, true, lf + 1};
}

void ChunkBuffer::resize(std::size_t size) {
  if (begin_ + size > capacity_) {
    std::size_t capacity = std::max(size, 2 * capacity_);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(grown.get(), data_.get() + begin_, size_);
    data_ = std::move(grown);
    capacity_ = capacity;
    begin_ = 0;
  }
  size_ = size;
}

void ChunkBuffer::assign(std::string_view bytes) {
  begin_ = 0;
  size_ = 0;
  resize(bytes.size());
  if (!bytes.empty()) std::memcpy(data(), bytes.data(), bytes.size());
}

void ChunkBuffer::append(std::string_view bytes) {
  std::size_t at = size_;
  resize(size_ + bytes.size());
  if (!bytes.empty()) std::memcpy(data() + at, bytes.data(), bytes.size());
}

void ChunkBuffer::erase(std::size_t pos, std::size_t count) {
  std::memmove(data() + pos, data() + pos + count, size_ - pos - count);
  size_ -= count;
}

char* ChunkBuffer::roomAfter(std::size_t room, std::size_t count) {
  begin_ = 0;
  size_ = 0;
  resize(room + count);
  size_ = 0;
  return data_.get() + room;
}

}  // namespace timelog
