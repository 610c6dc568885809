/*
 * Runs the usage logger from start to end on a scripted platform and checks what it leaves: the
 * bytes of the log, the screens shown on the way, the exit status and the lines on standard error.
 * A test sets up files, clock and keys first, calls run, and then reads the results, since the
 * whole dialogue happens inside that one call on simulated time. The elapsed time is the clock's
 * minute of the day less the minute in the start record, and the log's last two items split it
 * into business and non-business minutes. Helpers find a recorded screen by its contents rather
 * than by its number.
 */
#include "tmlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "console.h"
#include "scripted_platform.h"

namespace timelog {
namespace {

using testing::bytesOf;
using testing::Frame;
using testing::ms;
using testing::rowText;
using testing::ScriptedPlatform;
using testing::startRecordFile;

// 545 is 09:05 as a minute of the day, 9 * 60 + 5. With the default clock of 11:20, minute 680,
// the elapsed time is 680 - 545 = 135 minutes, the figure behind the 135 and 105 expected in the
// tests below.
const std::string exampleStart = "\"03-14-1988\",\"START= 09:05\",545\r\n";

// A logger session: the start-time record, the clock when the logger starts,
// and the lines typed (Caps Lock is on: letters arrive with their case swapped).
struct Session {
  // Tests reach into it directly for delayed keys, signals and file failures. It outlives run, so
  // files and frames can be read afterwards and a second run can follow on the same files.
  ScriptedPlatform platform;
  explicit Session(const std::string& startLine = exampleStart, int hour = 11, int minute = 20, int second = 0,
                   int hundredths = 0) {
    platform.files.put("TMSTRT.DTA", startRecordFile(startLine));
    platform.clock = ClockReading{1988, 3, 14, hour, minute, second, hundredths};
  }
  // Queues the keys and runs nothing yet, so it can be chained and mixed with platform.type where
  // a key needs its own delay. An empty string is a bare Enter.
  Session& lines(std::initializer_list<std::string> typed) {
    for (const std::string& line : typed) platform.type(line + "\r");
    return *this;
  }
  Session& run() {
    testing::run(platform, runTmlog);
    return *this;
  }
  // Gives the file byte for byte, with the end-of-file mark and the zero padding, for tests that
  // check the block layout as well as the text.
  std::string log() const {
    const auto& bytes = platform.files.bytes("PRGTIM.DTA");
    return {bytes.begin(), bytes.end()};
  }
  // The record lines of the log, up to its first end-of-file mark.
  std::string records() const {
    // Without a mark find gives npos and substr then returns the whole log, so a log lacking its
    // mark still shows up in full in a failed comparison.
    std::string all = log();
    return all.substr(0, all.find('\x1a'));
  }
  // The first screen shown that satisfies `test`.
  const ScreenModel& screenWhere(const std::function<bool(const ScreenModel&)>& test) const {
    // Frames are searched in the order shown, so a later screen that also fits is not seen. The
    // reference points into the platform's recorded frames and is good only while the Session
    // lives.
    for (const Frame& frame : platform.frames()) {
      if (test(frame.screen)) return frame.screen;
    }
    // ADD_FAILURE notes the failure and goes on, so something must still be returned; the last
    // screen at least shows in the caller's mismatches how far the run came.
    ADD_FAILURE() << "no such screen";
    return platform.lastScreen();
  }
  const ScreenModel& waitingOn(int row, int from, const std::string& text) const {
    // The visible cursor tells a screen that waits for keys from one with the same text still
    // being drawn. The end column is inclusive, hence the -1: the nine characters of "Your NAME"
    // from column 10 end at column 18.
    return screenWhere([&](const ScreenModel& s) {
      return s.cursorVisible && rowText(s, row, from, from + static_cast<int>(text.size()) - 1) == text;
    });
  }
};

// The text must not be longer than the width, because the number of blanks is an unsigned
// difference. A width of 77 is used for framed rows: the frame's right side then lands in column
// 78 and two blanks complete the 80.
std::string line(std::string text, std::size_t width = 80) { return text + std::string(width - text.size(), ' '); }

void expectAttr(const ScreenModel& screen, int row, int from, int to, std::uint8_t attr) {
  for (int column = from; column <= to; ++column) {
    EXPECT_EQ(screen.at(row, column).attr, attr) << "row " << row << " column " << column;
  }
}

TEST(Tmlog, WorkedExampleSession) {
  Session session;
  // The answers in the order they are asked: NAME, PROGRAM, COMMENTS, hours, minutes. Comments may
  // be left empty and are logged as an empty quoted field; empty hours count as 0.
  session.lines({"js", "ledger", "", "", "30"}).run();

  // The last two items are 135 - 30 = 105 business minutes and 30 non-business ones. The record's
  // 51 characters, CR LF and the mark make 54 bytes, and zeros fill the block up to 128.
  EXPECT_EQ(session.log(), [] {
    std::string record = "\"03-14-1988\",\"START= 09:05\",\"JS\",\"LEDGER\",\"\",105,30";
    // EXPECT works in a lambda that returns a value; ASSERT would not compile here, as it leaves
    // the function with a plain return.
    EXPECT_EQ(record.size(), 51u);
    std::string bytes = record + "\r\n\x1a";
    bytes.resize(128, '\0');
    return bytes;
  }());
  EXPECT_EQ(session.platform.files.bytes("TMSTRT.DTA"), startRecordFile(exampleStart));
  EXPECT_FALSE(session.platform.files.anyHandleOpen());
  EXPECT_TRUE(session.platform.terminationHeld());

  // Waiting for the NAME.
  const ScreenModel& name = session.waitingOn(18, 10, "Your NAME");
  // The blank on either side belongs to the text: 12 characters after 35 blanks fill columns 36 to
  // 47, and attribute 0x70 must begin and end with them.
  EXPECT_EQ(rowText(name, 2), line(std::string(35, ' ') + " 03-14-1988 "));
  expectAttr(name, 2, 36, 47, 0x70);
  expectAttr(name, 2, 35, 35, 0x07);
  EXPECT_EQ(rowText(name, 25), line(std::string(13, ' ') + " Please note: COMMAS are NOT permitted in data entries "));
  expectAttr(name, 25, 1, 13, 0x07);
  expectAttr(name, 25, 14, 68, 0x70);
  // The frame has its left side in column 2 and its right side in column 78, with 75 columns
  // between them, so 1 + 1 + 75 + 1 + 2 gives the full 80.
  EXPECT_EQ(rowText(name, 16), " \xDA" + std::string(75, '\xC4') + "\xBF  ");
  EXPECT_EQ(rowText(name, 17), " \xB3" + std::string(75, ' ') + "\xB3  ");
  EXPECT_EQ(rowText(name, 18), line(" \xB3       Your NAME, INITIALS, or other ID (Max=11 char.): ___________", 77) + "\xB3  ");
  EXPECT_EQ(rowText(name, 19), " \xC0" + std::string(75, '\xC4') + "\xD9  ");
  EXPECT_EQ(name.cursorRow, 18);
  // The prompt starts in column 10 and is 49 characters long with its closing blank, so typing
  // starts in column 59, on the first of the 11 guide marks, one for each character allowed.
  EXPECT_EQ(name.cursorColumn, 59);
  EXPECT_EQ(name.cursorShape, CursorShape::underline);
  for (int row : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24}) {
    EXPECT_EQ(rowText(name, row), std::string(80, ' ')) << row;
  }

  // Waiting for the PROGRAM: the NAME echo, row 18 blanked and asked again.
  const ScreenModel& program = session.waitingOn(18, 11, "NAME of PROGRAM");
  EXPECT_EQ(rowText(program, 5), line(std::string(35, ' ') + " NAME: JS "));
  expectAttr(program, 5, 36, 45, 0x70);
  EXPECT_EQ(rowText(program, 18, 3, 10), std::string(8, ' '));
  // The guide follows the field's limit: 12 marks for PROGRAM against 11 for NAME, and 24 for
  // COMMENTS further down.
  EXPECT_EQ(rowText(program, 18, 57, 68), std::string(12, '_'));

  const ScreenModel& comments = session.waitingOn(18, 7, "COMMENTS (Max");
  EXPECT_EQ(rowText(comments, 8), line(std::string(32, ' ') + " PROGRAM: LEDGER "));
  EXPECT_EQ(rowText(comments, 18, 7, 76), "COMMENTS (Max=24 char.  Hit <enter> to SKIP): " + std::string(24, '_'));

  // The non-business dialogue.
  const ScreenModel& hours = session.waitingOn(18, 32, "Hrs. <enter>");
  EXPECT_EQ(rowText(hours, 11), line(std::string(34, ' ') + " COMMENTS:  "));
  // The 135 minutes are shown as 2 * 60 + 15. The text is 40 characters long, so 20 blanks centre
  // it and it fills columns 21 to 60.
  EXPECT_EQ(rowText(hours, 15), line(std::string(20, ' ') + "Elapsed time for LEDGER:  2 Hrs. 15 Min."));
  expectAttr(hours, 15, 21, 60, 0x70);
  expectAttr(hours, 15, 1, 20, 0x07);
  EXPECT_EQ(rowText(hours, 17), line(" \xB3           How much of this time was for NON-BUSINESS purposes?", 77) + "\xB3  ");
  EXPECT_EQ(rowText(hours, 18), line(" \xB3" + std::string(29, ' ') + "Hrs. <enter>      Min. <enter>", 77) + "\xB3  ");
  EXPECT_EQ(rowText(hours, 21), line(std::string(30, ' ') + "Hitting <enter> twice"));
  EXPECT_EQ(rowText(hours, 22), line(std::string(27, ' ') + "credits ALL of the use-time"));
  EXPECT_EQ(rowText(hours, 23), line(std::string(32, ' ') + "as `BUSINESS USE'"));
  // The note about commas is gone by the time the hours are asked for: the 74 blanks padded to 80
  // make a wholly blank row.
  EXPECT_EQ(rowText(hours, 25), line("    " + std::string(70, ' ')));
  EXPECT_EQ(hours.cursorColumn, 29);

  const ScreenModel& last = session.platform.lastScreen();
  // A successful run leaves a cleared screen with the cursor at the start of row 2, so no part of
  // the dialogue may remain.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(last, row), std::string(80, ' '));
  EXPECT_EQ(last.cursorRow, 2);
  EXPECT_EQ(last.cursorColumn, 1);
  EXPECT_TRUE(session.platform.released());
}

// Whole runs, as a table: start minute, logger clock, typed lines, the record's end.
TEST(Tmlog, ElapsedAndNonBusinessTime) {
  // Hours times 60 plus minutes must lie between 0 and the elapsed time. The minutes alone may be
  // 60 but not 61, and may be negative if the total is not: 1 hour and -15 minutes give 45. A
  // refused pair is asked for again from the hours on, so those cases type four answers instead of
  // two.
  struct Case {
    const char* name;
    std::string start;  // start text and minute as the record holds them
    int hour, minute, second, hundredths;
    std::vector<std::string> typed;
    std::string recordEnd;
    // Only whether it is zero matters to the check at the end of the loop.
    int refusals;
  };
  const std::string s0905 = "\"START= 09:05\",545";
  // A negative difference gets a day added: 00:30 less 23:00 is 30 - 1380 + 1440 = 90. Stopping at
  // the start's own time gives 0, even a day later. 23:59:59.70 counts as minute 1440 and gives
  // 60, while 09:05:40 still counts as minute 545. Refused totals include 1E37 hours, which must
  // not upset the arithmetic.
  const Case cases[] = {
      {"both empty", s0905, 11, 20, 0, 0, {"", ""}, ",135,0", 0},
      {"all of it", s0905, 11, 20, 0, 0, {"2", "15"}, ",0,135", 0},
      {"sixty minutes", s0905, 11, 20, 0, 0, {"0", "60"}, ",75,60", 0},
      {"sixty-one minutes", s0905, 11, 20, 0, 0, {"0", "61", "", ""}, ",135,0", 1},
      {"more than elapsed", s0905, 11, 20, 0, 0, {"3", "", "1", "5"}, ",70,65", 1},
      {"half an hour", s0905, 11, 20, 0, 0, {".5", "0"}, ",105,30", 0},
      {"quarter hour of 100", "\"START= 10:00\",600", 11, 40, 0, 0, {"0.25", "0"}, ",85,15", 0},
      {"negative total refused", s0905, 11, 20, 0, 0, {"-1", "0", "", ""}, ",135,0", 1},
      {"negative minutes, total positive", s0905, 11, 20, 0, 0, {"1", "-15"}, ",90,45", 0},
      {"minus zero", s0905, 11, 20, 0, 0, {"-0", "-0"}, ",135,0", 0},
      {"fractions", s0905, 11, 20, 0, 0, {"0", "12.5"}, ",122.5,12.5", 0},
      {"overflowing hours", s0905, 11, 20, 0, 0, {"1E37", "0", "", ""}, ",135,0", 1},
      {"across midnight", "\"START= 23:00\",1380", 0, 30, 0, 0, {"", ""}, ",90,0", 0},
      {"same minute", s0905, 9, 5, 40, 0, {"0", "1", "", ""}, ",0,0", 1},
      {"next day same time", "\"START= 10:00\",600", 10, 0, 0, 0, {"", ""}, ",0,0", 0},
      {"last half second", "\"START= 23:00\",1380", 23, 59, 59, 70, {"", ""}, ",60,0", 0},
      {"started at 24:00", "\"START= 24:00\",1440", 0, 30, 0, 0, {"", ""}, ",30,0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session("\"03-14-1988\"," + c.start + "\r\n", c.hour, c.minute, c.second, c.hundredths);
    session.lines({"js", "ledger", ""});
    for (const std::string& typed : c.typed) session.platform.type(typed + "\r");
    session.run();
    // The log takes over the date and the start text but not the start minute, so the part of
    // c.start from its last comma on is cut off before comparing.
    EXPECT_EQ(session.records(),
              "\"03-14-1988\"," + c.start.substr(0, c.start.rfind(',')) + ",\"JS\",\"LEDGER\",\"\"" + c.recordEnd + "\r\n");
    // This counts frames and not refusals, since one message can stand on several frames. That is
    // why the comparison below asks only whether it was seen.
    int shown = 0;
    for (const Frame& frame : session.platform.frames()) {
      if (rowText(frame.screen, 19, 27, 52) == "Please redo last input....") ++shown;
    }
    EXPECT_EQ(shown > 0, c.refusals > 0);
  }
}

TEST(Tmlog, ElapsedLineForLongNames) {
  // Hour 24 on the clock makes minute 1440, so the elapsed time is 1440 - 0, a whole day that must
  // not wrap round to zero. The line is 46 characters long with this name, which moves its start
  // to column 18.
  Session session("\"03-14-1988\",\"START= 00:00\",0\r\n", 24, 0, 0, 0);
  session.lines({"js", "abcdefghijkl", "", "", ""}).run();
  const ScreenModel& hours = session.waitingOn(18, 32, "Hrs. <enter>");
  EXPECT_EQ(rowText(hours, 15), line(std::string(17, ' ') + "Elapsed time for ABCDEFGHIJKL:  24 Hrs. 0 Min."));
  EXPECT_EQ(session.records(), "\"03-14-1988\",\"START= 00:00\",\"JS\",\"ABCDEFGHIJKL\",\"\",1440,0\r\n");
}

TEST(Tmlog, ScreenAfterOneRefusal) {
  Session session;
  // 9 hours are 540 minutes, more than the 135 elapsed. The refusal comes after the minutes are
  // answered too, because the total is what is judged.
  session.lines({"js", "ledger", "", "9", ""});
  session.platform.type("\r", 5000 * ms);  // typed once the refusal is over
  session.lines({""}).run();
  // The second time the hours are asked for.
  int seen = 0;
  // The blank row 17 tells the second asking from the first, where that row holds the question and
  // the frame's sides; the cursor stands in the same place both times.
  const ScreenModel& again = session.screenWhere([&](const ScreenModel& s) {
    return s.cursorVisible && s.cursorRow == 18 && s.cursorColumn == 29 &&
           rowText(s, 17) == std::string(80, ' ') && ++seen == 1;
  });
  EXPECT_EQ(rowText(again, 17), std::string(80, ' '));
  // The frame's sides and bottom edge are gone for good; its top edge stays.
  EXPECT_EQ(rowText(again, 18), line(std::string(31, ' ') + "Hrs. <enter>      Min. <enter>"));
  EXPECT_EQ(rowText(again, 19), std::string(80, ' '));
  // Row 16 is checked to show that the clean-up after a refusal leaves it alone.
  EXPECT_EQ(rowText(again, 16, 2, 2), "\xDA");
  EXPECT_EQ(rowText(again, 21), line(std::string(30, ' ') + "Hitting <enter> twice"));
}

TEST(Tmlog, RefusalMessageAndPause) {
  Session session;
  session.lines({"js", "ledger", "", "9", ""});
  // With no key before this one, the time the message stands is set by the run's own waits and not
  // by the typing.
  session.platform.type("\r", 5000 * ms);  // long after the pause
  session.platform.type("\r");
  session.run();
  const auto& frames = session.platform.frames();
  std::int64_t shownAt = -1, clearedAt = -1;
  for (const Frame& frame : frames) {
    bool message = rowText(frame.screen, 19, 27, 52) == "Please redo last input....";
    if (message && shownAt < 0) shownAt = frame.at;
    if (!message && shownAt >= 0 && clearedAt < 0) clearedAt = frame.at;
  }
  // Stops here if the message never appeared: both times would still be -1, and their difference
  // would say nothing useful.
  ASSERT_GE(shownAt, 0);
  // The message stays through the beep (4 ticks) and the pause (8 ticks).
  EXPECT_EQ(clearedAt - shownAt, ticksToNanos(4) + ticksToNanos(8));
  EXPECT_EQ(session.platform.bellsRung(), 1);
}

TEST(Tmlog, TextFieldRules) {
  struct Case {
    const char* name;
    std::vector<std::string> typed;  // NAME, PROGRAM, COMMENTS lines and any re-asked ones
    std::string fields;              // the three quoted fields of the record
  };
  // Blanks around a value are dropped before it is judged, so blanks alone count as empty. Quotes
  // let a comma through and are not part of the value, but a double quote inside a value refuses
  // the line. A refused line uses up one typed string and the same field is asked again, which is
  // why some cases have more than three. The Caps Lock swap explains the letter case: typed SmItH
  // is logged as sMiTh.
  const Case cases[] = {
      {"blanks around", {"  smith  ", "ledger", ""}, "\"SMITH\",\"LEDGER\",\"\""},
      {"eleven characters", {"abcdefghijk", "ledger", ""}, "\"ABCDEFGHIJK\",\"LEDGER\",\"\""},
      {"empty, blanks and empty quotes re-asked", {"", "   ", "\"\"", "js", "ledger", ""}, "\"JS\",\"LEDGER\",\"\""},
      {"comma inside quotes", {"\"smith, j\"", "ledger", ""}, "\"SMITH, J\",\"LEDGER\",\"\""},
      {"comma without quotes", {"smith, j", "js", "ledger", ""}, "\"JS\",\"LEDGER\",\"\""},
      {"a double quote is refused", {"ab\"c", "js", "ledger", ""}, "\"JS\",\"LEDGER\",\"\""},
      {"shifted letters stay small", {"SmItH", "LEDGER", "Fixed A Bug"}, "\"sMiTh\",\"ledger\",\"fIXED a bUG\""},
      {"twenty-four character comment", {"js", "ledger", "abcdefghijklmnopqrstuvwx"},
       "\"JS\",\"LEDGER\",\"ABCDEFGHIJKLMNOPQRSTUVWX\""},
      {"empty program re-asked", {"js", "", "ledger", ""}, "\"JS\",\"LEDGER\",\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    for (const std::string& typed : c.typed) session.platform.type(typed + "\r");
    // The two empty answers are the hours and the minutes, so each case ends in the same 135,0 and
    // differs in its text fields alone.
    session.lines({"", ""}).run();
    EXPECT_EQ(session.records(), "\"03-14-1988\",\"START= 09:05\"," + c.fields + ",135,0\r\n");
  }
}

TEST(Tmlog, EchoLinesAreCentred) {
  Session session;
  session.lines({"a", "ledger", "abcdefghijklmnopqrstuvwx", "", ""}).run();
  const ScreenModel& last = session.waitingOn(18, 32, "Hrs. <enter>");
  // An odd number of spare columns puts the extra blank on the left: this text is 9 characters
  // long, 80 - 9 leaves 71, and 36 go before it and 35 after.
  EXPECT_EQ(rowText(last, 5), line(std::string(36, ' ') + " NAME: A "));
  expectAttr(last, 5, 37, 45, 0x70);
  EXPECT_EQ(rowText(last, 11), line(std::string(22, ' ') + " COMMENTS: ABCDEFGHIJKLMNOPQRSTUVWX "));
  expectAttr(last, 11, 23, 58, 0x70);

  Session longest;
  // Eleven letters are the longest NAME accepted. With label and outer blanks that makes 19
  // characters, so 61 columns are spare and 31 of them go to the left.
  longest.lines({"abcdefghijk", "ledger", "", "", ""}).run();
  const ScreenModel& echo = longest.waitingOn(18, 11, "NAME of PROGRAM");
  EXPECT_EQ(rowText(echo, 5), line(std::string(31, ' ') + " NAME: ABCDEFGHIJK "));
  expectAttr(echo, 5, 32, 50, 0x70);
}

TEST(Tmlog, KeysTypedDuringTheTooLongPauseAreKept) {
  // Waiting keys must not be thrown away when the field is asked for again. If js were lost,
  // ledger would be taken as the NAME and the run would be one answer short.
  Session session;
  session.platform.type("abcdefghijkl\r");
  // Typed while the message and the pause stand: kept for the next entry.
  session.platform.type("js\r", 600 * ms);
  session.lines({"ledger", "", "", ""}).run();
  EXPECT_EQ(session.records(), "\"03-14-1988\",\"START= 09:05\",\"JS\",\"LEDGER\",\"\",135,0\r\n");
}

TEST(Tmlog, TooLongValueShowsTheMessageThroughThePause) {
  Session session;
  session.platform.type("abcdefghijkl\r");
  // Five seconds lies beyond the message's pause, so the message is cleared because its time is up
  // and not because a key came.
  session.platform.type("js\r", 5000 * ms);
  session.lines({"ledger", "", "", ""}).run();

  const auto& frames = session.platform.frames();
  std::int64_t shownAt = -1, clearedAt = -1;
  for (const Frame& frame : frames) {
    bool message = rowText(frame.screen, 22, 24, 56) == "Too many characters.  Limit is 11";
    if (message && shownAt < 0) {
      shownAt = frame.at;
      // The refused value is still on screen and runs one column past its guide: 12 letters in
      // columns 59 to 70, where the guide ends at 69.
      EXPECT_EQ(rowText(frame.screen, 18, 59, 70), "ABCDEFGHIJKL");
      EXPECT_EQ(rowText(frame.screen, 19, 1, 1), " ");
    }
    if (!message && shownAt >= 0 && clearedAt < 0) {
      clearedAt = frame.at;
      // Asked again: a fresh guide and the frame drawn again.
      EXPECT_EQ(rowText(frame.screen, 18), line(" \xB3       Your NAME, INITIALS, or other ID (Max=11 char.): ___________", 77) + "\xB3  ");
      EXPECT_EQ(rowText(frame.screen, 19), " \xC0" + std::string(75, '\xC4') + "\xD9  ");
      EXPECT_EQ(rowText(frame.screen, 22), std::string(80, ' '));
    }
  }
  ASSERT_GE(shownAt, 0);
  EXPECT_EQ(clearedAt - shownAt, ticksToNanos(4) + ticksToNanos(16));
}

TEST(Tmlog, TooLongProgramWithTrailingBlanks) {
  Session session;
  // Even without its twenty trailing blanks the value has 13 characters, one over the limit, so
  // dropping them does not save it. The ledger that follows answers the second asking.
  session.lines({"js", "abcdefghijklm" + std::string(20, ' '), "ledger", "", "", ""}).run();
  EXPECT_EQ(session.records(), "\"03-14-1988\",\"START= 09:05\",\"JS\",\"LEDGER\",\"\",135,0\r\n");
  bool shown = false;
  for (const Frame& frame : session.platform.frames()) {
    shown = shown || rowText(frame.screen, 22, 24, 56) == "Too many characters.  Limit is 12";
  }
  EXPECT_TRUE(shown);
}

TEST(Tmlog, RejectedLineIsRetypedBelowTheFrame) {
  Session session;
  session.lines({"a,b"});
  session.platform.type("js\r", 5000 * ms);
  session.lines({"ledger", "", "", ""}).run();
  // An unquoted comma is refused on the row below the field, over the frame's bottom edge: the
  // message takes 16 columns and the edge shows again from column 17. Typing goes on in row 20,
  // while the refused text stays in the field.
  const ScreenModel& retyping = session.screenWhere(
      [](const ScreenModel& s) { return s.cursorVisible && s.cursorRow == 20 && s.cursorColumn == 2; });
  EXPECT_EQ(rowText(retyping, 19, 1, 17), "?Redo from start\xC4");
  EXPECT_EQ(rowText(retyping, 20, 1, 2), "  ");
  EXPECT_EQ(rowText(retyping, 18, 59, 61), "A,B");
}

TEST(Tmlog, AppendsToAnEarlierLog) {
  Session session;
  // This record is 51 bytes long with its CR LF and the new one 52. The new record overwrites the
  // old mark, and 51 + 52 + 1 = 104 bytes still fit the one block of 128.
  std::string earlier = "\"03-13-1988\",\"START= 08:00\",\"JS\",\"LEDGER\",\"\",60,0\r\n";
  std::vector<std::uint8_t> log = bytesOf(earlier);
  log.push_back(0x1A);
  log.resize(128, 0);
  session.platform.files.put("PRGTIM.DTA", log);
  session.lines({"js", "ledger", "", "", ""}).run();
  std::string expected = earlier + "\"03-14-1988\",\"START= 09:05\",\"JS\",\"LEDGER\",\"\",135,0\r\n\x1a";
  expected.resize(128, '\0');
  EXPECT_EQ(session.log(), expected);
}

TEST(Tmlog, TwoRunsAfterOneStart) {
  Session session;
  session.lines({"js", "ledger", "", "", ""}).run();
  ScriptedPlatform& p = session.platform;
  // A run does not use up the start record, so the second counts from 09:05 again: 11:50 is minute
  // 710, and 710 - 545 = 165. The time logged by the first run is not taken off.
  p.clock.minute = 50;
  for (const char* typed : {"js", "ledger", "", "", ""}) p.type(std::string(typed) + "\r", 100 * ms);
  testing::run(p, runTmlog);
  EXPECT_EQ(session.records(),
            "\"03-14-1988\",\"START= 09:05\",\"JS\",\"LEDGER\",\"\",135,0\r\n"
            "\"03-14-1988\",\"START= 09:05\",\"JS\",\"LEDGER\",\"\",165,0\r\n");
}

TEST(Tmlog, StartRecordFailuresComeBeforeAnythingIsShown) {
  std::vector<std::uint8_t> zeros(10 * 1024 * 1024, 0);
  std::vector<std::uint8_t> junk;
  for (int i = 0; i < 50; ++i) {
    // The length must be given, because the literal begins with a zero byte and would otherwise
    // make an empty string. Fifty rounds of eight bytes give 400.
    for (char c : std::string("\0\xff\x1b[2J\"\r\n", 8)) junk.push_back(static_cast<std::uint8_t>(c));
  }
  auto withDate = [](const std::string& date) {
    return startRecordFile("\"" + date + "\",\"START= 09:05\",545\r\n");
  };
  // Cuts or pads a copy of the bytes with zeros and then sets one of them. Passing at equal to
  // length changes the length alone, as the cases one byte short and one byte too long do.
  auto changed = [](std::vector<std::uint8_t> bytes, std::size_t length, std::size_t at, std::uint8_t byte) {
    bytes.resize(length, 0);
    if (at < length) bytes[at] = byte;
    return bytes;
  };
  const std::vector<std::uint8_t> written = startRecordFile(exampleStart);
  struct Case {
    const char* name;
    // Without a value no file is put there, which serves the missing file and also the link, set
    // up from its own flag.
    std::optional<std::vector<std::uint8_t>> startFile;
    // The text on row 2 of the screen. It is a different wording from the diagnostic, and the loop
    // checks both.
    std::string report;
    std::string diagnostic;  // the line on standard error
    bool link = false;       // TMSTRT.DTA a symbolic link
  };
  // Many faults share this diagnostic, and the address on the screen tells two groups apart:
  // 0010:0009 for an empty file, a lone mark or nothing but zeros, and 0040:0002 for contents that
  // break the record's form.
  const std::string pastEnd = "tmlog: TMSTRT.DTA: Input past end (run tmstart again)";
  const std::string damaged = "Input past end at address 0040:0002";
  // An accepted record is one block of 128 bytes: three items with no blanks between them, CR LF,
  // the mark, then zeros. The minute is a whole number from 0 to 1440 without leading zeros and
  // must agree with the start text, so 24:00 goes with 1440 and not with 0. 1E30 is still read and
  // then rejected as a minute; 1E39 is already an overflow. The date's zero byte sits in a split
  // literal because \0 followed by 1 would be read as one octal escape.
  const Case cases[] = {
      {"missing", std::nullopt, "File not found at address 0020:0003", "tmlog: TMSTRT.DTA: No such file or directory (run tmstart when the job begins)"},
      {"a link", std::nullopt, "Disk Media Error at address 0020:0003", "tmlog: TMSTRT.DTA: Too many levels of symbolic links (check the disk and the file, then run tmlog again)", true},
      {"empty", std::vector<std::uint8_t>{}, "Input past end at address 0010:0009", pastEnd},
      {"only the mark", std::vector<std::uint8_t>{0x1A}, "Input past end at address 0010:0009", pastEnd},
      {"fraction minute", startRecordFile("\"03-14-1988\",\"START= 09:05\",545.5\r\n"), damaged, pastEnd},
      {"minute too large", startRecordFile("\"03-14-1988\",\"START= 09:05\",99999\r\n"), damaged, pastEnd},
      {"negative minute", startRecordFile("\"03-14-1988\",\"START= 09:05\",-5\r\n"), damaged, pastEnd},
      {"quote in the date", startRecordFile("03-14\"1988,\"START= 09:05\",545\r\n"), damaged, pastEnd},
      {"line feed in the start", startRecordFile("\"03-14-1988\",\"START=\n09:05\",545\r\n"), damaged, pastEnd},
      {"overflowing minute", startRecordFile("\"03-14-1988\",\"START= 09:05\",1E39\r\n"), "Overflow at address 0010:0002", "tmlog: TMSTRT.DTA: Overflow (run tmstart again)"},
      {"ten megabytes of zero bytes", zeros, "Input past end at address 0010:0009", pastEnd},
      {"binary junk", junk, damaged, pastEnd},
      {"minute beyond a day", startRecordFile("\"03-14-1988\",\"START= 09:05\",1441\r\n"), damaged, pastEnd},
      {"elapsed time overflowing", startRecordFile("\"03-14-1988\",\"START= 09:05\",1E30\r\n"), damaged, pastEnd},
      {"no such day", withDate("13-45-1988"), damaged, pastEnd},
      {"date of 90 characters", withDate(std::string(90, 'd')), damaged, pastEnd},
      {"date of 600 characters", [] {
         std::vector<std::uint8_t> bytes = bytesOf("\"" + std::string(600, 'd') + "\",\"START= 09:05\",545\r\n\x1a");
         bytes.resize(768, 0);
         return bytes;
       }(), damaged, pastEnd},
      {"start text of 5000 characters", [] {
         std::vector<std::uint8_t> bytes = bytesOf("\"03-14-1988\",\"START= " + std::string(4993, 'x') + "\",545\r\n\x1a");
         bytes.resize(5120, 0);
         return bytes;
       }(), damaged, pastEnd},
      {"zero byte in the date", withDate(std::string("03-14-\0" "1988", 11)), damaged, pastEnd},
      {"quoted comma in the date", withDate("03,14-1988"), damaged, pastEnd},
      {"escape sequences in the date", withDate("\x1b[2J\x1b]0;x\x1b\\"), damaged, pastEnd},
      {"start text not the minute's", startRecordFile("\"03-14-1988\",\"START= 09:05\",546\r\n"), damaged, pastEnd},
      {"24:00 as minute 0", startRecordFile("\"03-14-1988\",\"START= 24:00\",0\r\n"), damaged, pastEnd},
      {"minute with a leading zero", startRecordFile("\"03-14-1988\",\"START= 09:05\",0545\r\n"), damaged, pastEnd},
      {"blank before an item", startRecordFile("\"03-14-1988\", \"START= 09:05\",545\r\n"), damaged, pastEnd},
      {"no CR LF", startRecordFile("\"03-14-1988\",\"START= 09:05\",545"), damaged, pastEnd},
      {"a fourth item", startRecordFile("\"03-14-1988\",\"START= 09:05\",545,1\r\n"), damaged, pastEnd},
      {"a byte after the mark", changed(written, 128, 100, 'x'), damaged, pastEnd},
      {"a byte in the last place", changed(written, 128, 127, 0x1A), damaged, pastEnd},
      {"one byte short", changed(written, 127, 127, 0), damaged, pastEnd},
      {"one block and a zero byte", changed(written, 129, 129, 0), damaged, pastEnd},
      {"ten megabytes after the block", changed(written, 10 * 1024 * 1024, 200, 'j'), damaged, pastEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform;
    platform.clock = ClockReading{1988, 3, 14, 11, 20, 0, 0};
    if (c.startFile) platform.files.put("TMSTRT.DTA", *c.startFile);
    if (c.link) platform.files.putLink("TMSTRT.DTA");
    // An answer is waiting, yet rows 16 and 25, where the frame and the comma note would stand,
    // must stay blank: the record is checked before the dialogue begins.
    platform.type("js\r");
    testing::run(platform, runTmlog);
    const ScreenModel& last = platform.lastScreen();
    EXPECT_EQ(rowText(last, 2), line(c.report));
    EXPECT_EQ(platform.exitStatus(), 1);
    EXPECT_EQ(platform.errorLines(), std::vector<std::string>{c.diagnostic});
    for (int row : {1, 3, 16, 25}) EXPECT_EQ(rowText(last, row), std::string(80, ' '));
    // The report is on row 2 and the cursor ends two rows below it, as it also does after a failed
    // append, where the rows are 3 and 5.
    EXPECT_EQ(last.cursorRow, 4);
    EXPECT_EQ(last.cursorColumn, 1);
    EXPECT_FALSE(platform.files.exists("PRGTIM.DTA"));
    EXPECT_FALSE(platform.files.anyHandleOpen());
    if (c.startFile) {
      EXPECT_EQ(platform.files.bytes("TMSTRT.DTA"), *c.startFile);
    }
  }
}

TEST(Tmlog, BreakInAFieldEndsWithoutARecord) {
  Session session;
  session.lines({"js"});
  // Ctrl-C in the middle of a word. The seven characters of the notice overwrite the start of the
  // frame's bottom edge, so column 8 still shows the edge. The status 130 is 128 plus 2, the
  // number of SIGINT.
  session.platform.type("led\x03");
  session.run();
  const ScreenModel& last = session.platform.lastScreen();
  EXPECT_EQ(rowText(last, 19, 1, 8), "*Break*\xC4");
  EXPECT_EQ(last.cursorRow, 20);
  EXPECT_FALSE(session.platform.files.exists("PRGTIM.DTA"));
  EXPECT_FALSE(session.platform.files.anyHandleOpen());
  EXPECT_TRUE(session.platform.released());
  EXPECT_EQ(session.platform.exitStatus(), 130);
  EXPECT_TRUE(session.platform.errorLines().empty());

  Session outside;
  outside.lines({"js"});
  // The NAME is entered after 100 ms, so at 500 ms the run is waiting for the PROGRAM with nothing
  // typed. A break from outside must end it just as the key does.
  outside.platform.breakAt(outside.platform.now() + 500 * ms);
  outside.run();
  EXPECT_EQ(rowText(outside.platform.lastScreen(), 19, 1, 7), "*Break*");
  EXPECT_FALSE(outside.platform.files.exists("PRGTIM.DTA"));
  EXPECT_EQ(outside.platform.exitStatus(), 130);
}

TEST(Tmlog, TerminationSignalEndsAsTheBreakWithoutTheWord) {
  // In a field, and in the pause of a too-long message.
  for (const std::string& typed : {std::string("abc"), std::string("abcdefghijkl\r")}) {
    SCOPED_TRACE(typed);
    Session session;
    session.platform.type(typed);
    // The text arrives at 100 ms and the signal at 300 ms, so it strikes while the field is open
    // in the first case and while the message stands in the second.
    session.platform.endSignalAt(session.platform.now() + 300 * ms, 15);
    session.platform.type("d\r", 2000 * ms);  // never taken
    session.run();
    const ScreenModel& last = session.platform.lastScreen();
    EXPECT_EQ(rowText(last, 19, 1, 2), " \xC0") << "no word over the frame";
    EXPECT_EQ(last.cursorRow, 20);
    EXPECT_EQ(last.cursorColumn, 1);
    EXPECT_EQ(rowText(last, 20), std::string(80, ' '));
    EXPECT_FALSE(session.platform.files.exists("PRGTIM.DTA"));
    EXPECT_TRUE(session.platform.released());
  }
}

TEST(Tmlog, CapitalsLock) {
  Session session;
  session.platform.keyboardLockSettable = true;  // a Linux console: the lock is set, letters come as typed
  // Capitals are typed and capitals are logged; with the swap used in the other tests these names
  // would come out in small letters.
  session.lines({"JS", "LEDGER", "", "", ""}).run();
  EXPECT_TRUE(session.platform.keyboardLockSet());
  EXPECT_EQ(session.records(), "\"03-14-1988\",\"START= 09:05\",\"JS\",\"LEDGER\",\"\",135,0\r\n");
}

// Answers from a pipe or a file come from no keyboard: no case swap, and a
// keyboard lock is not touched.
TEST(Tmlog, PipedAnswersAreTakenAsTheyAre) {
  Session session;
  session.platform.keysFromKeyboard = false;
  session.platform.keyboardLockSettable = true;
  // A line feed ends an answer here, where the keyboard sends a carriage return. Ledger keeps its
  // mixed case, and 30 minutes off 135 leave 105.
  for (const char* answer : {"JS\n", "Ledger\n", "Month End\n", "0\n", "30\n"}) session.platform.type(answer);
  session.run();
  EXPECT_FALSE(session.platform.keyboardLockSet());
  EXPECT_EQ(session.records(), "\"03-14-1988\",\"START= 09:05\",\"JS\",\"Ledger\",\"Month End\",105,30\r\n");
}

// The terminal entry's keys reach the editor, and the keypad types hours and
// minutes after smkx: digits as ESC O p-y, Enter as ESC O M.
TEST(Tmlog, EntryKeysAndTheApplicationKeypad) {
  Session session;
  session.platform.entry.found = true;
  // The delete key gets a sequence other than the usual \x1b[3~, so the editor can know it only by
  // taking its keys from the terminal entry.
  session.platform.entry.keys = {{"kdch1", "\x1b[99~"}};
  const std::string left = "\x1b[D", keypadEnter = "\x1bOM";
  session.platform.type("js\r");
  // Four steps left from the end of ledxger put the cursor on the x, and the delete key takes it
  // out, leaving ledger.
  session.platform.type("ledxger" + left + left + left + left + "\x1b[99~\r");
  session.platform.type("\r");
  session.platform.type("\x1bOq" + keypadEnter);            // 1 hour
  // In the range p to y the letter q is 1 and u is 5, so the answers are 1 hour and 15 minutes: 75
  // non-business minutes, and 135 - 75 = 60 for business.
  session.platform.type("\x1bOq\x1bOu" + keypadEnter);     // 15 minutes
  session.run();
  EXPECT_EQ(session.records(), "\"03-14-1988\",\"START= 09:05\",\"JS\",\"LEDGER\",\"\",60,75\r\n");
}

TEST(Tmlog, AppendFailureIsReportedOnTheClearedScreen) {
  Session session;
  // The long comment makes this record 101 bytes. The new one takes 76, and with the mark that is
  // 178, too much for one block, so the append needs a second block that the full disk cannot
  // give.
  std::vector<std::uint8_t> log =
      bytesOf("\"03-13-1988\",\"START= 08:00\",\"JS\",\"LEDGER\",\"" + std::string(50, 'c') + "\",60,0\r\n");
  log.push_back(0x1A);
  log.resize(128, 0);
  session.platform.files.put("PRGTIM.DTA", log);
  session.platform.files.setCapacity(128 + 128);  // the start record and the log: full
  session.lines({"js", "ledger", "abcdefghijklmnopqrstuvwx", "", ""}).run();
  const ScreenModel& last = session.platform.lastScreen();
  EXPECT_EQ(rowText(last, 3), line("Disk full at address 0020:0009"));
  EXPECT_EQ(last.cursorRow, 5);
  // A failed append must leave the earlier log byte for byte as it was, with its mark and padding.
  EXPECT_EQ(session.platform.files.bytes("PRGTIM.DTA"), log);
  EXPECT_FALSE(session.platform.files.anyHandleOpen());
  EXPECT_EQ(session.platform.exitStatus(), 1);
  EXPECT_EQ(session.platform.errorLines(),
            std::vector<std::string>{
                "tmlog: PRGTIM.DTA: No space left on device (free some space on the disk, then run tmlog again)"});
}

}  // namespace
}  // namespace timelog

namespace timelog {
namespace {

// A start-time record file in the shape of a directory.
TEST(Tmlog, OddStartRecordFiles) {
  ScriptedPlatform directory;
  directory.files.putDirectory("TMSTRT.DTA");
  // No keys are queued: the run must end on the bad record before it asks for anything. The report
  // is the one a symbolic link gets, but the diagnostic names a different cause.
  testing::run(directory, runTmlog);
  EXPECT_EQ(rowText(directory.lastScreen(), 2), line("Disk Media Error at address 0020:0003"));
  EXPECT_EQ(directory.errorLines(),
            std::vector<std::string>{"tmlog: TMSTRT.DTA: Not a regular file (check the disk and the file, then run tmlog again)"});
}

TEST(Tmlog, OddUsageLogs) {
  const std::string record = "\"03-14-1988\",\"START= 09:05\",\"JS\",\"LEDGER\",\"\",135,0\r\n";
  auto ofLength = [](std::size_t length) {
    std::vector<std::uint8_t> bytes(length, 'a');
    // Puts a line feed at each 50th byte. Lengths of 127, 128 and 129 therefore end in a letter,
    // leaving a last line without an end.
    for (std::size_t i = 49; i < length; i += 50) bytes[i] = '\n';
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> log;
    std::size_t at;      // where the record goes
    std::size_t length;  // the log's length afterwards
  };
  const Case cases[] = {
      {"127 bytes, no mark", ofLength(127), 127, 256},
      {"128 bytes, no mark", ofLength(128), 128, 256},
      {"129 bytes, no mark", ofLength(129), 129, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    session.platform.files.put("PRGTIM.DTA", c.log);
    session.lines({"js", "ledger", "", "", ""}).run();
    const std::string log = session.log();
    // CR LF, the 52-byte record and the mark add 55 bytes, so the three logs grow to 182, 183 and
    // 184 bytes and are padded to two blocks. The lengths lie just below, on and just above a
    // block's edge, and the old bytes must be kept in full.
    EXPECT_EQ(log.size(), c.length);
    EXPECT_EQ(log.substr(0, c.at), std::string(c.log.begin(), c.log.end()).substr(0, c.at));
    // The last line had no line end: it is given one.
    EXPECT_EQ(log.substr(c.at, record.size() + 3), "\r\n" + record + "\x1a");
  }

  // The two failures come at different points of the append, which the last digit of the address
  // shows. A directory has no bytes to compare, so that check is made for the unreadable log
  // alone.
  for (bool directory : {false, true}) {
    SCOPED_TRACE(directory ? "a directory" : "unreadable");
    Session session;
    std::vector<std::uint8_t> log = ofLength(200);
    if (directory) {
      session.platform.files.putDirectory("PRGTIM.DTA");
    } else {
      session.platform.files.put("PRGTIM.DTA", log);
      session.platform.files.failNamed("read PRGTIM.DTA", 1, EIO);
    }
    session.lines({"js", "ledger", "", "", ""}).run();
    // Reported below the last entry, before the screen is cleared.
    EXPECT_EQ(rowText(session.platform.lastScreen(), 20),
              line(directory ? "Disk Media Error at address 0020:0004" : "Disk Media Error at address 0020:0005"));
    if (!directory) {
      EXPECT_EQ(session.platform.files.bytes("PRGTIM.DTA"), log);
    }
    EXPECT_FALSE(session.platform.files.anyHandleOpen());
  }
}

}  // namespace
}  // namespace timelog

namespace timelog {
namespace {

// Without a screen every text shown is one plain line, in order: no frame,
// no guides, no blanks.
TEST(Tmlog, PlainLinesWithoutAScreen) {
  Session session;
  session.platform.terminal = false;
  // The 26 letters are refused as a PROGRAM, and 9 hours are refused as more than the 135 minutes
  // elapsed. The second pair, empty and 30, is accepted, giving 105,30.
  session.lines({"js", "abcdefghijklmnopqrstuvwxyz", "ledger", "", "9", "", "", "30"}).run();
  const std::vector<std::string> expected = {
      "03-14-1988",
      "Please note: COMMAS are NOT permitted in data entries",
      "Your NAME, INITIALS, or other ID (Max=11 char.):",
      "NAME: JS",
      "NAME of PROGRAM you were using (Max=12 char):",
      "Too many characters.  Limit is 12",
      "NAME of PROGRAM you were using (Max=12 char):",
      "PROGRAM: LEDGER",
      "COMMENTS (Max=24 char.  Hit <enter> to SKIP):",
      "COMMENTS:",
      "Elapsed time for LEDGER:  2 Hrs. 15 Min.",
      "How much of this time was for NON-BUSINESS purposes?",
      "Hrs. <enter>",
      "Min. <enter>",
      "Hitting <enter> twice",
      "credits ALL of the use-time",
      "as `BUSINESS USE'",
      "Please redo last input....",
      "Hrs. <enter>",
      "Min. <enter>",
      "Hitting <enter> twice",
      "credits ALL of the use-time",
      "as `BUSINESS USE'",
  };
  // Compared as a whole, so an extra or blank line fails too. COMMENTS: has lost the blanks it
  // ends with on the screen, and after the refusal the prompts and the hint come again but not the
  // question above them, as on the screen.
  EXPECT_EQ(session.platform.plainLines(), expected);
  EXPECT_EQ(session.records(), "\"03-14-1988\",\"START= 09:05\",\"JS\",\"LEDGER\",\"\",105,30\r\n");
  EXPECT_EQ(session.platform.exitStatus(), 0);
}

}  // namespace
}  // namespace timelog

namespace timelog {
namespace {

const std::string waitNotice = "Waiting for PRGTIM.DTA: another run is writing it (Ctrl-C to quit)";
const std::string expectedRecord = "\"03-14-1988\",\"START= 09:05\",\"JS\",\"LEDGER\",\"\",135,0\r\n";

// The whole row has to match, so a notice with remains of other text behind it does not count as
// shown.
bool showsNotice(const ScreenModel& screen) { return rowText(screen, 25) == line(waitNotice); }

// A session whose log another run holds for `held` from the last Enter.
struct LockedSession : Session {
  std::int64_t waitStart = 0;
  // With log false there is no file beforehand, so the run has to create the log itself and then
  // finds it locked. Otherwise the log holds just its mark and no records.
  explicit LockedSession(std::int64_t held, bool log = true) {
    if (log) platform.files.put("PRGTIM.DTA", std::vector<std::uint8_t>{0x1A});
    lines({"js", "ledger", "", "", ""});
    // Queuing keys does not move the clock, so now() is still the moment the typing is counted
    // from.
    waitStart = platform.now() + 500 * ms;  // the last Enter: lines() types 100 ms apart from 100 ms
    platform.files.lockedByAnotherRunUntil("PRGTIM.DTA", waitStart + held);
  }
};

TEST(Tmlog, LockWaitSaysSoAfterASecondAndClearsTheWord) {
  // The lock is tried every 50 ms. A dropped key off that beat leaves the
  // word at one second all the same, and a lock freed between two tries is
  // taken at the next.
  LockedSession session(2530 * ms);
  session.platform.typeAt(session.waitStart + 330 * ms, "9\r");      // dropped
  session.platform.typeAt(session.waitStart + 1500 * ms, "\x1b[A");  // dropped
  session.run();
  ASSERT_EQ(session.platform.exitStatus(), 0);
  EXPECT_EQ(session.records(), expectedRecord);
  const std::vector<Frame>& frames = session.platform.frames();
  auto firstNotice = std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return showsNotice(f.screen); });
  ASSERT_NE(firstNotice, frames.end()) << "the notice was never shown";
  EXPECT_EQ(firstNotice->at, session.waitStart + 1000 * ms) << "shown a second after the wait began";
  // The notice stands in plain 0x07 across the row, unlike the comma note, which had 0x70 on that
  // same row.
  expectAttr(firstNotice->screen, 25, 1, 80, 0x07);
  // The rest of the screen is the dialogue's last screen, the cursor where it was.
  const ScreenModel& before = std::prev(firstNotice)->screen;
  // Stepping back one frame is possible because the dialogue has been shown by then, so the notice
  // cannot be the first frame.
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(rowText(firstNotice->screen, row), rowText(before, row)) << row;
  EXPECT_EQ(firstNotice->screen.cursorRow, before.cursorRow);
  EXPECT_EQ(firstNotice->screen.cursorColumn, before.cursorColumn);
  auto cleared = std::find_if(firstNotice, frames.end(), [](const Frame& f) { return !showsNotice(f.screen); });
  ASSERT_NE(cleared, frames.end());
  // The lock is freed at 2530 ms, between the tries at 2500 and 2550, so the second of these gets
  // it and the notice goes at that moment.
  EXPECT_EQ(cleared->at, session.waitStart + 2550 * ms) << "cleared when the lock is granted";
  EXPECT_EQ(rowText(cleared->screen, 25), rowText(before, 25));
  EXPECT_EQ(rowText(cleared->screen, 11), rowText(before, 11)) << "cleared on the dialogue's screen";
  EXPECT_TRUE(std::none_of(cleared, frames.end(), [](const Frame& f) { return showsNotice(f.screen); }));
  EXPECT_TRUE(session.platform.terminationHeld());

  // A wait shorter than a second has no word.
  LockedSession brief(999 * ms);
  // Freed at 999 ms, the lock is taken by the try at 1000 ms, the very moment the notice would be
  // due. The try has to come before the notice, or the word would flash up for nothing.
  brief.run();
  EXPECT_EQ(brief.records(), expectedRecord);
  EXPECT_TRUE(std::none_of(brief.platform.frames().begin(), brief.platform.frames().end(),
                           [](const Frame& f) { return showsNotice(f.screen); }));
}

TEST(Tmlog, LockWaitEndsAsABreak) {
  struct Case {
    const char* name;
    bool log;        // a log there before; else this run created it
    // When this is 0 the next field chooses between the two kinds of break.
    int signal;      // 0: Ctrl-C typed
    bool outside;    // SIGINT from outside instead of the key
    // 128 plus the signal's number: 2 for SIGINT and Ctrl-C, 15 for SIGTERM, 1 for SIGHUP.
    int status;
  };
  const Case cases[] = {
      {"Ctrl-C", true, 0, false, 130},
      {"Ctrl-C, log created meanwhile", false, 0, false, 130},
      {"SIGINT", true, 0, true, 130},
      {"SIGTERM", true, 15, false, 143},
      {"SIGHUP", true, 1, false, 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lock lasts a minute and the event comes after 1.8 seconds, so the run ends while still
    // waiting and with the notice on screen.
    LockedSession session(60'000 * ms, c.log);
    std::int64_t at = session.waitStart + 1800 * ms;
    if (c.signal != 0) {
      session.platform.endSignalAt(at, c.signal);
    } else if (c.outside) {
      session.platform.breakAt(at);
    } else {
      // The x is dropped as any key is during the wait, but the Ctrl-C arriving with it must still
      // be noticed.
      session.platform.typeAt(at, "x\x03");
    }
    session.run();
    EXPECT_EQ(session.platform.exitStatus(), c.status);
    // A log that this run created stays behind with no bytes at all, not even a mark, because the
    // run never got the lock on it. The test of signals before the hold shows the other outcome,
    // where the lock was granted.
    EXPECT_EQ(session.log(), c.log ? std::string("\x1a") : std::string()) << "no record; the file kept";
    EXPECT_FALSE(session.platform.files.anyHandleOpen());
    EXPECT_FALSE(session.platform.terminationHeld());
    EXPECT_TRUE(session.platform.released());
    EXPECT_TRUE(session.platform.errorLines().empty());
    const ScreenModel& last = session.platform.lastScreen();
    // The clock has not moved past the event, so the run ends at once instead of waiting for a
    // further try or a pause.
    EXPECT_EQ(session.platform.now(), at);
    // Row 25 as before the wait; the word on the row after the last entry,
    // as a break in the dialogue leaves it.
    EXPECT_EQ(rowText(last, 25), line("    " + std::string(70, ' ')));
    EXPECT_EQ(rowText(last, 20, 1, 7), c.signal == 0 ? "*Break*" : "       ");
    EXPECT_EQ(last.cursorRow, 21);
    EXPECT_EQ(last.cursorColumn, 1);
  }
}

TEST(Tmlog, LockWaitNoticeAsAPlainLine) {
  LockedSession session(1500 * ms);
  session.platform.terminal = false;
  session.run();
  EXPECT_EQ(session.records(), expectedRecord);
  const std::vector<std::string>& plain = session.platform.plainLines();
  ASSERT_FALSE(plain.empty());
  // The wait goes on for half a second after the notice, with more tries, but the line is printed
  // once. Taking it away on a screen has no counterpart here, so it stays the last line.
  EXPECT_EQ(std::count(plain.begin(), plain.end(), waitNotice), 1);
  EXPECT_EQ(plain.back(), waitNotice);
}

// The hold of the signals is where a run commits to its record: a signal
// noticed before it ends the run without one; one after it waits and is
// dropped, and the status is the record's.
TEST(Tmlog, SignalsBeforeTheHoldEndTheRunAfterItAreDropped) {
  struct Case {
    const char* name;
    // In nanoseconds, like the platform's other times, so 1 is the smallest step after the Enter
    // and separates the last case from the first by nothing else.
    std::int64_t after;  // from the last Enter
    int signal;          // 0: SIGINT
    bool record;
    int status;
  };
  const Case cases[] = {
      {"SIGTERM with the last Enter", 0, 15, false, 143},
      {"SIGHUP with the last Enter", 0, 1, false, 129},
      {"SIGINT with the last Enter", 0, 0, false, 130},
      {"SIGTERM once the record is begun", 1, 15, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    session.lines({"js", "ledger", "", "", ""});
    // Five lines typed 100 ms apart put the last Enter at 500 ms. A signal at that same instant
    // still counts as coming before the hold.
    std::int64_t at = session.platform.now() + 500 * ms + c.after;
    if (c.signal != 0) {
      session.platform.endSignalAt(at, c.signal);
    } else {
      session.platform.breakAt(at);
    }
    session.run();
    EXPECT_EQ(session.platform.exitStatus(), c.status);
    // The log this run created and found empty under its lock is taken
    // away again when the run ends first.
    ASSERT_EQ(session.platform.files.exists("PRGTIM.DTA"), c.record);
    if (c.record) {
      // The record is 52 bytes long, the mark takes one more, and 75 zeros complete the 128.
      EXPECT_EQ(session.log(), expectedRecord + "\x1a" + std::string(128 - expectedRecord.size() - 1, '\0'));
    }
    // The hold is seen exactly in the case that wrote a record, which ties the two together.
    EXPECT_EQ(session.platform.terminationHeld(), c.record);
  }
}

}  // namespace
}  // namespace timelog

namespace timelog {
namespace {

// TIMELOG_DIR names the directory of both files: the start record is read
// there and the record appended to the log there; unset or empty, the
// current directory's.
TEST(Tmlog, FilesInTheDataDirectory) {
  struct Case {
    std::optional<std::string> value;
    const char* start;
    const char* log;
  };
  // An empty value acts as if the variable were unset, and a closing slash must not change the
  // path that results.
  const Case cases[] = {{std::nullopt, "TMSTRT.DTA", "PRGTIM.DTA"},
                        {"", "TMSTRT.DTA", "PRGTIM.DTA"},
                        {"/data", "/data/TMSTRT.DTA", "/data/PRGTIM.DTA"},
                        {"/data/", "/data/TMSTRT.DTA", "/data/PRGTIM.DTA"}};
  // The directory's record starts an hour later than the current one's.
  const std::string later = "\"03-14-1988\",\"START= 10:05\",605\r\n";
  // Both directories have a start record in every case, so the start time in the log tells which
  // one was read: 11:20 less 10:05 is 680 - 605 = 75, and less 30 it leaves 45, against 135 - 30 =
  // 105 for the current directory.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("unset"));
    Session session;
    if (c.value) session.platform.environment["TIMELOG_DIR"] = *c.value;
    session.platform.files.putDirectory("/data");
    session.platform.files.put("/data/TMSTRT.DTA", startRecordFile(later));
    session.lines({"js", "ledger", "", "", "30"}).run();
    EXPECT_EQ(session.platform.exitStatus(), 0);
    EXPECT_TRUE(session.platform.errorLines().empty());
    const bool there = std::string(c.log) != "PRGTIM.DTA";
    std::string bytes = std::string("\"03-14-1988\",\"START= ") + (there ? "10:05" : "09:05") +
                        "\",\"JS\",\"LEDGER\",\"\"," + (there ? "45" : "105") + ",30\r\n\x1a";
    bytes.resize(128, '\0');
    const auto& log = session.platform.files.bytes(c.log);
    EXPECT_EQ(std::string(log.begin(), log.end()), bytes);
    // The log must turn up in the chosen directory and not in the other as well.
    EXPECT_EQ(session.platform.files.exists("PRGTIM.DTA"), !there);
    EXPECT_EQ(session.platform.files.exists("/data/PRGTIM.DTA"), there);
    EXPECT_EQ(session.platform.files.bytes(c.start), startRecordFile(there ? later : exampleStart));
  }
}

// The messages name a data file by its path in the directory; one that is
// no directory ends the run before the screen or a file is touched.
TEST(Tmlog, DataDirectoryMessages) {
  struct Case {
    const char* value;
    int status;
    std::vector<std::string> diagnostics;
    std::vector<std::string> operations;  // from the first; empty: not checked
  };
  // /empty can be used as a directory but lacks the start record, so that run gets as far as
  // reporting on the screen. The other three fail on the directory itself, and their message names
  // the variable and its value instead of a data file.
  const Case cases[] = {
      {"/empty", 1, {"tmlog: /empty/TMSTRT.DTA: No such file or directory (run tmstart when the job begins)"}, {}},
      {"/nope", 1, {"tmlog: TIMELOG_DIR '/nope': No such file or directory"}, {"searchdir /nope"}},
      {"/notes", 1, {"tmlog: TIMELOG_DIR '/notes': Not a directory"}, {"searchdir /notes"}},
      {"/locked", 1, {"tmlog: TIMELOG_DIR '/locked': Permission denied"}, {"searchdir /locked"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Session session;
    // The Session has put a good start record in the current directory, so a run that fell back on
    // it would succeed and fail this test.
    session.platform.environment["TIMELOG_DIR"] = c.value;
    session.platform.files.putDirectory("/empty");
    session.platform.files.put("/notes", bytesOf("notes"));
    session.platform.files.putDirectory("/locked");
    session.platform.files.failNamed("searchdir /locked", 1, EACCES);
    session.lines({"js", "ledger", "", "", "30"}).run();
    EXPECT_EQ(session.platform.exitStatus(), c.status);
    EXPECT_EQ(session.platform.errorLines(), c.diagnostics);
    EXPECT_FALSE(session.platform.files.exists("PRGTIM.DTA"));
    EXPECT_FALSE(session.platform.files.exists(std::string(c.value) + "/PRGTIM.DTA"));
    if (!c.operations.empty()) {
      // The list is compared in full: looking up the directory must be the one file operation of
      // the run, so nothing was opened, created or locked.
      EXPECT_EQ(session.platform.files.operations(), c.operations);
      EXPECT_TRUE(session.platform.frames().empty());
    } else {
      EXPECT_EQ(rowText(session.platform.lastScreen(), 2), line("File not found at address 0020:0003"));
    }
    // The platform is given back in each case, even where no frame was ever shown.
    EXPECT_TRUE(session.platform.released());
  }
}

}  // namespace
}  // namespace timelog
