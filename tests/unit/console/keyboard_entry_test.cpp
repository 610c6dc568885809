/*
 * Types scripted lines at keyboardEntry and checks the values it returns and the rows it leaves on
 * the screen. Lines are queued and the cursor is placed before the call, because the call returns
 * only once it has accepted a line. A refused line gives no values: a message goes on the row
 * below it and the prompt is repeated under that.
 */
#include "keyboard_entry.h"

#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "scripted_platform.h"

namespace timelog {
namespace {

using testing::EntryTest;
using testing::rowText;
using testing::ScriptedPlatform;

// With one string item the comma in a,b makes one item too many. Only the quoted form carries a
// comma through, and its quotes are not part of the value.
TEST_F(EntryTest, RejectedLinesAreTakenAgainBelow) {
  type({"a,b\r", "AB\"C\r", "\"a,b\"\r"});
  moveCursor(ctx, 18, 58);
  auto values = keyboardEntry(ctx, " ", false, false, {ItemKind::string});
  EXPECT_EQ(std::get<std::string>(values[0]), "a,b");
  EXPECT_EQ(rowText(screen(), 18, 58, 61), " a,b");
  EXPECT_EQ(rowText(screen(), 19, 1, 17), "?Redo from start ");
  EXPECT_EQ(rowText(screen(), 20, 1, 5), " AB\"C");
  EXPECT_EQ(rowText(screen(), 21, 1, 17), "?Redo from start ");
  EXPECT_EQ(rowText(screen(), 22, 1, 6), " \"a,b\"");
  EXPECT_EQ(screen().cursorRow, 23);
  EXPECT_EQ(screen().cursorColumn, 1);
}

TEST_F(EntryTest, NumberItems) {
  struct Case {
    std::string line;
    double value;
  };
  // Blanks inside a number are dropped, so 1 2 gives 12, and an empty line counts as 0.
  for (const Case& c : {Case{"", 0}, Case{"1 2", 12}, Case{"-1.5", -1.5}, Case{" .5 ", 0.5}, Case{"&H10", 16}}) {
    SCOPED_TRACE(c.line);
    ScriptedPlatform p;
    Context context(p);
    consoleStart(context);
    p.type(c.line + "\r");
    moveCursor(context, 18, 28);
    auto values = keyboardEntry(context, " ", false, false, {ItemKind::number});
    EXPECT_EQ(std::get<Number>(values[0]).value(), c.value);
    EXPECT_EQ(context.console.screen.cursorRow, 19);
  }
}

// 1E39 is out of range and costs two rows, Overflow on 19 and the redo message on 20, while abc
// gets only the redo message.
TEST_F(EntryTest, OverflowThenRedo) {
  type({"1E39\r", "abc\r", "7\r"});
  moveCursor(ctx, 18, 28);
  auto values = keyboardEntry(ctx, " ", false, false, {ItemKind::number});
  EXPECT_EQ(std::get<Number>(values[0]).value(), 7);
  EXPECT_EQ(rowText(screen(), 19, 1, 9), "Overflow ");
  EXPECT_EQ(rowText(screen(), 20, 1, 17), "?Redo from start ");
  EXPECT_EQ(rowText(screen(), 21, 1, 4), " abc");
  EXPECT_EQ(rowText(screen(), 22, 1, 17), "?Redo from start ");
  EXPECT_EQ(rowText(screen(), 23, 1, 2), " 7");
}

TEST_F(EntryTest, SeveralItemsAndQuestionMark) {
  type({"1\r", "1,2\r"});
  moveCursor(ctx, 3, 1);
  auto values = keyboardEntry(ctx, "N", true, false, {ItemKind::number, ItemKind::string});
  EXPECT_EQ(std::get<Number>(values[0]).value(), 1);
  EXPECT_EQ(std::get<std::string>(values[1]), "2");
  EXPECT_EQ(rowText(screen(), 3, 1, 4), "N? 1");
  EXPECT_EQ(rowText(screen(), 4, 1, 16), "?Redo from start");
  EXPECT_EQ(rowText(screen(), 5, 1, 6), "N? 1,2");
}

// The prompt takes column 28 and 52 letters fill row 18, so 8 letters and the comma go on to row
// 19 and the message must wait for row 20.
TEST_F(EntryTest, WrappedLineIsReportedBelowItsLastRow) {
  type({std::string(60, 'a') + ",\r", "b\r"});
  moveCursor(ctx, 18, 28);
  keyboardEntry(ctx, " ", false, false, {ItemKind::string});
  EXPECT_EQ(rowText(screen(), 19, 1, 10), std::string(8, 'a') + ", ");
  EXPECT_EQ(rowText(screen(), 20, 1, 16), "?Redo from start");
  EXPECT_EQ(rowText(screen(), 21, 1, 2), " b");
}

}  // namespace
}  // namespace timelog
