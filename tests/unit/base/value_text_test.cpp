/*
 * Checks the conversions between text and numbers, the rounding to whole numbers and the string
 * operations, mostly through tables of inputs and results. Number values are made by n(), which
 * rounds to single precision first, so an expected text belongs to the rounded value. Calls that
 * must fail run inside failureRaised, and the kind of failure it returns is compared.
 */
#include "value_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "failure.h"
#include "failure_raised.h"

namespace timelog {
namespace {

Number n(double v) { return Number::round(v); }

TEST(NumberText, FixedAndExponentForms) {
  struct Case {
    Number x;
    const char* text;
  };
  // Seven significant digits are shown, and a number that is not negative gets a blank in the
  // place of the minus. 9999999 still fits the fixed form, while 10000000 needs an eighth digit
  // and takes an exponent. Likewise .0000001 fits in seven decimals, but 0.00000015 would need
  // eight.
  const Case cases[] = {
      {n(0), " 0"},
      {n(-0.0), " 0"},
      {n(9), " 9"},
      {n(12), " 12"},
      {n(-12), "-12"},
      {n(1440), " 1440"},
      {n(0.5), " .5"},
      {n(-0.25), "-.25"},
      {n(-0.5), "-.5"},
      {n(12.5), " 12.5"},
      {n(1) / n(3), " .3333333"},
      {n(2) / n(3), " .6666667"},
      {n(9999999), " 9999999"},
      {n(10000000), " 1E+07"},
      {n(12345678), " 1.234568E+07"},
      {n(1234568.5), " 1234569"},
      {n(10.015625), " 10.01563"},
      {n(0.0000001), " .0000001"},
      {n(0.00000015), " 1.5E-07"},
      {n(1.3) * n(60), " 78"},
      {n(1e38), " 1E+38"},
      {n(-3), "-3"},
      {n(123.25), " 123.25"},
      {n(0.001), " .001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(numberText(c.x), c.text);
  }
  // The form for records drops the leading blank but keeps a minus.
  EXPECT_EQ(recordNumberText(n(0)), "0");
  EXPECT_EQ(recordNumberText(n(-3)), "-3");
  EXPECT_EQ(recordNumberText(n(0.5)), ".5");
}

TEST(Number, SinglePrecisionRangeAndRounding) {
  EXPECT_EQ(n(16777217).value(), 16777216);  // ties to even
  EXPECT_EQ(n(0.1).value(), static_cast<double>(0.1f));
  // The range ends just below 2^127, about 1.7014E+38, so 1.7e38 still fits; IEEE single would go
  // on to about 3.4E+38.
  EXPECT_EQ(testing::failureRaised([] { n(std::ldexp(1.0, 127)); }), FailureKind::overflow);
  EXPECT_EQ(testing::failureRaised([] { n(1e38) * n(10); }), FailureKind::overflow);
  EXPECT_NO_THROW(n(1.7e38));
  // Below 2^-128 a result becomes 0; just above it keeps a full significand,
  // which IEEE single would not.
  EXPECT_EQ(n(std::ldexp(1.0, -129)).value(), 0);
  // The lowest bit of this value is 2^-150, half the smallest step of IEEE single.
  double justAbove = std::ldexp(1.0 + std::ldexp(1.0, -23), -127);
  EXPECT_EQ(n(justAbove).value(), justAbove);
}

TEST(NumberReader, Table) {
  struct Case {
    const char* text;
    double value;
  };
  // Blanks, tabs and line feeds are skipped even between digits, so "1 2" is 12. Text without a
  // leading number gives 0, and an E without digits adds nothing. A bare & means octal, as &o
  // does. Hexadecimal values are 16-bit and signed: &H7FFF is 32767, &H8000 is -32768.
  const Case cases[] = {
      {"", 0},        {"12", 12},     {" 12 ", 12},  {"1 2", 12},     {"+3", 3},
      {"-1.5", -1.5}, {".5", 0.5},    {"1.5.3", 1.5}, {"1e2", 100},   {"2D1", 20},
      {"&H10", 16},   {"&HFFFF", -1}, {"&o17", 15},  {"&17", 15},     {"12abc", 12},
      {"abc", 0},     {"- 5", -5},    {"1\t2\n3", 123}, {"5%", 5},    {"1E", 1},
      {"1E38", 1e38}, {"1E-56", 0},   {"100E-57", 0}, {"&H7FFF", 32767}, {"&H8000", -32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readNumber(c.text), c.value);
  }
  // 0E39 overflows although its digits are zero, so the exponent counts by itself. &H10000 needs a
  // seventeenth bit.
  for (const char* text : {"1E39", "0E39", "2E38", "&H10000", "1000000000000000000000000000000000000000"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(testing::failureRaised([&] { readNumber(text); }), FailureKind::overflow);
  }
}

TEST(NumberReader, StopsBeforeTheFirstCharacterThatDoesNotFit) {
  EXPECT_EQ(scanNumber("12abc", 0, Precision::single).end, 2u);
  EXPECT_EQ(scanNumber("1.5.3", 0, Precision::single).end, 3u);
  // The end is the index of the first character not taken: the sign, the digit and the signed
  // exponent fill 0 to 4, and the comma stands at 5.
  EXPECT_EQ(scanNumber("-1e+2,", 0, Precision::single).end, 5u);
}

// In the last check the nearest double is exactly 16777217, a tie that would then go to the even
// 16777216. Rounded straight from the digits, the value lies above the middle and gives 16777218.
TEST(NumberReader, RoundsOnceFromTheDigits) {
  // 0.1 read for a number is the nearest single, not a rounded double.
  EXPECT_EQ(scanNumber("0.1", 0, Precision::single).value, static_cast<double>(0.1f));
  EXPECT_EQ(scanNumber("0.1", 0, Precision::dual).value, 0.1);
  // Halfway between two singles after double rounding, but not exactly.
  EXPECT_EQ(scanNumber("16777217.000000001", 0, Precision::single).value, 16777218);
}

TEST(WholeNumbers, HalvesAwayFromZero) {
  struct Case {
    double x;
    int whole;
  };
  // 0.49999997 is the single just below one half; adding 0.5 in single precision and cutting would
  // wrongly give 1. The limits apply after rounding, so 32767.4 passes and 32767.5, which becomes
  // 32768, overflows.
  const Case cases[] = {{0.5, 1},   {2.5, 3},     {12.5, 13},        {-2.5, -3},        {12.49, 12},
                        {0.4, 0},   {-0.4, 0},    {0.49999997, 0},   {32767.4, 32767},  {-32768.4, -32768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(toWholeNumber(n(c.x)), c.whole);
  }
  EXPECT_EQ(testing::failureRaised([] { toWholeNumber(n(32767.5)); }), FailureKind::overflow);
  EXPECT_EQ(testing::failureRaised([] { toWholeNumber(n(-32768.5)); }), FailureKind::overflow);
}

TEST(Strings, OperationsAndTheirLimits) {
  // A start past the end gives an empty string; positions count from 1, so a start of 0 fails
  // below.
  EXPECT_EQ(substring("12", 4, 2), "");
  EXPECT_EQ(substring(" 9", 2, 2), "9");
  EXPECT_EQ(substring("HELLO", 2, 3), "ELL");
  EXPECT_EQ(blanks(0), "");
  EXPECT_EQ(blanks(3), "   ");
  // Only the first character of the text is repeated, which is why an empty text fails below.
  EXPECT_EQ(repeatChar(3, "_x"), "___");
  EXPECT_EQ(charText(196), "\xC4");
  EXPECT_EQ(concat({" ", "03-07-1986", " "}), " 03-07-1986 ");
  EXPECT_EQ(length(std::string(300, 'a')), 300);
  EXPECT_EQ(compareStrings("ab", "abc"), std::strong_ordering::less);
  EXPECT_EQ(compareStrings("\xC4", "a"), std::strong_ordering::greater);  // unsigned bytes
  EXPECT_EQ(compareStrings("ab", "ab"), std::strong_ordering::equal);

  EXPECT_EQ(testing::failureRaised([] { substring("a", 0, 1); }), FailureKind::illegalFunctionCall);
  EXPECT_EQ(testing::failureRaised([] { blanks(-1); }), FailureKind::illegalFunctionCall);
  EXPECT_EQ(testing::failureRaised([] { repeatChar(2, ""); }), FailureKind::illegalFunctionCall);
  EXPECT_EQ(testing::failureRaised([] { repeatChar(-1, "a"); }), FailureKind::illegalFunctionCall);
  EXPECT_EQ(testing::failureRaised([] { charText(256); }), FailureKind::illegalFunctionCall);
  // The longest string allowed has 32767 bytes; one more is a failure, not a cut.
  std::string big(32767, 'x');
  EXPECT_EQ(concat({big, ""}).size(), 32767u);
  EXPECT_EQ(testing::failureRaised([&] { concat({big, "y"}); }), FailureKind::illegalFunctionCall);
}

TEST(StringItemRule, QuotedAndUnquoted) {
  struct Case {
    const char* text;
    const char* value;
    std::size_t end;
  };
  // The end covers trailing blanks that the value loses, so "  SMITH  " ends at 9. It stops at a
  // comma without taking it, but passes a closing quote. A missing closing quote lets the item run
  // to the end of the text, and a quote inside an unquoted item is ordinary data.
  const Case cases[] = {
      {"  SMITH  ", "SMITH", 9},      {"\"SMITH, J\"", "SMITH, J", 10}, {"a,b", "a", 1},
      {"\"open", "open", 5},         {"\t\n x", "x", 4},               {"AB\"C", "AB\"C", 4},
      {"\"\"", "", 2},                {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StringItem item = scanStringItem(c.text, 0);
    EXPECT_EQ(item.value, c.value);
    EXPECT_EQ(item.end, c.end);
  }
}

}  // namespace
}  // namespace timelog
