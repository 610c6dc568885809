/*
 * Runs the whole of tmedit in memory and compares the exact bytes it leaves in the log, the
 * journal, the copy and the error text. A fixture test starts from a log of two records, queues
 * what the editor will do to the copy, calls run() and then looks at the fake disk. The queue must
 * be filled before the run, while disk and host keep their state between runs of one test, so a
 * second run meets the journal of the first. The crash test at the end builds its own disks and
 * replays the journal to check it against the log.
 */
#include "run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "crash_states.h"
#include "fake_disk.h"
#include "file_lock.h"
#include "journal.h"
#include "log_copy.h"
#include "record_files.h"
#include "scripted_editor_host.h"

namespace timelog::edit {
namespace {

using testing::bytesOf;
using testing::FakeDisk;
using testing::ScriptedEditorHost;

// One log line without its line end. `minutes` carries the last two fields, so "105,30" completes
// the seven fields a record must have.
std::string record(const std::string& date, const std::string& start, const std::string& program,
                   const std::string& minutes) {
  return "\"" + date + "\",\"START= " + start + "\",\"JS\",\"" + program + "\",\"\"," + minutes;
}

// The three records follow each other without overlap: this one starts at 09:05 and its 135
// minutes end at 11:20, before the next at 11:30, which ends at 12:15. Cases below that want an
// overlap warning rely on these times.
const std::string first = record("03-14-1988", "09:05", "LEDGER", "105,30");
const std::string second = record("03-14-1988", "11:30", "CAD", "45,0");
const std::string third = record("03-15-1988", "08:00", "WP", "30,0");

// The log as the logger leaves it: each record and CR LF, the mark, zero
// bytes to the end of its 128-byte block.
std::string logOf(const std::vector<std::string>& records) {
  std::string data;
  for (const std::string& r : records) data += r + "\r\n";
  data += "\x1A";
  // The size here already counts the mark. For the first and second records it is 53 + 48 + 1 =
  // 102, so 26 zero bytes follow; the outer remainder keeps a log that ends exactly on a block
  // from getting 128 more.
  data.append((128 - data.size() % 128) % 128, '\0');
  return data;
}

std::string textOf(const FakeDisk& disk, const std::string& name) {
  // A missing file gives a text no log or journal here has, so a comparison fails readably, and a
  // test can also expect the absence.
  if (!disk.exists(name)) return "(none)";
  const auto& bytes = disk.bytes(name);
  return {bytes.begin(), bytes.end()};
}

// A pause that never waits; the user ends the wait at once when asked to.
struct NoPause : LockPause {
  std::int64_t time = 0;
  bool userEnds = false;
  std::int64_t now() override { return time; }
  bool pause() override {
    // Time moves on only when someone pauses, so a wait that measures time makes progress without
    // any real delay.
    time += 600;
    return !userEnds;
  }
};

struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
};

class Tmedit : public ::testing::Test {
 protected:
  // There is no journal yet, so the first correction a test installs is number 1.
  void SetUp() override { disk.put("PRGTIM.DTA", bytesOf(logOf({first, second}))); }

  // The streams are new for each call, so an Outcome holds the messages of its own run alone.
  // Without arguments the run corrects the default log.
  Outcome run(std::vector<std::string> args = {}) {
    std::ostringstream out, err;
    Outcome outcome;
    outcome.status = runTmedit(args, disk, host, pause, out, err);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
  }
  // An editor run that replaces one text of the copy with another.
  void editorReplaces(const std::string& from, const std::string& to, int status = 0) {
    // An editor run is a function from the text of the copy to the text saved, paired with the
    // editor's exit status; no value means the editor left the copy as it was.
    host.editorRuns.push_back({[from, to](const std::string& text) -> std::optional<std::string> {
                                 std::string edited = text;
                                 // `from` must occur in the copy: replace throws when find gives
                                 // npos. Only the first occurrence is changed.
                                 edited.replace(edited.find(from), from.size(), to);
                                 return edited;
                               },
                               status});
  }
  // Saves the given text whatever the copy held, for edits easier to write out than to describe as
  // a replacement.
  void editorSaves(const std::string& text) {
    host.editorRuns.push_back({[text](const std::string&) -> std::optional<std::string> { return text; }, 0});
  }

  // Declared before host, which is built from it; members are initialised in the order of their
  // declaration.
  FakeDisk disk;
  ScriptedEditorHost host{disk};
  NoPause pause;
};

// The copy's name holds a running number and the log's name. Number 1 fits a test's first run;
// WhatNowAtATerminal shows later runs of the same host getting 2 and 3.
const std::string copyName = "/tmp/tmedit-1-PRGTIM.DTA.txt";

TEST_F(Tmedit, AFieldChangedIsInstalledAndJournaled) {
  // The value has an argument in it and must reach the host as one command, not be taken as the
  // name of a program.
  host.environment["EDITOR"] = "vi -n";
  editorReplaces("\"CAD\"", "\"PCB\"");
  const Outcome outcome = run();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(host.commands, std::vector<std::string>{"vi -n"});
  EXPECT_EQ(host.copyName, copyName);
  const std::string changed = record("03-14-1988", "11:30", "PCB", "45,0");
  EXPECT_EQ(textOf(disk, "PRGTIM.DTA"), logOf({first, changed}));
  // The hunk numbers records from 1, so the second record changed in place is -2 +2. The journal
  // has LF line ends and holds the records without the CR LF they have in the log.
  EXPECT_EQ(textOf(disk, "PRGTIM.JNL"),
            "correction 1 of PRGTIM.DTA\n"
            "date: 2027-01-04 10:12:03 +0100\n"
            "user: js\n"
            "@@ -2 +2 @@\n"
            "-" + second + "\n"
            "+" + changed + "\n"
            "end of correction 1\n");
  EXPECT_FALSE(disk.exists(copyName)) << "the copy goes once installed";
  EXPECT_EQ(outcome.err, "tmedit: PRGTIM.DTA: correction 1 installed, recorded in PRGTIM.JNL\n");
}

// The copy holds the records one a line with LF ends, nothing else of the
// log; and it is the person's alone.
TEST_F(Tmedit, TheCopyIsTheRecordsAlone) {
  std::string seen;
  unsigned mode = 0;
  host.editorRuns.push_back({[&](const std::string& text) -> std::optional<std::string> {
                               seen = text;
                               // Read while the editor is open, because an edit without changes
                               // removes the copy before run() returns.
                               mode = disk.file(copyName)->mode;
                               return std::nullopt;
                             },
                             0});
  const Outcome outcome = run();
  EXPECT_EQ(seen, first + "\n" + second + "\n");
  EXPECT_EQ(mode, 0600u) << "the copy is the person's alone";
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "tmedit: PRGTIM.DTA: no changes\n");
  EXPECT_EQ(textOf(disk, "PRGTIM.DTA"), logOf({first, second}));
  // An edit that changes nothing leaves no entry, so correction numbers count real changes.
  EXPECT_FALSE(disk.exists("PRGTIM.JNL"));
  EXPECT_FALSE(disk.exists(copyName));
  EXPECT_EQ(host.commands, std::vector<std::string>{"vi"}) << "no VISUAL, EDITOR or editor: vi";
}

TEST_F(Tmedit, TheEditorChosenAsGitChoosesIt) {
  // The order is VISUAL, EDITOR, a program named editor on the path, then vi. An empty variable
  // counts as unset: in the second case the empty VISUAL lets vim through, and in the third both
  // are empty and editor is taken.
  const struct {
    const char* visual;
    const char* editor;
    bool editorOnPath;
    const char* expected;
  } cases[] = {{"nano", "vim", true, "nano"}, {"", "vim", true, "vim"}, {"", "", true, "editor"}, {"", "", false, "vi"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // A new host for each case, so that commands holds the one command of that case. The edits
    // save nothing, which lets all the cases share one log.
    ScriptedEditorHost chooser(disk);
    chooser.environment = {{"VISUAL", c.visual}, {"EDITOR", c.editor}};
    chooser.editorOnPath = c.editorOnPath;
    chooser.editorRuns.push_back({[](const std::string&) { return std::optional<std::string>(); }, 0});
    std::ostringstream out, err;
    EXPECT_EQ(runTmedit({}, disk, chooser, pause, out, err), 0);
    EXPECT_EQ(chooser.commands, std::vector<std::string>{c.expected});
  }
}

// A line that is no record stops the install: without a terminal the copy
// is kept and named; at a terminal the person edits again or gives up.
TEST_F(Tmedit, ABadLineIsListedAndNothingTypedIsLost) {
  // Dropping the last field leaves six of the seven. The record is the second line of the copy,
  // which is the line number the message gives.
  editorReplaces(",45,0", ",45");
  Outcome outcome = run();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, copyName + ":2: not 7 fields\ntmedit: PRGTIM.DTA is untouched; your copy is kept in " +
                             copyName + "\n");
  EXPECT_EQ(textOf(disk, "PRGTIM.DTA"), logOf({first, second}));
  EXPECT_TRUE(disk.exists(copyName));
  EXPECT_FALSE(disk.exists("PRGTIM.JNL"));
}

// A control byte would end the log (the end mark) or break its lines: such a
// line is refused before it is read as a record; an anomaly is a warning.
TEST_F(Tmedit, TheCopysLinesAsTheLogsRulesTakeThem) {
  // Position 20 falls inside the quoted start field, just after the equals sign, so the control
  // byte sits where a quoted text might otherwise have let it pass. The job at 11:40 starts before
  // the second record ends at 12:15 and overlaps it; the one at 12:30 does not, so its negative
  // minutes are the first thing said.
  const struct {
    std::string line;
    int status;
    std::string said;
  } cases[] = {
      {third.substr(0, 20) + "\x1A" + third.substr(20), 1, ":3: a control character in the line"},
      {third.substr(0, 20) + "\t" + third.substr(20), 1, ":3: a control character in the line"},
      {record("03-14-1988", "11:40", "WP", "5,0"), 0, ":3: job overlaps the previous one"},
      {record("03-14-1988", "12:30", "WP", "5,-1"), 0, ":3: negative non-business minutes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    // The cases with a mere warning are installed, so the log is put back before each case.
    disk.put("PRGTIM.DTA", bytesOf(logOf({first, second})));
    // The name is cleared because each run makes a copy with a new number; the expected message
    // then uses the name the host saw in this run.
    host.copyName.clear();
    editorSaves(first + "\n" + second + "\n" + c.line + "\n");
    const Outcome outcome = run();
    EXPECT_EQ(outcome.status, c.status);
    const std::string expected = (c.status == 0 ? "tmedit: warning: " : "") + host.copyName + c.said + "\n";
    // Only the beginning is compared, since what follows differs between a refusal and an install.
    EXPECT_EQ(outcome.err.substr(0, expected.size()), expected) << outcome.err;
    // The log is unchanged exactly when the status is not 0: a warning must not stop the install.
    EXPECT_EQ(textOf(disk, "PRGTIM.DTA") == logOf({first, second}), c.status != 0);
  }
}

TEST_F(Tmedit, WhatNowAtATerminal) {
  host.terminal = true;
  {
    SCOPED_TRACE("edit again, then a good copy");
    editorSaves(first + "\nnonsense\n");
    editorSaves(first + "\n" + third + "\n");
    // The empty answer brings the question again, and "e" then opens the second editor run. Both
    // runs edit the same copy, so this block uses up number 1 alone.
    host.answers = {"", "e"};
    const Outcome outcome = run();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(host.questions.size(), 2u) << "an answer that is neither e nor x asks again";
    EXPECT_EQ(host.questions[0], "What now? (e)dit again, e(x)it without saving ");
    EXPECT_EQ(textOf(disk, "PRGTIM.DTA"), logOf({first, third}));
  }
  // An answer without a value stands for Ctrl-C at the question. It ends with 130 and keeps the
  // edit, whereas "x" is a decision to drop it and ends with 1.
  for (const std::optional<std::string>& answer : {std::optional<std::string>("x"), std::optional<std::string>()}) {
    SCOPED_TRACE(answer.value_or("Ctrl-C"));
    const std::string before = textOf(disk, "PRGTIM.DTA");
    editorSaves("nonsense\n");
    host.answers = {answer};
    const Outcome outcome = run();
    EXPECT_EQ(outcome.status, answer ? 1 : 130);
    EXPECT_EQ(textOf(disk, "PRGTIM.DTA"), before);
    // The block above took copy 1, so the run answered with x has copy 2 and the one ended by
    // Ctrl-C copy 3.
    const std::string copy = "/tmp/tmedit-" + std::to_string(answer ? 2 : 3) + "-PRGTIM.DTA.txt";
    EXPECT_EQ(disk.exists(copy), !answer) << "x gives the edit up; after Ctrl-C the edit is kept";
  }
}

// Records the logger appends while the copy is open follow the edited ones.
TEST_F(Tmedit, ARecordAppendedWhileEditingIsKept) {
  const std::string appended = testing::recordOfLength(40);
  host.editorRuns.push_back({[&](const std::string& text) -> std::optional<std::string> {
                               // Appended after the copy was made, so the text the editor sees
                               // does not contain this record; the install has to find it in the
                               // log itself.
                               testing::appendOne(disk, appended);
                               return text.substr(text.find('\n') + 1);  // the first record removed
                             },
                             0});
  const Outcome outcome = run();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // recordOfLength gives the record with its CR LF, which logOf adds again, so the last two bytes
  // are cut.
  EXPECT_EQ(textOf(disk, "PRGTIM.DTA"), logOf({second, appended.substr(0, appended.size() - 2)}));
  // The hunk tells only what the person did: one line gone at 1, nothing in its place. The
  // appended record is no part of the correction.
  EXPECT_NE(textOf(disk, "PRGTIM.JNL").find("@@ -1 +0,0 @@\n-" + first + "\n"), std::string::npos);
}

TEST_F(Tmedit, AnotherCorrectionMeanwhileRefusesThisOne) {
  host.editorRuns.push_back({[&](const std::string& text) -> std::optional<std::string> {
                               // The second record, which the copy was made from, is no longer in
                               // the log. Unlike an append, this leaves no way to tell where the
                               // edited lines belong, so the install refuses.
                               disk.file("PRGTIM.DTA")->bytes = bytesOf(logOf({first, third}));
                               return text + third + "\n";
                             },
                             0});
  const Outcome outcome = run();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "tmedit: PRGTIM.DTA: changed by another correction while you edited; your copy is kept in " +
                             copyName + "\n");
  EXPECT_EQ(textOf(disk, "PRGTIM.DTA"), logOf({first, third}));
  EXPECT_EQ(textOf(disk, copyName), first + "\n" + second + "\n" + third + "\n");
}

TEST_F(Tmedit, LogsTheLoggerWouldRefuseAreRefused) {
  {
    SCOPED_TRACE("hidden data after the mark's block");
    // The log of one record is 54 bytes with its mark and is filled to 128, so the extra record
    // starts at byte 128, the place the message names.
    disk.put("PRGTIM.DTA", bytesOf(logOf({first}) + third + "\r\n"));
    const Outcome outcome = run();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "tmedit: PRGTIM.DTA: data after the end mark at byte 128 (run tmreport --check)\n");
    // The refusal comes before the editor opens, so nobody types an edit that could not be
    // installed.
    EXPECT_TRUE(host.commands.empty());
  }
  {
    SCOPED_TRACE("other hard links");
    disk.put("PRGTIM.DTA", bytesOf(logOf({first})));
    // The second name would go on showing the old records once a corrected log took the place of
    // the first.
    disk.putSecondName("PRGTIM.DTA", "BACKUP.DTA");
    const Outcome outcome = run();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "tmedit: PRGTIM.DTA: has other hard links; a corrected log would leave them behind\n");
    // Dropped so that the next block is refused for its symbolic link and not for this one.
    disk.drop("BACKUP.DTA");
  }
  {
    SCOPED_TRACE("a symbolic link");
    disk.putLink("PRGTIM.DTA");
    const Outcome outcome = run();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "tmedit: PRGTIM.DTA: is a symbolic link; correct the file it names\n");
  }
  {
    SCOPED_TRACE("no log");
    disk.drop("PRGTIM.DTA");
    const Outcome outcome = run();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "tmedit: PRGTIM.DTA: No such file or directory; PRGTIM.DTA is untouched\n");
  }
}

TEST_F(Tmedit, UndoTakesTheLastCorrectionBack) {
  editorReplaces("\"CAD\"", "\"PCB\"");
  ASSERT_EQ(run().status, 0);
  const std::string appended = testing::recordOfLength(40);
  testing::appendOne(disk, appended);
  const std::string kept = appended.substr(0, appended.size() - 2);
  // An undo is a correction of its own with the next number and a line naming the one it takes
  // back. The journal grows and correction 1 stays in it, so a further undo takes back correction
  // 2.
  Outcome outcome = run({"--undo"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(textOf(disk, "PRGTIM.DTA"), logOf({first, second, kept})) << "the record appended since stays";
  const std::string journal = textOf(disk, "PRGTIM.JNL");
  EXPECT_NE(journal.find("correction 2 of PRGTIM.DTA\ndate: 2027-01-04 10:12:03 +0100\nuser: js\nundoes: 1\n"),
            std::string::npos)
      << journal;
  // The corrected line changed again outside tmedit: the undo of the undo
  // finds it no longer as it was written.
  disk.file("PRGTIM.DTA")->bytes = bytesOf(logOf({first, third, kept}));
  outcome = run({"--undo"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "tmedit: PRGTIM.DTA: correction 2 cannot be undone: line 2 is no longer as it wrote it\n");
  EXPECT_EQ(textOf(disk, "PRGTIM.DTA"), logOf({first, third, kept}));
}

TEST_F(Tmedit, NothingToUndo) {
  const Outcome outcome = run({"--undo"});
  EXPECT_EQ(outcome.status, 1);
  // The message names the journal, not the log, since it is the journal that has no entry.
  EXPECT_EQ(outcome.err, "tmedit: PRGTIM.JNL: no correction to undo\n");
}

// An entry whose install did not land is marked by the next run, so the
// journal never claims what the log does not show.
TEST_F(Tmedit, AnInstallThatDidNotLandIsMarked) {
  editorReplaces("\"CAD\"", "\"PCB\"");
  ASSERT_EQ(run().status, 0);
  const std::string journal = textOf(disk, "PRGTIM.JNL");
  // The journal now claims correction 1 while the log shows the records from before it.
  disk.file("PRGTIM.DTA")->bytes = bytesOf(logOf({first, second}));  // the old log, as a crash may leave it
  editorReplaces("\"LEDGER\"", "\"WP\"");
  const Outcome outcome = run();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string after = textOf(disk, "PRGTIM.JNL");
  // The journal is only added to: the old entry stays byte for byte and the mark comes after it.
  ASSERT_EQ(after.substr(0, journal.size()), journal);
  // The mark with its line end is 28 characters; the 29th is the first letter of the next entry,
  // so nothing stands between them. That entry is number 2, as a marked entry keeps its number.
  EXPECT_EQ(after.substr(journal.size(), 29), "not installed: correction 1\nc");
  EXPECT_NE(after.find("correction 2 of PRGTIM.DTA"), std::string::npos);
}

TEST_F(Tmedit, TheLockWaitIsSaidAndCtrlCEndsIt) {
  disk.clock = [&] { return pause.time; };
  // Far beyond any time this test reaches, so the lock is never given up and only the pause can
  // end the wait.
  disk.lockedByAnotherRunUntil("PRGTIM.DTA", 1 << 30);
  pause.userEnds = false;
  host.editorRuns.clear();
  std::ostringstream out, err;
  struct EndsAfterANotice : LockPause {
    std::int64_t time = 0;
    std::int64_t now() override { return time; }
    bool pause() override {
      time += 600;
      // The wait goes on at 600, 1200 and 1800 and ends at 2400, long enough for the notice to
      // come, and it must come just once.
      return time < 2000;
    }
  } endsLater;
  // The disk and the pause must read the same clock, or the lock's end and the wait would be
  // measured by different times.
  disk.clock = [&] { return endsLater.time; };
  EXPECT_EQ(runTmedit({}, disk, host, endsLater, out, err), 130);
  EXPECT_EQ(err.str(), "Waiting for PRGTIM.DTA: another run is writing it (Ctrl-C to quit)\n");
  EXPECT_TRUE(host.commands.empty());
  EXPECT_EQ(textOf(disk, "PRGTIM.DTA"), logOf({first, second}));
}

// Ctrl-C while the install waits for the lock: the log untouched, the edit
// kept and named.
TEST_F(Tmedit, CtrlCAtTheInstallKeepsTheEdit) {
  struct EndsAtTheSecondWait : LockPause {
    std::int64_t time = 0;
    // Ends the wait at the first pause. Reading the log for the copy finds the lock free and does
    // not pause; the lock is taken only inside the editor run, so the wait that ends is the
    // install's.
    bool pause() override { return false; }
    std::int64_t now() override { return time; }
  } ends;
  host.editorRuns.push_back({[&](const std::string& text) -> std::optional<std::string> {
                               disk.lockedByAnotherRunUntil("PRGTIM.DTA", 1 << 30);
                               return text + third + "\n";
                             },
                             0});
  std::ostringstream out, err;
  EXPECT_EQ(runTmedit({}, disk, host, ends, out, err), 130);
  EXPECT_EQ(err.str(), "tmedit: PRGTIM.DTA is untouched; your copy is kept in " + copyName + "\n");
  EXPECT_EQ(textOf(disk, "PRGTIM.DTA"), logOf({first, second}));
  EXPECT_EQ(textOf(disk, copyName), first + "\n" + second + "\n" + third + "\n");
  EXPECT_FALSE(disk.exists("PRGTIM.JNL"));
}

TEST_F(Tmedit, UsageErrors) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {{{"--frob"}, "tmedit: unknown option '--frob'\n"},
               {{"A", "B"}, "tmedit: one log at a time\n"},
               {{"-"}, "tmedit: a log to correct must be a file, not standard input\n"}};
  for (const auto& c : cases) {
    const Outcome outcome = run(c.args);
    // Status 2 sets a wrong command line apart from a correction that failed, which gives 1.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, c.err + "Try 'tmedit --help' for more information.\n");
  }
  // The usage line with its line end is 29 characters. Help that was asked for goes to the output,
  // not to the errors.
  EXPECT_EQ(run({"--help"}).out.substr(0, 29), "Usage: tmedit [--undo] [LOG]\n");
}

// TIMELOG_DIR names the directory of the log corrected when none is named
// and of its journal; the messages and the journal name the log by its path
// there. Unset or empty, the current directory's; a log named is taken as
// given.
TEST_F(Tmedit, TheLogInTheDataDirectory) {
  const std::string changed = record("03-14-1988", "11:30", "PCB", "45,0");
  struct Case {
    std::optional<std::string> value;
    std::vector<std::string> args;
    const char* log;
  };
  // "/data" and "/data/" must give the same path, with one slash. The last case names a directory
  // that does not exist and still succeeds, because the variable is not looked at when a log is
  // named.
  const Case cases[] = {{std::nullopt, {}, "PRGTIM.DTA"},
                        {"", {}, "PRGTIM.DTA"},
                        {"/data", {}, "/data/PRGTIM.DTA"},
                        {"/data/", {}, "/data/PRGTIM.DTA"},
                        {"/data", {"PRGTIM.DTA"}, "PRGTIM.DTA"},
                        {"/nope", {"PRGTIM.DTA"}, "PRGTIM.DTA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("unset") + (c.args.empty() ? "" : " named"));
    // Both journals go, so that each case starts again at correction 1.
    for (const char* name : {"PRGTIM.JNL", "/data/PRGTIM.JNL"}) disk.drop(name);
    disk.put("PRGTIM.DTA", bytesOf(logOf({first, second})));
    disk.putDirectory("/data");
    disk.put("/data/PRGTIM.DTA", bytesOf(logOf({first, second})));
    // Cleared first, so that the case without a value really runs with the variable unset.
    host.environment.clear();
    if (c.value) host.environment["TIMELOG_DIR"] = *c.value;
    editorReplaces("\"CAD\"", "\"PCB\"");
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string log = c.log;
    const std::string journal = log.substr(0, log.size() - 4) + ".JNL";
    // Both places hold the same log, so a correction made in the wrong one would show here as a
    // change.
    const std::string other = log == "PRGTIM.DTA" ? "/data/PRGTIM.DTA" : "PRGTIM.DTA";
    EXPECT_EQ(outcome.err, "tmedit: " + log + ": correction 1 installed, recorded in " + journal + "\n");
    EXPECT_EQ(textOf(disk, log), logOf({first, changed}));
    EXPECT_EQ(textOf(disk, other), logOf({first, second}));
    // The 17 are the 16 characters before the log's name and the line end after it.
    EXPECT_EQ(textOf(disk, journal).substr(0, 17 + log.size()), "correction 1 of " + log + "\n");
    EXPECT_EQ(textOf(disk, other.substr(0, other.size() - 4) + ".JNL"), "(none)");
  }
}

TEST_F(Tmedit, ADataDirectoryThatIsNone) {
  disk.put("/notes", bytesOf("notes"));
  disk.putDirectory("/locked");
  disk.failNamed("searchdir /locked", 1, EACCES);
  const struct {
    const char* value;
    const char* err;
  } cases[] = {{"/nope", "tmedit: TIMELOG_DIR '/nope': No such file or directory\n"},
               {"/notes", "tmedit: TIMELOG_DIR '/notes': Not a directory\n"},
               {"/locked", "tmedit: TIMELOG_DIR '/locked': Permission denied\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    host.environment["TIMELOG_DIR"] = c.value;
    // The disk records its operations for the whole test, so the count before the run marks where
    // this run's begin.
    const std::size_t before = disk.operations().size();
    const Outcome outcome = run({"--undo"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
    // Looking up the directory is all the run does: neither the log nor the journal is touched
    // once that fails.
    EXPECT_EQ(std::vector<std::string>(disk.operations().begin() + static_cast<std::ptrdiff_t>(before), disk.operations().end()),
              std::vector<std::string>{std::string("searchdir ") + c.value});
    EXPECT_TRUE(host.commands.empty());
  }
  EXPECT_EQ(textOf(disk, "PRGTIM.DTA"), logOf({first, second}));
}

// The log's records after the journal's installed entries, replayed in order
// from the records the journal began with.
std::vector<std::string> replayed(std::vector<std::string> records, const std::string& journalText) {
  const JournalRead journal = readJournal(journalText);
  EXPECT_FALSE(journal.badLine) << journal.badReason;
  for (const Correction& correction : journal.corrections) {
    // A marked entry never reached the log, so the entries after it were made from records without
    // it.
    if (!correction.installed) continue;
    // The line numbers of a hunk refer to the records as the entry before left them, so each
    // result is the start of the next step.
    Applied applied = applyHunks(records, correction.hunks);
    EXPECT_FALSE(applied.refusedAt) << "correction " << correction.number << " does not apply";
    records = applied.records;
  }
  return records;
}

// Cuts the log at its end mark, so that the mark and the zero bytes do not count as a record.
std::vector<std::string> recordsIn(const std::string& log) { return recordsOf(log.substr(0, log.find('\x1A'))); }

// Every state a crash can leave during an install shows the old log or the
// new one, whole; and after the next run, which installs a correction of its
// own, the journal's installed entries replayed give exactly the log.
TEST(TmeditCrash, EveryStateShowsOneLogWholeAndTheJournalAgreesAfterTheNextRun) {
  std::vector<std::string> manyRecords;
  // Twelve records come to 554 bytes, which with the mark fill five blocks of 128, so the install
  // writes more than one block.
  for (int i = 0; i < 12; ++i) manyRecords.push_back(record("03-1" + std::to_string(i % 10) + "-1988", "09:00", "P" + std::to_string(i), "1,0"));
  // The correction crashed: the first record removed, a record added, a
  // record changed.
  using Edit = std::function<std::optional<std::string>(const std::string&)>;
  const Edit removesTheFirst = [](const std::string& text) { return std::optional<std::string>(text.substr(text.find('\n') + 1)); };
  const Edit addsOne = [](const std::string& text) { return std::optional<std::string>(text + third + "\n"); };
  const Edit changesOne = [](const std::string& text) {
    std::string edited = text;
    // The last match is in the last record, near the end of the log.
    edited.replace(edited.rfind("1,0"), 3, "2,0");
    return std::optional<std::string>(edited);
  };
  const struct {
    const char* name;
    std::vector<std::string> records;
    bool journalBefore;
    Edit edit;
  } shapes[] = {{"two records, the first removed", {first, second}, false, removesTheFirst},
                {"two records and a journal, one added", {first, second}, true, addsOne},
                {"several blocks, one changed", manyRecords, false, changesOne}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    FakeDisk disk;
    disk.put("PRGTIM.DTA", bytesOf(logOf(shape.records)));
    NoPause pause;
    std::ostringstream out, err;
    // The records from before any correction. When a journal exists already, the log has moved on
    // from these, and the replay must start here and not from the old log.
    std::vector<std::string> original = shape.records;
    if (shape.journalBefore) {
      ScriptedEditorHost host(disk);
      // Adds the same record the crashed edit adds later, so the new log holds it twice and the
      // replay has to cope with equal lines.
      host.editorRuns.push_back({[](const std::string& text) { return std::optional<std::string>(text + third + "\n"); }, 0});
      ASSERT_EQ(runTmedit({}, disk, host, pause, out, err), 0) << err.str();
    }
    const std::string oldLog = textOf(disk, "PRGTIM.DTA");
    // Files and change count are taken after the preparing run and before the crashed one, so the
    // crash states cover the changes of the second run alone.
    const auto before = disk.regularFiles();
    const std::size_t changesBefore = disk.changes().size();
    ScriptedEditorHost host(disk);
    host.editorRuns.push_back({shape.edit, 0});
    ASSERT_EQ(runTmedit({}, disk, host, pause, out, err), 0) << err.str();
    const std::string newLog = textOf(disk, "PRGTIM.DTA");
    const std::vector<FakeDisk::Change> changes(disk.changes().begin() + static_cast<std::ptrdiff_t>(changesBefore),
                                                disk.changes().end());
    int states = 0;
    for (const testing::DiskCrashState& state : testing::diskCrashStates(before, changes)) {
      ++states;
      SCOPED_TRACE(std::string(testing::crashModeName(state.mode)) + ", " + state.how);
      // No crash may leave the log's name without a file, not even between two steps of the
      // install.
      ASSERT_TRUE(state.files.count("PRGTIM.DTA"));
      const std::string found(state.files.at("PRGTIM.DTA").bytes.begin(), state.files.at("PRGTIM.DTA").bytes.end());
      ASSERT_TRUE(found == oldLog || found == newLog) << "a log that is neither";
      // Each state becomes a disk of its own, holding just the files that survived, as the next
      // run would find them.
      FakeDisk after;
      for (const auto& [name, file] : state.files) after.put(name, file.bytes);
      ScriptedEditorHost next(after);
      next.editorRuns.push_back({[](const std::string& text) {
                                   std::string edited = text;
                                   // Each record has JS as its user, so this edit finds something
                                   // to change in the old log and in the new. The run therefore
                                   // always installs, and has to settle the crashed entry first.
                                   edited.replace(edited.find("JS"), 2, "AB");
                                   return std::optional<std::string>(edited);
                                 },
                                 0});
      std::ostringstream nextOut, nextErr;
      ASSERT_EQ(runTmedit({}, after, next, pause, nextOut, nextErr), 0) << nextErr.str();
      const std::string journal = textOf(after, "PRGTIM.JNL");
      // This fails if an entry that did not land lacks its mark, or if one that did land was
      // marked.
      EXPECT_EQ(replayed(original, journal), recordsIn(textOf(after, "PRGTIM.DTA"))) << journal;
      for (const auto& [name, file] : after.regularFiles()) {
        // A crash can leave the file the install was writing; the next run has to clear it away.
        EXPECT_EQ(name.find(".new"), std::string::npos) << "a new file left beside the log: " << name;
      }
    }
    // Guards against a loop that passes because it had almost no states to check.
    EXPECT_GT(states, 10);
    std::cout << shape.name << ": " << states << " crash states\n";
  }
}

}  // namespace
}  // namespace timelog::edit
