// Numbers, whole numbers and byte strings, and the text forms they take on
// the screen, in record lines and in typed lines.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace timelog {

// A binary floating-point number with a 24-bit significand whose magnitude is
// below 2^127; results below 2^-128 become 0. It is held in a double so that
// the range 2^-128 to 2^-126, where IEEE single precision loses bits, keeps
// the full significand.
class Number {
 public:
  constexpr Number() = default;
  // Rounds an exact (or double-rounded) value to the nearest number, ties to
  // even; fails with "Overflow" at 2^127 or more.
  static Number round(double value);
  // As round(), but reports overflow instead of failing.
  static std::optional<Number> tryRound(double value);
  constexpr double value() const { return v_; }

  friend Number operator+(Number a, Number b) { return round(a.v_ + b.v_); }
  friend Number operator-(Number a, Number b) { return round(a.v_ - b.v_); }
  friend Number operator*(Number a, Number b) { return round(a.v_ * b.v_); }
  friend Number operator/(Number a, Number b) { return round(a.v_ / b.v_); }
  friend Number operator-(Number a) { return Number(-a.v_); }
  friend bool operator==(Number a, Number b) { return a.v_ == b.v_; }
  friend std::partial_ordering operator<=>(Number a, Number b) { return a.v_ <=> b.v_; }

 private:
  constexpr explicit Number(double v) : v_(v) {}
  double v_ = 0;
};

using WholeNumber = std::int16_t;

inline constexpr int maxStringLength = 32767;

// The number text: a sign position (blank or "-") and at most 7 significant
// digits, fixed or exponent form, no zero before the point.
std::string numberText(Number x);
// The number text without its leading blank, as record lines hold numbers.
std::string recordNumberText(Number x);

enum class Precision { single, dual };

// The outcome of the number reader: the value (already rounded to the wanted
// precision), where reading stopped, and whether it overflowed.
struct NumberReading {
  double value = 0;
  std::size_t end = 0;
  bool overflow = false;
};

// The number reader, from position `start` of `text`.
NumberReading scanNumber(std::string_view text, std::size_t start, Precision precision);

// The text-to-number operation: the number reader applied to the start of the
// text, giving a double number; fails with "Overflow".
double readNumber(std::string_view text);

// Nearest whole number, halves away from zero; fails with "Overflow" outside
// -32768 to 32767.
WholeNumber toWholeNumber(Number x);

WholeNumber length(const std::string& s);
std::string substring(const std::string& s, int start, int count);
std::string blanks(int count);
std::string repeatChar(int count, const std::string& s);
std::string charText(int code);
// Concatenation with the string length limit.
std::string concat(std::initializer_list<std::string_view> parts);
std::strong_ordering compareStrings(std::string_view a, std::string_view b);

// One string item of a typed line or of a file item's text. Blanks, tabs and
// line feeds before it are skipped; a quoted item runs to the closing quote
// (or the end), an unquoted one to the comma (or the end) with its trailing
// blanks dropped. The value and the position after it: at the comma or the
// end for an unquoted item, after the closing quote for a quoted one.
struct StringItem {
  std::string value;
  std::size_t end = 0;
  bool quoted = false;
};
StringItem scanStringItem(std::string_view text, std::size_t start);

// One item of a record line.
using RecordItem = std::variant<std::string, Number>;
enum class ItemKind { string, number };

}  // namespace timelog
