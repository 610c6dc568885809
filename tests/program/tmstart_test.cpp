/*
 * Runs runTmstart on a ScriptedPlatform whose clock, environment and files are set beforehand,
 * then checks what the run left behind: record bytes, drawn frames, exit status, error lines and
 * disk operations. Setup has to come before testing::run, and each run gets a new platform, so no
 * file or planned failure carries over to another case. On the normal path one clock reading
 * yields the date, the time text and the minutes since midnight, which must agree between the
 * screen and TMSTRT.DTA. The failure tests replay that path with one disk operation or the data
 * directory made to fail.
 */
#include "tmstart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "scripted_platform.h"

namespace timelog {
namespace {

using testing::bytesOf;
using testing::rowText;
using testing::ScriptedPlatform;
using testing::startRecordFile;

// Takes the time first so that the date can default; a case that gives only a time therefore
// expects 03-07-1986. ClockReading itself is filled date first.
ClockReading at(int hour, int minute, int second, int hundredths, int year = 1986, int month = 3, int day = 7) {
  return ClockReading{year, month, day, hour, minute, second, hundredths};
}

// The screen shown while the record is written: the three lines.
const ScreenModel& displayed(const ScriptedPlatform& platform) { return platform.frames().front().screen; }

TEST(Tmstart, WorkedExamples) {
  struct Case {
    ClockReading clock;
    const char* startText;
    int startMinutes;
    const char* thirdLine;
  };
  // The cases pin the rounding: hundredths of 50 or more carry into the next second, and the
  // minute is then cut, not rounded. So 9:59:59.50 becomes 10:00 and 600 minutes, while
  // 12:00:30.00 stays 12:00. At the end of the day 23:59:59.70 carries to 24:00 and 1440, not back
  // to zero, and the date stays the same. The third line keeps hour 0 as 0:05 A.M., says NOON only
  // for minute 720 and shows 1440 as 12:00 P.M.
  const Case cases[] = {
      {at(0, 5, 10, 0), "START= 00:05", 5, "START TIME = 0:05 A.M."},
      {at(9, 5, 29, 49), "START= 09:05", 545, "START TIME = 9:05 A.M."},
      {at(9, 59, 59, 50), "START= 10:00", 600, "START TIME = 10:00 A.M."},
      {at(12, 0, 30, 0), "START= 12:00", 720, "START TIME = 12:00 NOON"},
      {at(12, 1, 0, 0), "START= 12:01", 721, "START TIME = 12:01 P.M."},
      {at(13, 45, 0, 0), "START= 13:45", 825, "START TIME = 1:45 P.M."},
      {at(23, 59, 12, 0), "START= 23:59", 1439, "START TIME = 11:59 P.M."},
      {at(23, 59, 59, 70), "START= 24:00", 1440, "START TIME = 12:00 P.M."},
      {at(10, 14, 59, 50), "START= 10:15", 615, "START TIME = 10:15 A.M."},
      {at(0, 0, 0, 0), "START= 00:00", 0, "START TIME = 0:00 A.M."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startText);
    ScriptedPlatform platform;
    platform.clock = c.clock;
    // An earlier record is put in place so that the byte comparison below also proves that nothing
    // of it survives the run.
    platform.files.put("TMSTRT.DTA", bytesOf("an earlier record, never read"));
    testing::run(platform, runTmstart, "tmstart");

    // One line of two quoted fields and a bare number, ended by CR LF; the first case gives
    // "03-07-1986","START= 00:05",5.
    std::string line = std::string("\"03-07-1986\",\"") + c.startText + "\"," + std::to_string(c.startMinutes) + "\r\n";
    EXPECT_EQ(platform.files.bytes("TMSTRT.DTA"), startRecordFile(line));

    const ScreenModel& shown = displayed(platform);
    // The expected rows are padded to the full 80 columns, here 31 + 16 + 33, so stray text on
    // either side fails the comparison too.
    EXPECT_EQ(rowText(shown, 6), std::string(31, ' ') + "DATE: 03-07-1986" + std::string(33, ' '));
    EXPECT_EQ(rowText(shown, 10), std::string(31, ' ') + "WRITING START TIME" + std::string(31, ' '));
    std::string third = c.thirdLine;
    // The third line starts in column 30 whatever its length; only the padding on the right
    // varies, as 29 + 51 makes 80.
    EXPECT_EQ(rowText(shown, 12), std::string(29, ' ') + third + std::string(51 - third.size(), ' '));
    EXPECT_EQ(shown.cursorRow, 13);
    EXPECT_EQ(shown.cursorColumn, 1);
    for (int row : {1, 5, 7, 9, 11, 13, 25}) EXPECT_EQ(rowText(shown, row), std::string(80, ' '));
    for (const Cell& cell : shown.cells) EXPECT_EQ(cell.attr, 0x07);

    // By the end the three lines must be gone again: a blank screen with a visible cursor in row
    // 2, the platform released and no file handle left open.
    const ScreenModel& last = platform.lastScreen();
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(last, row), std::string(80, ' '));
    EXPECT_EQ(last.cursorRow, 2);
    EXPECT_EQ(last.cursorColumn, 1);
    EXPECT_TRUE(last.cursorVisible);
    EXPECT_TRUE(platform.released());
    EXPECT_FALSE(platform.files.anyHandleOpen());
  }
}

TEST(Tmstart, DateText) {
  struct Case {
    ClockReading clock;
    const char* date;
  };
  // Month and day keep their leading zero and the year its four digits, also past 1999. The time
  // is fixed at 8:00, so the rest of the record is the same in each case.
  for (Case c : {Case{at(8, 0, 0, 0, 1999, 12, 31), "12-31-1999"}, Case{at(8, 0, 0, 0, 2000, 1, 1), "01-01-2000"},
                 Case{at(8, 0, 0, 0, 1980, 1, 1), "01-01-1980"}, Case{at(8, 0, 0, 0, 2101, 7, 4), "07-04-2101"}}) {
    SCOPED_TRACE(c.date);
    ScriptedPlatform platform;
    platform.clock = c.clock;
    testing::run(platform, runTmstart, "tmstart");
    EXPECT_EQ(platform.files.bytes("TMSTRT.DTA"),
              startRecordFile(std::string("\"") + c.date + "\",\"START= 08:00\",480\r\n"));
    // Columns count from 1 and both ends are included: 32 to 47 are the 16 characters of "DATE: "
    // and the date.
    EXPECT_EQ(rowText(displayed(platform), 6, 32, 47), std::string("DATE: ") + c.date);
  }
}

// Every disk operation of a run, failed in turn with each error class.
TEST(Tmstart, DiskFailures) {
  const auto old = startRecordFile("\"01-02-1986\",\"START= 07:00\",420\r\n");
  // A run without failures supplies the operations to fail. The index used below is a position in
  // this list, so the probe needs the same old record and clock as the failing runs.
  ScriptedPlatform probe;
  probe.files.put("TMSTRT.DTA", old);
  probe.clock = at(9, 5, 0, 0);
  testing::run(probe, runTmstart, "tmstart");
  const std::vector<std::string> expectedOperations = {"remove TMSTRT.DTA", "create TMSTRT.DTA",
                                                       "reserve TMSTRT.DTA", "write TMSTRT.DTA",
                                                       "sync TMSTRT.DTA",   "syncdir .",
                                                       "close TMSTRT.DTA"};
  // The loop below relies on this order: indexes 0 and 1 belong to the open, 2 to 5 to putting the
  // block on the disk, and 6 is the close. A mismatch ends the test here, since the indexes would
  // then stand for other operations.
  ASSERT_EQ(probe.files.operations(), expectedOperations);

  struct ErrorClass {
    int error;
    const char* atDelete;
    const char* atCreate;
    const char* atClose;  // when the block cannot be put on the disk
  };
  // The same errno can give a different message depending on the step: ENOSPC reads "Disk Media
  // Error" at the delete, "Too many files" at the create and "Disk full" once the block is being
  // written.
  const ErrorClass classes[] = {{ENOSPC, "Disk Media Error", "Too many files", "Disk full"},
                                {EROFS, "Disk Write Protect", "Disk Write Protect", "Disk Write Protect"},
                                {ENXIO, "Disk not Ready", "Disk not Ready", "Disk not Ready"},
                                {EIO, "Disk Media Error", "Disk Media Error", "Disk Media Error"},
                                {EEXIST, "Disk Media Error", "Too many files", "Disk Media Error"}};
  for (std::size_t index = 0; index < expectedOperations.size(); ++index) {
    for (const ErrorClass& e : classes) {
      SCOPED_TRACE(expectedOperations[index] + " errno " + std::to_string(e.error));
      ScriptedPlatform platform;
      platform.files.put("TMSTRT.DTA", old);
      platform.clock = at(9, 5, 0, 0);
      platform.files.failOperation(index, e.error);
      testing::run(platform, runTmstart, "tmstart");
      const ScreenModel& last = platform.lastScreen();
      bool atOpen = index < 2;
      std::string message = index == 0 ? e.atDelete : index == 1 ? e.atCreate : e.atClose;
      bool closeItself = index == expectedOperations.size() - 1;
      if (closeItself) {
        // The record is durable before the close: the run ends as a normal
        // one, with a warning that names the file and the reason.
        EXPECT_EQ(rowText(last, 3), std::string(80, ' '));
        EXPECT_EQ(platform.exitStatus(), 0);
        EXPECT_FALSE(platform.files.anyHandleOpen());
        EXPECT_EQ(platform.errorLines(), std::vector<std::string>{"tmstart: warning: TMSTRT.DTA: closing: " +
                                                                   std::string(std::strerror(e.error)) +
                                                                   " (what was written is on the disk)"});
        EXPECT_EQ(platform.files.bytes("TMSTRT.DTA").size(), 128u);
        continue;
      }
      // Reports from the open stand below the three lines; from the close,
      // on the cleared screen.
      int row = atOpen ? 14 : 3;
      std::string report = rowText(last, row);
      // The text " at address " takes 12 characters and the address after it 9, which are not
      // compared. The blank rest therefore starts at message.size() + 21 and is 59 -
      // message.size() long, to fill 80 columns.
      EXPECT_EQ(report.substr(0, message.size() + 12), message + " at address ");
      EXPECT_EQ(report.substr(message.size() + 21), std::string(59 - message.size(), ' '));
      EXPECT_EQ(last.cursorRow, row + 2);
      // Columns 30 to 51 hold the 22 characters of the third line, which shows whether the screen
      // was cleared before the report.
      EXPECT_EQ(rowText(last, 12, 30, 51), atOpen ? "START TIME = 9:05 A.M." : std::string(22, ' '));
      EXPECT_TRUE(platform.released());
      EXPECT_FALSE(platform.files.anyHandleOpen());
      EXPECT_EQ(platform.exitStatus(), 1);
      // Standard error names the file and the system's own reason.
      ASSERT_EQ(platform.errorLines().size(), 1u);
      const std::string& diagnostic = platform.errorLines()[0];
      // Only the start and the end of the diagnostic are fixed; the advice between them may differ
      // from one error to another.
      std::string named = std::string("tmstart: TMSTRT.DTA: ") + std::strerror(e.error) + " (";
      EXPECT_EQ(diagnostic.substr(0, named.size()), named);
      EXPECT_TRUE(diagnostic.ends_with(", then run tmstart again)")) << diagnostic;
      // What is left of the record depends on how far the run came: the old one if the delete
      // failed, no file if the create failed, and an empty file if a later step failed before the
      // record was durable.
      if (index == 0) {
        EXPECT_EQ(platform.files.bytes("TMSTRT.DTA"), old);  // not yet deleted
      } else if (index == 1) {
        EXPECT_FALSE(platform.files.exists("TMSTRT.DTA"));
      } else {
        EXPECT_TRUE(platform.files.bytes("TMSTRT.DTA").empty());
      }
    }
  }
}

}  // namespace
}  // namespace timelog

namespace timelog {
namespace {

// TIMELOG_DIR names the directory the record is written in; unset or empty,
// it is the current directory's, whose record is otherwise left alone.
TEST(Tmstart, RecordInTheDataDirectory) {
  struct Case {
    std::optional<std::string> value;
    const char* file;
    const char* directory;  // the one synced
  };
  // An unset and an empty value are separate cases with the same result. A trailing slash must be
  // neither doubled in the file's path nor kept in the name of the synced directory.
  const Case cases[] = {{std::nullopt, "TMSTRT.DTA", "."},
                        {"", "TMSTRT.DTA", "."},
                        {"/data", "/data/TMSTRT.DTA", "/data"},
                        {"/data/", "/data/TMSTRT.DTA", "/data"},
                        {"rel", "rel/TMSTRT.DTA", "rel"}};
  const auto here = startRecordFile("\"01-02-1986\",\"START= 07:00\",420\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("unset"));
    ScriptedPlatform platform;
    platform.clock = at(9, 5, 0, 0);
    if (c.value) platform.environment["TIMELOG_DIR"] = *c.value;
    platform.files.putDirectory("/data");
    platform.files.putDirectory("rel");
    platform.files.put("TMSTRT.DTA", here);
    testing::run(platform, runTmstart, "tmstart");
    EXPECT_EQ(platform.exitStatus(), 0);
    EXPECT_TRUE(platform.errorLines().empty());
    EXPECT_EQ(platform.files.bytes(c.file), startRecordFile("\"03-07-1986\",\"START= 09:05\",545\r\n"));
    const std::vector<std::string>& done = platform.files.operations();
    // The directory that gets synced has to be the one holding the record, or the new name would
    // not be durable.
    EXPECT_NE(std::find(done.begin(), done.end(), std::string("syncdir ") + c.directory), done.end());
    if (std::string(c.file) != "TMSTRT.DTA") {
      // The directory is checked before the other operations, under the value exactly as given, so
      // "/data/" keeps its slash here.
      EXPECT_EQ(done.front(), "searchdir " + *c.value);
      EXPECT_EQ(platform.files.bytes("TMSTRT.DTA"), here);
    }
  }
}

// A value that is no directory ends the run before the screen or a file is
// touched, with one line that names it.
TEST(Tmstart, DataDirectoryThatIsNone) {
  struct Case {
    const char* value;
    const char* diagnostic;
  };
  // Three ways to fail: a path that was never put, a path that is a plain file, and a directory
  // whose search is made to fail with EACCES.
  const Case cases[] = {{"/nope", "tmstart: TIMELOG_DIR '/nope': No such file or directory"},
                        {"/notes", "tmstart: TIMELOG_DIR '/notes': Not a directory"},
                        {"/locked", "tmstart: TIMELOG_DIR '/locked': Permission denied"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ScriptedPlatform platform;
    platform.clock = at(9, 5, 0, 0);
    platform.environment["TIMELOG_DIR"] = c.value;
    platform.files.put("/notes", bytesOf("notes"));
    platform.files.putDirectory("/locked");
    platform.files.failNamed("searchdir /locked", 1, EACCES);
    testing::run(platform, runTmstart, "tmstart");
    EXPECT_EQ(platform.exitStatus(), 1);
    EXPECT_EQ(platform.errorLines(), std::vector<std::string>{c.diagnostic});
    // The search is the sole operation, so no record was removed or created, and no frame was
    // drawn.
    EXPECT_EQ(platform.files.operations(), std::vector<std::string>{std::string("searchdir ") + c.value});
    EXPECT_TRUE(platform.frames().empty());
    EXPECT_TRUE(platform.released());
  }
}

}  // namespace
}  // namespace timelog
