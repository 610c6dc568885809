/*
 * Feeds key bytes to editLine through a scripted platform and checks the line it returns, the
 * cells it leaves on the screen and the bells. Keys are queued first, the cursor is placed where
 * the line is to start, and the editor then reads until Enter or a break. Expected lines hold code
 * page 437 bytes, while typed text arrives as UTF-8 and escape sequences. The last two tests let
 * keys arrive while a pause runs and read them afterwards.
 */
#include "line_editor.h"

#include <gtest/gtest.h>

#include "console.h"
#include "entry_fixture.h"
#include "failure.h"
#include "scripted_platform.h"

namespace timelog {
namespace {

using testing::EntryTest;
using testing::ms;
using testing::rowText;
using testing::ScriptedPlatform;

// Byte sequences a terminal sends for the editing keys. They all begin with ESC, which is also
// what the Esc key sends by itself.
const std::string left = "\x1b[D", right = "\x1b[C", del = "\x1b[3~", ins = "\x1b[2~", home = "\x1b[1~",
                  end = "\x1b[4~", ctrlEnd = "\x1b[1;5F", up = "\x1b[A", ctrlPgDn = "\x1b[6;5~";

TEST_F(EntryTest, EditorKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::string line;
    int bells;
  };
  // A refused key costs two bells, so the seven in the rejected keys row (Home, Up, four control
  // codes and F1) give 14. In the control code rows 0x1D acts as left, 0x12 as insert, 0x0E as end
  // and 0x05 as the cut to the end: abcd, two steps left and 0x05 leave ab. The row with the zero
  // byte states its length, 5, since a C string would stop at the zero.
  const Case cases[] = {
      {"plain", {"abc\r"}, "abc", 0},
      {"backspace", {"abc\x7f\r"}, "ab", 0},
      {"ctrl-h", {"abc\x08\r"}, "ab", 0},
      {"backspace at start", {"\x7f" "a\r"}, "a", 0},
      {"del", {"abc", left, left, del, "\r"}, "ac", 0},
      {"overwrite", {"abc", left, left, "X\r"}, "aXc", 0},
      {"insert", {"abc", left, left, ins, "XY\r"}, "aXYbc", 0},
      {"left ends insert", {"abc", left, ins, left, "X\r"}, "aXc", 0},
      {"end", {"ab", left, left, end, "c\r"}, "abc", 0},
      {"right stops at the end", {"ab", left, right, right, right, "c\r"}, "abc", 0},
      {"ctrl-end", {"abcdef", left, left, left, ctrlEnd, "\r"}, "abc", 0},
      {"esc", {"abc", "\x1b", "d\r"}, "d", 0},
      {"control code keys", {"abcd\x1d\x1d\x05\r"}, "ab", 0},
      {"ctrl-n ctrl-r ctrl-\\", {"ab\x1d\x1d\x12X\x0eY\x1c\r"}, "XabY", 0},
      {"rejected keys", {"a", home, up, "\x02\x06\x0b\x0c", "\x1bOP", "b\r"}, "ab", 2 * 7},
      {"mark and zero byte rejected", {std::string("a\x1a\x00" "b\r", 5)}, "ab", 4},
      {"ctrl-pgdn is code 1", {"a", ctrlPgDn, "\r"}, "a\x01", 0},
      {"line feed ends the line", {"ab\n"}, "ab", 0},
      {"enter in the middle", {"abc", left, left, "\r"}, "abc", 0},
      {"code page 437 letters", {"\xc3\xa9\xe2\x94\x80\r"}, "\x82\xc4", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform p;
    Context context(p);
    consoleStart(context);
    // Each entry is typed by a call of its own with 150 ms, so that the lone ESC of the esc row is
    // not joined to the d after it.
    for (const std::string& bytes : c.reads) p.type(bytes, 150 * ms);
    moveCursor(context, 10, 5);
    EXPECT_EQ(editLine(context), c.line);
    // A bell may have been rung by the platform or be counted on the screen, so the two are added.
    EXPECT_EQ(p.bellsRung() + context.console.screen.bells, c.bells);
    // Two cells beyond the line are compared as well, so a letter deleted from the line but not
    // wiped from the screen would show. After esc and d, the cells where b and c stood must be
    // blank.
    EXPECT_EQ(rowText(context.console.screen, 10, 5, 4 + static_cast<int>(c.line.size()) + 2), c.line + "  ");
  }
}

TEST_F(EntryTest, InsertModeRedrawsAndTheCursorShape) {
  type({"abcd", left, left, left});
  moveCursor(ctx, 10, 5);
  platform.type(ins);
  platform.type("XY");
  platform.type("\r");
  EXPECT_EQ(editLine(ctx), "aXYbcd");
  // While typing in insert mode the cursor was a half block; hidden after.
  bool sawHalfBlock = false;
  // The shape used while keys were awaited can be seen only in the frames, since the cursor is
  // hidden again when editLine returns.
  for (const auto& frame : platform.frames()) {
    if (frame.screen.cursorVisible && frame.screen.cursorShape == CursorShape::halfBlock) sawHalfBlock = true;
  }
  EXPECT_TRUE(sawHalfBlock);
  EXPECT_FALSE(screen().cursorVisible);
  EXPECT_EQ(platform.frames().front().screen.cursorShape, CursorShape::underline);
}

// Insert mode ends with the keys that move or cut; at the end of the line
// typing inserts either way, so only the cursor shape shows it.
TEST_F(EntryTest, CombiningMarkAccentsTheLetterBeforeThePosition) {
  const std::string acute = "\xcc\x81";
  // A mark turns the letter before the position into the single accented byte, if code page 437
  // has one: e and acute give 0x82. Otherwise the letter stays and the mark costs two bells. Under
  // the Caps Lock swap the e is already E when the mark comes, hence 0x90. The literal \x84 is
  // split from its b, which would be read as another hex digit.
  const struct {
    const char* name;
    std::vector<std::string> reads;
    bool capitalsLock;
    std::string line;
    int bells;
  } cases[] = {
      {"e and acute", {"e", acute, "\r"}, false, "\x82", 0},
      {"after the Caps Lock swap", {"e" + acute + "\r"}, true, "\x90", 0},
      {"the letter before the position", {"ab", left, "\xcc\x88\r"}, false, "\x84" "b", 0},
      {"n and tilde", {"n\xcc\x83\r"}, false, "\xa4", 0},
      {"no precomposed form", {"x" + acute + "\r"}, false, "x", 2},
      {"grave on a capital E", {"E\xcc\x80\r"}, false, "E", 2},
      {"nothing before it", {acute + "a\r"}, false, "a", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform p;
    Context context(p);
    consoleStart(context);
    context.console.swapLetterCase = c.capitalsLock;
    for (const std::string& bytes : c.reads) p.type(bytes);
    moveCursor(context, 10, 5);
    EXPECT_EQ(editLine(context), c.line);
    EXPECT_EQ(p.bellsRung() + context.console.screen.bells, c.bells);
    EXPECT_EQ(rowText(context.console.screen, 10, 5, 4 + static_cast<int>(c.line.size())), c.line);
  }
}

TEST_F(EntryTest, KeysThatEndInsertMode) {
  struct Case {
    const char* name;
    std::string key;
    CursorShape shape;
  };
  const Case cases[] = {
      {"left", left, CursorShape::underline},           {"right", right, CursorShape::underline},
      {"end", end, CursorShape::underline},             {"ctrl-end", ctrlEnd, CursorShape::underline},
      {"esc", "\x1b", CursorShape::underline},          {"ctrl-n", "\x0e", CursorShape::underline},
      {"ctrl-e", "\x05", CursorShape::underline},       {"ctrl-]", "\x1d", CursorShape::underline},
      {"del keeps it", del, CursorShape::halfBlock},    {"backspace keeps it", "\x7f", CursorShape::halfBlock},
      {"a character keeps it", "x", CursorShape::halfBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform p;
    Context context(p);
    consoleStart(context);
    // A loop over a braced list needs elements of one type, hence the explicit strings. The first
    // left step puts the cursor on c, so that insert mode begins inside the line.
    for (const std::string& bytes : {std::string("abc"), left, ins, c.key, std::string("\r")}) p.type(bytes, 150 * ms);
    moveCursor(context, 10, 5);
    editLine(context);
    // The last screen shown waited for Enter, after the key.
    ASSERT_FALSE(p.frames().empty());
    EXPECT_TRUE(p.frames().back().screen.cursorVisible);
    EXPECT_EQ(p.frames().back().screen.cursorShape, c.shape);
  }
}

TEST_F(EntryTest, DeleteRedrawsAcrossTheRowEnd) {
  // Six digits fit in columns 75 to 80 and four go to row 11. Ten steps left reach the 0, and
  // deleting it must pull the 6 up across the row end and blank the cell that held the 9.
  moveCursor(ctx, 10, 75);
  type({"0123456789", left, left, left, left, left, left, left, left, left, left, del, "\r"});
  EXPECT_EQ(editLine(ctx), "123456789");
  EXPECT_EQ(rowText(screen(), 10, 75, 80), "123456");
  EXPECT_EQ(rowText(screen(), 11, 1, 5), "789  ");
  EXPECT_EQ(screen().cursorRow, 11);  // Enter leaves the cursor on the line's last row
}

// A line that wraps from row 24 scrolls its first part up to row 23; from
// row 25, which never scrolls, it goes on in row 24.
TEST_F(EntryTest, DeleteRedrawsAfterTheLineScrolled) {
  struct Case {
    int startRow;
    int firstPartRow;
  };
  // Either way the second part ends up on row 24. The redraw has to follow the first part to where
  // it is now, which after a start on row 24 is row 23.
  for (const Case& c : {Case{24, 23}, Case{25, 25}}) {
    SCOPED_TRACE(c.startRow);
    ScriptedPlatform p;
    Context context(p);
    consoleStart(context);
    p.type("0123456789");
    for (int i = 0; i < 10; ++i) p.type(left);
    p.type(del);
    p.type("\r");
    moveCursor(context, c.startRow, 75);
    EXPECT_EQ(editLine(context), "123456789");
    EXPECT_EQ(rowText(context.console.screen, c.firstPartRow, 75, 80), "123456");
    EXPECT_EQ(rowText(context.console.screen, 24, 1, 5), "789  ");
  }
}

TEST_F(EntryTest, TabGoesToTheNextMultipleOfEight) {
  // The line receives blanks and no tab character: two after the a, seven after the b.
  type({"a\tb\t\r"});
  EXPECT_EQ(editAt(10, 5), "a  b       ");  // from column 6 to 8, then from 9 to 16
  type({"\tb\r"});
  EXPECT_EQ(editAt(11, 8), "        b");  // from a multiple of 8 a full 8
}

TEST_F(EntryTest, LineLimitIs255) {
  type({std::string(256, 'x') + "\r"});
  EXPECT_EQ(editAt(18, 29), std::string(255, 'x'));
  EXPECT_EQ(platform.bellsRung() + screen().bells, 2);
  // A tab whose blanks would bring the line to 255 is dropped whole, although 255 typed characters
  // are accepted.
  type({std::string(250, 'y') + "\t\r"});
  EXPECT_EQ(editAt(5, 1), std::string(250, 'y'));  // five blanks would reach 255
  // A full line takes no more characters, but any of them can be overwritten.
  int bellsBefore = platform.bellsRung() + screen().bells;
  // Two steps left let A and B overwrite the last two characters; C then stands past the 255th.
  type({std::string(255, 'z'), left, left, "AB", "C\r"});
  EXPECT_EQ(editAt(12, 1), std::string(253, 'z') + "AB");
  EXPECT_EQ(platform.bellsRung() + screen().bells, bellsBefore + 2);  // only the C is refused
}

TEST_F(EntryTest, CapitalsLockSwapsLetterCase) {
  ctx.console.swapLetterCase = true;
  // Only letters are swapped; the blank and the digit pass as typed.
  type({"smith J1\r"});
  EXPECT_EQ(editAt(10, 5), "SMITH j1");
}

TEST_F(EntryTest, BreakKeyAndEndOfInput) {
  type({"ab\x03"});
  EXPECT_THROW(editAt(10, 5), BreakRequest);

  ScriptedPlatform p;
  Context context(p);
  consoleStart(context);
  p.type("abc");  // and then nothing more, ever
  moveCursor(context, 10, 5);
  // With the script used up and no Enter typed, the read ends as a break and abc is not returned.
  EXPECT_THROW(editLine(context), BreakRequest);
}

TEST_F(EntryTest, BreakDuringAPauseActsAtTheNextKeyRead) {
  platform.typeAt(100 * ms, "xy");
  platform.breakAt(200 * ms);
  // The break cuts the pause short but is not thrown here. It is held until the editor asks for a
  // key, and then goes ahead of the waiting xy.
  playTone(ctx, silentFrequency, Number::round(16));
  playTone(ctx, silentFrequency, Number::round(1));
  EXPECT_EQ(platform.now(), 200 * ms);  // the pause ended at the break
  EXPECT_THROW(editAt(10, 5), BreakRequest);
}

TEST_F(EntryTest, KeysTypedDuringAPauseAreKeptInOrder) {
  platform.typeAt(100 * ms, "SM");
  platform.typeAt(300 * ms, "ITH\r");
  // After both calls the clock stands at 16 ticks, not 17: the length of the second tone is not
  // waited for.
  playTone(ctx, silentFrequency, Number::round(16));
  playTone(ctx, silentFrequency, Number::round(1));
  EXPECT_EQ(platform.now(), ticksToNanos(16));
  EXPECT_EQ(editAt(10, 5), "SMITH");
}

}  // namespace
}  // namespace timelog
