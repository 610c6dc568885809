#include "value_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "failure.h"

namespace timelog {

namespace {

const double twoTo127 = std::ldexp(1.0, 127);
const double twoToMinus128 = std::ldexp(1.0, -128);

// Nearest value with a 24-bit significand, ties to even, whatever the exponent.
double roundTo24Bits(double value) {
  if (value == 0 || !std::isfinite(value)) return value;
  int exponent = 0;
  double fraction = std::frexp(value, &exponent);  // 0.5 <= |fraction| < 1
  double scaled = std::nearbyint(std::ldexp(fraction, 24));
  return std::ldexp(scaled, exponent - 24);
}

// The range of numbers and double numbers alike: a magnitude of 2^127 or
// more overflows (nothing), one below 2^-128 becomes 0.
std::optional<double> inRange(double value) {
  if (!(std::fabs(value) < twoTo127)) return std::nullopt;
  if (std::fabs(value) < twoToMinus128) return 0.0;
  return value;
}

bool isBlankTabOrLineFeed(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::optional<Number> Number::tryRound(double value) {
  auto ranged = inRange(roundTo24Bits(value));
  if (!ranged) return std::nullopt;
  return Number(*ranged);
}

Number Number::round(double value) {
  auto rounded = tryRound(value);
  if (!rounded) failWith(FailureKind::overflow, Place::numberOverflow);
  return *rounded;
}

namespace {

// At most 7 significant decimal digits of a positive value, rounded half up
// and without trailing zeros, and the power of ten of the first digit.
struct SignificantDigits {
  std::string digits;
  int firstPower = 0;
};

SignificantDigits significantDigits(double v) {
  // A whole number of at most 7 digits is its own digits, with nothing to
  // round (the usual case: minutes and hours).
  if (v >= 1 && v < 1e7 && v == std::floor(v)) {
    SignificantDigits result{std::to_string(static_cast<long>(v)), 0};
    result.firstPower = static_cast<int>(result.digits.size()) - 1;
    while (result.digits.size() > 1 && result.digits.back() == '0') result.digits.pop_back();
    return result;
  }
  // The exact decimal expansion of the binary value, so that the eighth digit
  // decides the rounding (half up), not printf's ties-to-even.
  char exact[200];
  std::snprintf(exact, sizeof exact, "%.130e", v);
  std::string all;
  all += exact[0];
  const char* p = exact + 2;
  while (*p != 'e') all += *p++;
  SignificantDigits result{all.substr(0, 7), std::atoi(p + 1)};
  std::string& d = result.digits;
  if (all[7] >= '5') {
    int i = 6;
    while (i >= 0 && d[i] == '9') d[i--] = '0';
    if (i < 0) {
      d = "1000000";
      ++result.firstPower;
    } else {
      ++d[i];
    }
  }
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  return result;
}

// Digits d with the value d x 10^e, written without an exponent: no zero
// before the point, no point after a whole number.
void appendFixed(std::string& text, const std::string& d, int e) {
  int n = static_cast<int>(d.size());
  if (n + e < 1) {
    text += '.';
    text.append(static_cast<std::size_t>(-(n + e)), '0');
    text += d;
  } else if (e >= 0) {
    text += d;
    text.append(static_cast<std::size_t>(e), '0');
  } else {
    text += d.substr(0, n + e);
    text += '.';
    text += d.substr(n + e);
  }
}

// One digit, the others after a point, and E with a sign and two digits.
void appendExponent(std::string& text, const std::string& d, int firstPower) {
  text += d[0];
  if (d.size() > 1) {
    text += '.';
    text.append(d, 1);
  }
  char expo[16];
  std::snprintf(expo, sizeof expo, "E%c%02d", firstPower >= 0 ? '+' : '-', std::abs(firstPower));
  text += expo;
}

}  // namespace

std::string numberText(Number x) {
  double v = x.value();
  if (v == 0) return " 0";
  std::string text = v < 0 ? "-" : " ";
  SignificantDigits sd = significantDigits(std::fabs(v));
  int n = static_cast<int>(sd.digits.size());
  int e = sd.firstPower - n + 1;
  // The fixed form while it has at most 7 digits before the point and none
  // past the seventh place after it.
  if (e >= -7 && n + e <= 7) {
    appendFixed(text, sd.digits, e);
  } else {
    appendExponent(text, sd.digits, sd.firstPower);
  }
  return text;
}

std::string recordNumberText(Number x) {
  std::string text = numberText(x);
  if (text[0] == ' ') text.erase(0, 1);
  return text;
}

namespace {

// The number reader's view of its text: blanks, tabs and line feeds are
// passed over wherever they stand, letters are seen as capitals.
struct NumberScanner {
  std::string_view text;
  std::size_t pos;

  char peekUpper() {
    while (pos < text.size() && isBlankTabOrLineFeed(text[pos])) ++pos;
    if (pos >= text.size()) return '\0';
    char c = text[pos];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
};

// After "&": &H and hexadecimal digits, or &O or & alone and octal digits,
// up to FFFF; from 8000 on the value is negative (16-bit two's complement).
NumberReading scanBasedNumber(NumberScanner& in) {
  NumberReading result;
  int base = 8;
  char c = in.peekUpper();
  if (c == 'H') {
    base = 16;
    ++in.pos;
  } else if (c == 'O') {
    ++in.pos;
  }
  long value = 0;
  for (;;) {
    c = in.peekUpper();
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0 || digit >= base) break;
    ++in.pos;
    value = value * base + digit;
    if (value > 0xFFFF) {
      result.overflow = true;
      result.end = in.pos;
      return result;
    }
  }
  result.value = value >= 0x8000 ? static_cast<double>(value - 0x10000) : static_cast<double>(value);
  result.end = in.pos;
  return result;
}

// The digits of a decimal number, with the count of those after the point.
struct Mantissa {
  std::string digits;
  long fractionDigits = 0;
};

Mantissa scanMantissa(NumberScanner& in) {
  Mantissa m;
  bool point = false;
  for (;;) {
    char c = in.peekUpper();
    if (c >= '0' && c <= '9') {
      m.digits += c;
      if (point) ++m.fractionDigits;
      ++in.pos;
    } else if (c == '.' && !point) {
      point = true;
      ++in.pos;
    } else {
      return m;
    }
  }
}

// A type mark (%, #, !) or an exponent (E or D, a sign, digits); the
// exponent's value, held below 100000 so that it cannot overflow.
long scanExponent(NumberScanner& in) {
  char c = in.peekUpper();
  if (c == '%' || c == '#' || c == '!') {
    ++in.pos;
    return 0;
  }
  if (c != 'E' && c != 'D') return 0;
  ++in.pos;
  bool negative = false;
  c = in.peekUpper();
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++in.pos;
  }
  long exponent = 0;
  for (;;) {
    c = in.peekUpper();
    if (c < '0' || c > '9') break;
    ++in.pos;
    if (exponent < 100000) exponent = exponent * 10 + (c - '0');
  }
  return negative ? -exponent : exponent;
}

// One correct rounding from the decimal digits to the wanted precision.
double decimalValue(const std::string& digits, long power, Precision precision) {
  std::string literal = digits + "e" + std::to_string(power);
  if (precision == Precision::dual) return std::strtod(literal.c_str(), nullptr);
  float single = std::strtof(literal.c_str(), nullptr);
  // Below IEEE single's normal range its significand is short; round the
  // correctly rounded double instead.
  if (std::fabs(single) < std::ldexp(1.0f, -126)) return roundTo24Bits(std::strtod(literal.c_str(), nullptr));
  return single;
}

}  // namespace

NumberReading scanNumber(std::string_view text, std::size_t start, Precision precision) {
  NumberScanner in{text, start};
  if (in.peekUpper() == '&') {
    ++in.pos;
    return scanBasedNumber(in);
  }
  NumberReading result;
  bool negative = false;
  char c = in.peekUpper();
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++in.pos;
  }
  Mantissa mantissa = scanMantissa(in);
  long exponent = scanExponent(in);
  result.end = in.pos;

  long power = exponent - mantissa.fractionDigits;
  if (power > 38) {
    result.overflow = true;
    return result;
  }
  if (mantissa.digits.empty() || power < -55) return result;
  double value = decimalValue(mantissa.digits, power, precision);
  auto ranged = inRange(negative ? -value : value);
  if (!ranged) {
    result.overflow = true;
    return result;
  }
  result.value = *ranged;
  return result;
}

double readNumber(std::string_view text) {
  NumberReading reading = scanNumber(text, 0, Precision::dual);
  if (reading.overflow) failWith(FailureKind::overflow, Place::readNumberOverflow);
  return reading.value;
}

WholeNumber toWholeNumber(Number x) {
  double v = x.value();
  double whole = std::trunc(v);
  if (std::fabs(v - whole) >= 0.5) whole += v < 0 ? -1 : 1;
  if (whole < -32768 || whole > 32767) failWith(FailureKind::overflow, Place::wholeNumberOverflow);
  return static_cast<WholeNumber>(whole);
}

WholeNumber length(const std::string& s) { return static_cast<WholeNumber>(s.size()); }

std::string substring(const std::string& s, int start, int count) {
  if (start < 1 || count < 0) failWith(FailureKind::illegalFunctionCall, Place::substringStart);
  if (static_cast<std::size_t>(start) > s.size()) return {};
  return s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

std::string blanks(int count) {
  if (count < 0 || count > maxStringLength) failWith(FailureKind::illegalFunctionCall, Place::blanksCount);
  return std::string(static_cast<std::size_t>(count), ' ');
}

std::string repeatChar(int count, const std::string& s) {
  if (count < 0 || count > maxStringLength || s.empty()) {
    failWith(FailureKind::illegalFunctionCall, Place::repeatCharArgs);
  }
  return std::string(static_cast<std::size_t>(count), s[0]);
}

std::string charText(int code) {
  if (code < 0 || code > 255) failWith(FailureKind::illegalFunctionCall, Place::charTextCode);
  return std::string(1, static_cast<char>(code));
}

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (joined.size() + part.size() > maxStringLength) {
      failWith(FailureKind::illegalFunctionCall, Place::concatLength);
    }
    joined += part;
  }
  return joined;
}

std::strong_ordering compareStrings(std::string_view a, std::string_view b) {
  std::size_t common = a.size() < b.size() ? a.size() : b.size();
  int byBytes = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (byBytes != 0) return byBytes < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.size() <=> b.size();
}

StringItem scanStringItem(std::string_view text, std::size_t start) {
  StringItem item;
  std::size_t pos = start;
  while (pos < text.size() && isBlankTabOrLineFeed(text[pos])) ++pos;
  if (pos < text.size() && text[pos] == '"') {
    item.quoted = true;
    std::size_t close = text.find('"', pos + 1);
    if (close == std::string_view::npos) {
      item.value = std::string(text.substr(pos + 1));
      item.end = text.size();
    } else {
      item.value = std::string(text.substr(pos + 1, close - pos - 1));
      item.end = close + 1;
    }
    return item;
  }
  std::size_t comma = text.find(',', pos);
  if (comma == std::string_view::npos) comma = text.size();
  std::string_view value = text.substr(pos, comma - pos);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  item.value = std::string(value);
  item.end = comma;
  return item;
}

}  // namespace timelog
