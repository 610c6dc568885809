/*
 * Drives the console's text, cursor, colour and sound calls and checks the screen model, the
 * attributes or the scripted platform's clock. Every test gets a fresh platform and context,
 * started by consoleStart. Within a test the calls share the cursor, the colours and the end of
 * the sounding tone, so a check depends on the calls before it.
 */
#include "console.h"

#include <gtest/gtest.h>

#include "context.h"
#include "failure_raised.h"
#include "scripted_platform.h"

namespace timelog {
namespace {

using testing::ms;
using testing::rowText;
using testing::ScriptedPlatform;

struct ConsoleTest : ::testing::Test {
  // Must stay ahead of ctx, which is built from it: members are constructed in the order of
  // declaration.
  ScriptedPlatform platform;
  Context ctx{platform};
  void SetUp() override { consoleStart(ctx); }
  ScreenModel& screen() { return ctx.console.screen; }
  void fill(int row, char c) {
    moveCursor(ctx, row, 1);
    showText(ctx, std::string(80, c));
  }
};

TEST_F(ConsoleTest, FittingRule) {
  // Only six cells are left from column 75, so the ten characters move whole to the next row.
  moveCursor(ctx, 3, 75);
  showText(ctx, "0123456789");
  EXPECT_EQ(rowText(screen(), 4, 1, 10), "0123456789");
  EXPECT_EQ(rowText(screen(), 3, 75, 80), "      ");
  // From column 71 ten characters fit exactly, and the cursor wraps at once.
  moveCursor(ctx, 6, 71);
  showText(ctx, "0123456789");
  EXPECT_EQ(rowText(screen(), 6, 71, 80), "0123456789");
  EXPECT_EQ(screen().cursorRow, 7);
  EXPECT_EQ(screen().cursorColumn, 1);
  moveCursor(ctx, 10, 1);
  // Text longer than a row has to be split, here after 80 characters.
  showText(ctx, std::string(80, 'a') + std::string(20, 'b'));
  EXPECT_EQ(rowText(screen(), 10), std::string(80, 'a'));
  EXPECT_EQ(rowText(screen(), 11, 1, 21), std::string(20, 'b') + " ");
  EXPECT_EQ(screen().cursorColumn, 21);
}

TEST_F(ConsoleTest, NewLineScrollsRowsOneToTwentyFourOnly) {
  for (int row = 1; row <= 25; ++row) {
    moveCursor(ctx, row, 1);
    showText(ctx, std::string(1, static_cast<char>('A' + row - 1)));
  }
  // Rows 1 to 25 hold A to Y. Ending a line on row 25 scrolls the 24 rows above it: A is lost, X
  // moves to row 23, and Y stays.
  moveCursor(ctx, 25, 5);
  endLine(ctx);
  EXPECT_EQ(screen().cursorRow, 24);
  EXPECT_EQ(screen().cursorColumn, 1);
  EXPECT_EQ(rowText(screen(), 1, 1, 1), "B");
  EXPECT_EQ(rowText(screen(), 23, 1, 1), "X");
  EXPECT_EQ(rowText(screen(), 24, 1, 1), " ");
  EXPECT_EQ(rowText(screen(), 25, 1, 1), "Y");
  moveCursor(ctx, 23, 1);
  endLine(ctx);
  EXPECT_EQ(screen().cursorRow, 24);
  EXPECT_EQ(rowText(screen(), 1, 1, 1), "B");  // no scroll from row 23
}

TEST_F(ConsoleTest, CursorPlacementRange) {
  moveCursor(ctx, 25, 80);
  EXPECT_EQ(screen().cursorRow, 25);
  for (std::pair<int, int> place : {std::pair{26, 1}, {0, 1}, {1, 81}, {1, 0}, {256, 1}}) {
    int row = place.first, column = place.second;  // clang 14 cannot capture structured bindings
    // Packs both numbers into one for the trace: row 26, column 1 shows as 26001.
    SCOPED_TRACE(row * 1000 + column);
    EXPECT_EQ(testing::failureRaised([&] { moveCursor(ctx, row, column); }), FailureKind::illegalFunctionCall);
  }
}

TEST_F(ConsoleTest, ColoursAndAttributes) {
  struct Case {
    int foreground, background;
    std::uint8_t attr;
  };
  // The low four bits of the foreground stay in place, its 16 becomes the top bit, and three bits
  // of the background go between. For 20 on 1 that is 0x04 + 0x80 + 0x10 = 0x94; background 9
  // counts as 1.
  for (Case c : {Case{7, 0, 0x07}, Case{0, 7, 0x70}, Case{20, 1, 0x94}, Case{15, 9, 0x1F}, Case{31, 15, 0xFF}}) {
    setColours(ctx, c.foreground, c.background);
    EXPECT_EQ(ctx.console.textAttr, c.attr);
    EXPECT_EQ(ctx.console.fillAttr, c.attr);
  }
  EXPECT_EQ(testing::failureRaised([&] { setColours(ctx, 32, 0); }), FailureKind::illegalFunctionCall);
  EXPECT_EQ(testing::failureRaised([&] { setColours(ctx, 0, 16); }), FailureKind::illegalFunctionCall);
  EXPECT_EQ(testing::failureRaised([&] { setColours(ctx, -1, 0); }), FailureKind::illegalFunctionCall);

  setColours(ctx, 0, 7);
  moveCursor(ctx, 1, 1);
  showText(ctx, "X");
  EXPECT_EQ(screen().at(1, 1).attr, 0x70);
  EXPECT_EQ(screen().at(1, 2).attr, 0x07);  // cells already shown keep theirs
  clearScreen(ctx);
  for (const Cell& cell : screen().cells) EXPECT_EQ(cell, (Cell{' ', 0x70}));
}

TEST_F(ConsoleTest, ControlCodesInText) {
  moveCursor(ctx, 2, 1);
  // The tab moves the cursor from column 2 to column 9.
  showText(ctx, "a\tb");
  EXPECT_EQ(rowText(screen(), 2, 1, 10), "a       b ");
  moveCursor(ctx, 3, 5);
  // 0x1C moves right and 0x1D left without erasing: 0x01 lands in column 5, 0x02 in 7, then two
  // steps back put 0x03 in 6.
  showText(ctx, "\x01\x1C\x02\x1D\x1D\x03");
  EXPECT_EQ(rowText(screen(), 3, 5, 8), "\x01\x03\x02 ");
  moveCursor(ctx, 4, 1);
  // A step left from column 1 goes to the end of the row above; from the top left corner, tried
  // next, the cursor stays put.
  showText(ctx, "\x1D" "Z");
  EXPECT_EQ(rowText(screen(), 3, 80, 80), "Z");
  moveCursor(ctx, 1, 1);
  showText(ctx, "\x1D" "Q");
  EXPECT_EQ(rowText(screen(), 1, 1, 1), "Q");
  moveCursor(ctx, 5, 1);
  // CR and LF each start a new row on their own.
  showText(ctx, "x\ry\nz");
  EXPECT_EQ(rowText(screen(), 5, 1, 1) + rowText(screen(), 6, 1, 1) + rowText(screen(), 7, 1, 1), "xyz");
  showText(ctx, "\a");
  EXPECT_EQ(screen().bells, 1);
  EXPECT_EQ(screen().cursorColumn, 2);
  showText(ctx, "\x0C");
  EXPECT_EQ(rowText(screen(), 5), std::string(80, ' '));
  EXPECT_EQ(screen().cursorRow, 1);
}

TEST_F(ConsoleTest, TonesWaitForTheSoundingTone) {
  // The beep returns at once but sounds for 4 ticks. The tone of 8 waits for it and starts at tick
  // 4, and the tone of 1 waits until tick 12.
  beep(ctx);
  EXPECT_EQ(platform.now(), 0);
  playTone(ctx, silentFrequency, Number::round(8));
  EXPECT_EQ(platform.now(), ticksToNanos(4));
  playTone(ctx, silentFrequency, Number::round(1));
  EXPECT_EQ(platform.now(), ticksToNanos(4) + ticksToNanos(8));
  EXPECT_NEAR(static_cast<double>(platform.now()), 12 * 54.925e6, 1e5);
  // A duration of 0 stops the sounding tone.
  playTone(ctx, 440, Number::round(0));
  // The clock is still at tick 12, because the zero duration ended the one-tick tone without a
  // wait, and this tone starts immediately.
  playTone(ctx, 440, Number::round(1.5));
  EXPECT_EQ(platform.now(), ticksToNanos(12));
  EXPECT_EQ(ctx.console.toneEnd - platform.now(), ticksToNanos(1.5));
  EXPECT_EQ(testing::failureRaised([&] { playTone(ctx, 36, Number::round(1)); }), FailureKind::illegalFunctionCall);
  EXPECT_EQ(testing::failureRaised([&] { playTone(ctx, 440, Number::round(65536)); }), FailureKind::illegalFunctionCall);
}

TEST_F(ConsoleTest, BreakStopsASoundingTone) {
  // The first tone would last about 5.5 seconds. The second call waits for it, and the break ends
  // that wait at 100 ms and leaves its flag set.
  platform.breakAt(100 * ms);
  playTone(ctx, silentFrequency, Number::round(100));
  playTone(ctx, silentFrequency, Number::round(1));
  EXPECT_EQ(platform.now(), 100 * ms);
  EXPECT_TRUE(ctx.keys.breakFlag);
}

}  // namespace
}  // namespace timelog
