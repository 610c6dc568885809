/*
 * Runs small programs to their end on a scripted platform and checks what is left behind: the last
 * screen, the error lines, the files and the exit status. The programs fail through a call out of
 * range, through failWith, or through a file operation made to fail during the ending. A report
 * goes on the row below the cursor, and the cursor then moves two rows further down.
 */
#include "program_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "console.h"
#include "record_line.h"
#include "scripted_platform.h"

namespace timelog {
namespace {

using testing::rowText;
using testing::ScriptedPlatform;

// Programs that fail at chosen places, for the report and the ending.
void failOnRow25(Context& ctx) {
  moveCursor(ctx, 25, 10);
  showText(ctx, "LAST");
  // Row 26 is off the screen, so this call fails while the cursor is still on row 25.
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
  // The text has 42 characters and 38 blanks fill the row. The cursor ends two rows below it, as
  // in the other reports, while row 25 keeps its own text.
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
  // Foreground 0 and background 7 give 0x70, with the background in the high half. Column 29 holds
  // the last character of the report.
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
  // The close of OUT comes before that of IN, so IN shows whether the ending goes on after a
  // failure.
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
  // Operations are counted from 0, so number 3 is the fourth in the list above.
  testing::run(platform, writeThenEnd);
  const ScreenModel& screen = platform.lastScreen();
  EXPECT_EQ(rowText(screen, 3, 1, 31), "Disk full at address 0020:0008 ");
  EXPECT_EQ(screen.cursorRow, 5);
  EXPECT_FALSE(platform.files.anyHandleOpen());
  // The record is held back until the ending, so with the reserve refused none of it reaches OUT.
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
  // One short record still takes a whole block of 128 bytes.
  EXPECT_EQ(platform.files.bytes("OUT").size(), 128u);
  EXPECT_EQ(platform.exitStatus(), 0);
  EXPECT_TRUE(platform.errorLines().empty());
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(screen, row), std::string(80, ' '));
}

}  // namespace
}  // namespace timelog
