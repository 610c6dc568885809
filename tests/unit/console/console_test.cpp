#include "console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "context.h"
#include "program_end.h"
#include "record_line.h"
#include "scripted_platform.h"
#include "failure_raised.h"

namespace timelog {
namespace {

using testing::ms;
using testing::rowText;
using testing::ScriptedPlatform;

struct ConsoleTest : ::testing::Test {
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
  moveCursor(ctx, 3, 75);
  showText(ctx, "0123456789");
  EXPECT_EQ(rowText(screen(), 4, 1, 10), "0123456789");
  EXPECT_EQ(rowText(screen(), 3, 75, 80), "      ");
  moveCursor(ctx, 6, 71);
  showText(ctx, "0123456789");
  EXPECT_EQ(rowText(screen(), 6, 71, 80), "0123456789");
  EXPECT_EQ(screen().cursorRow, 7);
  EXPECT_EQ(screen().cursorColumn, 1);
  moveCursor(ctx, 10, 1);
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
    SCOPED_TRACE(row * 1000 + column);
    EXPECT_EQ(testing::failureRaised([&] { moveCursor(ctx, row, column); }), FailureKind::illegalFunctionCall);
  }
}

TEST_F(ConsoleTest, ColoursAndAttributes) {
  struct Case {
    int foreground, background;
    std::uint8_t attr;
  };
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
  showText(ctx, "a\tb");
  EXPECT_EQ(rowText(screen(), 2, 1, 10), "a       b ");
  moveCursor(ctx, 3, 5);
  showText(ctx, "\x01\x1C\x02\x1D\x1D\x03");
  EXPECT_EQ(rowText(screen(), 3, 5, 8), "\x01\x03\x02 ");
  moveCursor(ctx, 4, 1);
  showText(ctx, "\x1D" "Z");
  EXPECT_EQ(rowText(screen(), 3, 80, 80), "Z");
  moveCursor(ctx, 1, 1);
  showText(ctx, "\x1D" "Q");
  EXPECT_EQ(rowText(screen(), 1, 1, 1), "Q");
  moveCursor(ctx, 5, 1);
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
  beep(ctx);
  EXPECT_EQ(platform.now(), 0);
  playTone(ctx, silentFrequency, Number::round(8));
  EXPECT_EQ(platform.now(), ticksToNanos(4));
  playTone(ctx, silentFrequency, Number::round(1));
  EXPECT_EQ(platform.now(), ticksToNanos(4) + ticksToNanos(8));
  EXPECT_NEAR(static_cast<double>(platform.now()), 12 * 54.925e6, 1e5);
  // A duration of 0 stops the sounding tone.
  playTone(ctx, 440, Number::round(0));
  playTone(ctx, 440, Number::round(1.5));
  EXPECT_EQ(platform.now(), ticksToNanos(12));
  EXPECT_EQ(ctx.console.toneEnd - platform.now(), ticksToNanos(1.5));
  EXPECT_EQ(testing::failureRaised([&] { playTone(ctx, 36, Number::round(1)); }), FailureKind::illegalFunctionCall);
  EXPECT_EQ(testing::failureRaised([&] { playTone(ctx, 440, Number::round(65536)); }), FailureKind::illegalFunctionCall);
}

TEST_F(ConsoleTest, BreakStopsASoundingTone) {
  platform.breakAt(100 * ms);
  playTone(ctx, silentFrequency, Number::round(100));
  playTone(ctx, silentFrequency, Number::round(1));
  EXPECT_EQ(platform.now(), 100 * ms);
  EXPECT_TRUE(ctx.keys.breakFlag);
}

// Programs that fail at chosen places, for the report and the ending.
void failOnRow25(Context& ctx) {
  moveCursor(ctx, 25, 10);
  showText(ctx, "LAST");
  moveCursor(ctx, 26, 1);
}

void failInHighlight(Context& ctx) {
  moveCursor(ctx, 2, 1);
  setColours(ctx, 0, 7);
  failWith(FailureKind::overflow, Place::damagedStartRecord);
}

TEST(FailureReport, OnRowTwentyFiveScrollsUp) {
  ScriptedPlatform platform;
  testing::run(platform, failOnRow25);
  const ScreenModel& screen = platform.lastScreen();
  EXPECT_EQ(rowText(screen, 22), "Illegal function call at address 0030:0001" + std::string(38, ' '));
  EXPECT_EQ(rowText(screen, 25, 10, 13), "LAST");
  EXPECT_EQ(screen.cursorRow, 24);
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_TRUE(screen.cursorVisible);
  EXPECT_TRUE(platform.released());
}

TEST(FailureReport, WrittenInTheColoursInForce) {
  ScriptedPlatform platform;
  testing::run(platform, failInHighlight);
  const ScreenModel& screen = platform.lastScreen();
  EXPECT_EQ(rowText(screen, 3, 1, 30), "Overflow at address 0040:0002 ");
  EXPECT_EQ(screen.at(3, 1).attr, 0x70);
  EXPECT_EQ(screen.at(3, 29).attr, 0x70);
  EXPECT_EQ(screen.cursorRow, 5);
  EXPECT_TRUE(platform.plainLines().empty());
  // No file: the program and the message only.
  EXPECT_EQ(platform.errorLines(), std::vector<std::string>{"tmlog: Overflow"});
  EXPECT_EQ(platform.exitStatus(), 1);
}

TEST(FailureReport, PlainLineWhenTheScreenIsNoTerminal) {
  ScriptedPlatform platform;
  platform.terminal = false;
  testing::run(platform, failInHighlight);
  EXPECT_EQ(platform.plainLines(), std::vector<std::string>{"Overflow at address 0040:0002"});
}

void writeThenEnd(Context& ctx) {
  BlockFile& input = openInputFile(ctx, "IN");
  (void)input;
  BlockFile& output = openOutputFile(ctx, "OUT");
  writeRecordLine(ctx.files, output, {std::string("X")});
  clearScreen(ctx);
  endProgram(ctx);
}

TEST(Ending, CloseFailureIsReportedOnceAndTheOtherFilesStillClose) {
  ScriptedPlatform platform;
  platform.files.put("IN", {});
  // open IN; remove OUT; create OUT; then at the end: reserve OUT fails.
  platform.files.failOperation(3, ENOSPC);
  testing::run(platform, writeThenEnd);
  const ScreenModel& screen = platform.lastScreen();
  EXPECT_EQ(rowText(screen, 3, 1, 31), "Disk full at address 0020:0008 ");
  EXPECT_EQ(screen.cursorRow, 5);
  EXPECT_FALSE(platform.files.anyHandleOpen());
  EXPECT_TRUE(platform.files.bytes("OUT").empty());
  const auto& ops = platform.files.operations();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "close OUT"), 1);
  EXPECT_EQ(ops.back(), "close IN");
  // A failure in the normal end is still a failed run.
  EXPECT_EQ(platform.exitStatus(), 1);
  EXPECT_EQ(platform.errorLines().size(), 1u);
}

TEST(Ending, NormalEndLeavesTheCursorOnRowTwo) {
  ScriptedPlatform platform;
  platform.files.put("IN", {});
  testing::run(platform, writeThenEnd);
  const ScreenModel& screen = platform.lastScreen();
  EXPECT_EQ(screen.cursorRow, 2);
  EXPECT_EQ(screen.cursorColumn, 1);
  EXPECT_EQ(platform.files.bytes("OUT").size(), 128u);
  EXPECT_EQ(platform.exitStatus(), 0);
  EXPECT_TRUE(platform.errorLines().empty());
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(screen, row), std::string(80, ' '));
}

// Row 25 in use, a second's pause (which the break key ends early, leaving
// the break noticed), then a record appended to LOG through the lock wait.
void row25PauseAndAppend(Context& ctx) {
  moveCursor(ctx, 25, 3);
  setColours(ctx, 0, 7);
  showText(ctx, "ROW 25");
  setColours(ctx, 7, 0);
  moveCursor(ctx, 10, 1);
  waitUntil(ctx, ctx.platform.monotonicNanos() + 1000 * ms);
  BlockFile& log = openAppendFile(ctx, "LOG");
  writeRecordLine(ctx.files, log, {std::string("X")});
}

const std::string lockNotice = "Waiting for LOG: another run is writing it (Ctrl-C to quit)";

bool showsLockNotice(const ScreenModel& screen) { return rowText(screen, 25, 1, 59) == lockNotice; }

// The word covers row 25 while it shows; when it goes, by the lock's grant
// or by a break, the row shows again what it showed, colours too.
TEST(LockWait, TheRowUnderTheWordIsShownAgain) {
  for (bool granted : {true, false}) {
    SCOPED_TRACE(granted ? "granted" : "Ctrl-C");
    ScriptedPlatform platform;
    platform.files.put("LOG", {0x1A});
    platform.files.lockedByAnotherRunUntil("LOG", (granted ? 2500 : 60'000) * ms);
    if (!granted) platform.typeAt(2800 * ms, "\x03");
    testing::run(platform, row25PauseAndAppend);
    EXPECT_EQ(platform.exitStatus(), granted ? 0 : 130);
    const std::vector<testing::Frame>& frames = platform.frames();
    auto shown = std::find_if(frames.begin(), frames.end(), [](const auto& f) { return showsLockNotice(f.screen); });
    ASSERT_NE(shown, frames.end());
    ASSERT_NE(shown, frames.begin());
    auto gone = std::find_if(shown, frames.end(), [](const auto& f) { return !showsLockNotice(f.screen); });
    ASSERT_NE(gone, frames.end());
    EXPECT_EQ(gone->at, (granted ? 2500 : 2800) * ms);
    const ScreenModel& before = std::prev(shown)->screen;
    EXPECT_EQ(rowText(before, 25, 3, 8), "ROW 25");
    for (int column = 1; column <= 80; ++column) {
      EXPECT_TRUE(gone->screen.at(25, column) == before.at(25, column)) << "column " << column;
    }
  }
}

// A break noticed before the wait, in a pause that it ended, ends the run at
// the wait's start: before the first try is waited on, and when the lock is
// granted at once, before the record.
TEST(LockWait, ABreakNoticedBeforeTheWaitEndsTheRun) {
  struct Case {
    const char* name;
    bool held;   // another run holds LOG for a minute
    int signal;  // 0: Ctrl-C typed
    int status;
  };
  const Case cases[] = {
      {"Ctrl-C, log held", true, 0, 130},
      {"Ctrl-C, log free", false, 0, 130},
      {"SIGTERM, log held", true, 15, 143},
      {"SIGTERM, log free", false, 15, 143},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform;
    platform.files.put("LOG", {0x1A});
    if (c.held) platform.files.lockedByAnotherRunUntil("LOG", 60'000 * ms);
    if (c.signal != 0) {
      platform.endSignalAt(400 * ms, c.signal);
    } else {
      platform.typeAt(400 * ms, "\x03");
    }
    testing::run(platform, row25PauseAndAppend);
    EXPECT_EQ(platform.exitStatus(), c.status);
    EXPECT_EQ(platform.now(), 400 * ms);
    EXPECT_EQ(platform.files.bytes("LOG"), std::vector<std::uint8_t>{0x1A});
    EXPECT_FALSE(platform.files.anyHandleOpen());
    EXPECT_TRUE(std::none_of(platform.frames().begin(), platform.frames().end(),
                             [](const auto& f) { return showsLockNotice(f.screen); }));
  }
}

}  // namespace
}  // namespace timelog
