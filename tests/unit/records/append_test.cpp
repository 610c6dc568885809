// The append: where the record goes and what fills its block, the logs it
// refuses or cuts, the lock and the durable order, what a failure leaves;
// then every state a crash can leave.
#include "append.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iostream>
#include <map>
#include <optional>

#include "block_file.h"
#include "crash_states.h"
#include "failure_raised.h"
#include "fake_disk.h"
#include "log_chunks.h"
#include "log_end.h"
#include "record_files.h"
#include "record_line.h"
#include "replace_file.h"

namespace timelog {
namespace {

using testing::appendOne;
using testing::bytesOf;
using testing::FakeDisk;
using testing::recordOfLength;
using testing::withMarkAndFiller;
using Bytes = std::vector<std::uint8_t>;
using Change = FakeDisk::Change;

// An append to `log` is refused as hidden data at `byte`, and the log is
// left as it is.
void expectRefusedAt(FakeDisk& disk, const std::vector<std::uint8_t>& log, std::int64_t byte) {
  disk.put("PRGTIM.DTA", log);
  try {
    appendOne(disk, recordOfLength(20));
    ADD_FAILURE() << "the append was not refused";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind, FailureKind::diskMediaError);
    EXPECT_EQ(diagnosticLine("tmlog", failure), "tmlog: PRGTIM.DTA: data after the end mark at byte " +
                                                    std::to_string(byte) + " (run tmreport --check)");
  }
  EXPECT_EQ(disk.bytes("PRGTIM.DTA"), log);
}

TEST(Append, WhereTheRecordGoesAndWhatFillsTheBlock) {
  std::string r40 = recordOfLength(40);
  struct Case {
    const char* name;
    std::optional<std::vector<std::uint8_t>> before;
    std::string record;
    std::vector<std::uint8_t> after;
  };
  std::vector<std::uint8_t> oldLog = withMarkAndFiller("OLD\r\n", 128, 'f');
  std::vector<std::uint8_t> afterOld = withMarkAndFiller("OLD\r\n" + r40, 128);  // the old filler is not kept

  std::vector<std::uint8_t> editorSaved = bytesOf("EDITED\r\n");  // no mark, 8 bytes
  std::vector<std::uint8_t> afterEditor = withMarkAndFiller("EDITED\r\n" + r40, 128);
  std::vector<std::uint8_t> noLineEnd = bytesOf("EDITED");
  std::vector<std::uint8_t> lineFeedOnly = bytesOf("EDITED\n");
  std::vector<std::uint8_t> zeroPadded = withMarkAndFiller("OLD\r\n", 384);
  std::vector<std::uint8_t> editorPadded = bytesOf("EDITED\r\n");
  editorPadded.resize(300, 0);

  std::vector<std::uint8_t> fullBlock(128, 'x');  // 128 bytes, no mark
  std::vector<std::uint8_t> afterFull = withMarkAndFiller(std::string(128, 'x') + "\r\n" + r40, 256);

  std::string r128 = recordOfLength(128);
  std::vector<std::uint8_t> afterBoundary = withMarkAndFiller(r128, 256);

  std::string r200 = recordOfLength(200);
  std::vector<std::uint8_t> afterSpanning = withMarkAndFiller(r200, 256);

  const Case cases[] = {
      {"missing log", std::nullopt, r40, withMarkAndFiller(r40, 128)},
      {"empty log", std::vector<std::uint8_t>{}, r40, withMarkAndFiller(r40, 128)},
      {"after the old mark", oldLog, r40, afterOld},
      {"last block without a mark", editorSaved, r40, afterEditor},
      {"last line without CR LF", noLineEnd, r40, afterEditor},
      {"last line ended by LF alone", lineFeedOnly, r40, withMarkAndFiller("EDITED\n" + r40, 128)},
      {"zero blocks after the mark", zeroPadded, r40, withMarkAndFiller("OLD\r\n" + r40, 128)},
      {"zero bytes after a log without a mark", editorPadded, r40, afterEditor},
      {"a log of zero bytes", std::vector<std::uint8_t>(128, 0), r40, withMarkAndFiller(r40, 128)},
      {"full last block without a mark", fullBlock, r40, afterFull},
      {"record ends at a block boundary", std::nullopt, r128, afterBoundary},
      {"record over two blocks", std::nullopt, r200, afterSpanning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisk disk;
    if (c.before) disk.put("PRGTIM.DTA", *c.before);
    appendOne(disk, c.record);
    EXPECT_EQ(disk.bytes("PRGTIM.DTA"), c.after);
    EXPECT_FALSE(disk.anyHandleOpen());
  }
}

// Data after the first mark's block that are no unfinished append: the
// append is refused with their place, and the log is left as it is.
TEST(Append, RefusesDataAfterTheEndMark) {
  FakeDisk disk;
  std::vector<std::uint8_t> log = withMarkAndFiller("A\r\n", 128, 'q');
  std::vector<std::uint8_t> second = withMarkAndFiller("B\r\nC\r\n", 128, 'q');
  log.insert(log.end(), 130, 0);
  log.insert(log.end(), second.begin(), second.end());
  expectRefusedAt(disk, log, 258);
  EXPECT_FALSE(disk.anyHandleOpen());
}

// A mark further back than the last blocks, with data after it and no mark
// at the end, still ends the log: the record would be hidden behind it.
TEST(Append, FindsAnEarlierMarkBeyondTheLastBlocks) {
  FakeDisk disk;
  std::vector<std::uint8_t> log = withMarkAndFiller("A\r\n", 128);
  for (int i = 0; i < 200; ++i) {
    std::string line = recordOfLength(64);
    log.insert(log.end(), line.begin(), line.end());
  }
  expectRefusedAt(disk, log, 128);

  // Without the early block the same lines are a log saved by an editor.
  log.erase(log.begin(), log.begin() + 128);
  disk.put("PRGTIM.DTA", log);
  appendOne(disk, recordOfLength(20));
  std::vector<std::uint8_t> after = disk.bytes("PRGTIM.DTA");
  ASSERT_GT(after.size(), log.size() + 10);
  EXPECT_TRUE(std::equal(log.begin(), log.end(), after.begin()));
  EXPECT_EQ(after[log.size() + 20], 0x1A);
}

// A last block that a run left when it died before rewriting the block with
// the old mark is cut off, and the record goes at the old mark; other data
// after the mark's block are refused. A mark only in the last block is the
// end of the log.
TEST(Append, CutsADeadTailOnlyWhenItIsOne) {
  const std::string head = recordOfLength(110);  // the old mark at 110
  const std::vector<std::uint8_t> first = withMarkAndFiller(head, 128);
  auto block = [](std::string text, std::vector<std::uint8_t> rest) {
    std::vector<std::uint8_t> bytes = bytesOf(text);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    bytes.resize(128, 0);
    return bytes;
  };
  // What a dead run's buffer held after a mark at 44: block 0's bytes up to 110.
  std::vector<std::uint8_t> oldFiller(first.begin() + 45, first.begin() + 110);
  enum Outcome { cut, refused, kept };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> first, last;
    Outcome outcome;
  };
  std::vector<std::uint8_t> noMark = bytesOf(head);
  noMark.resize(128, 'n');
  const Case cases[] = {
      {"end of a line, zero filler", first, block("tail\",1,0\r\n\x1A", {}), cut},
      {"end of a line, the old buffer's filler", first,
       block(std::string(37, 'x') + "\",1,0\r\n\x1A", oldFiller), cut},
      {"only the line feed", first, block("\n\x1A", {}), cut},
      {"the mark at byte 0", first, block("\x1A", {}), cut},
      {"only zero bytes", first, block("", {}), cut},
      {"two lines", first, block("a\r\nb\r\n\x1A", {}), refused},
      {"no line end before the mark", first, block("abc\x1A", {}), refused},
      {"a carriage return alone before the mark", first, block("\r\x1A", {}), refused},
      {"filler unlike the block before", first, block("tail\",1,0\r\n\x1A", bytesOf("stale bytes")), refused},
      {"no record line's end before the mark", first, block("tail\r\n\x1A", {}), refused},
      {"a record added by hand", first, block(recordOfLength(60), {}), refused},
      {"a record added by hand, with a mark", first, block(recordOfLength(60) + "\x1A", {}), refused},
      {"no mark in the block before", noMark, block("tail\r\n\x1A", {}), kept},
  };
  const std::string record = recordOfLength(30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> log = c.first;
    log.insert(log.end(), c.last.begin(), c.last.end());
    FakeDisk disk;
    disk.put("PRGTIM.DTA", log);
    if (c.outcome == refused) {
      EXPECT_EQ(testing::failureRaised([&] { appendOne(disk, record); }), FailureKind::diskMediaError);
      EXPECT_EQ(disk.bytes("PRGTIM.DTA"), log);
      continue;
    }
    appendOne(disk, record);
    std::vector<std::uint8_t> expected;
    if (c.outcome == cut) {
      expected = withMarkAndFiller(head + record, 256);
    } else {
      std::string kept(c.last.begin(), std::find(c.last.begin(), c.last.end(), 0x1A));
      if (kept.size() == 128) kept = std::string(c.last.begin(), c.last.end());
      expected = c.first;
      std::vector<std::uint8_t> last = withMarkAndFiller(kept + record, 128);
      expected.insert(expected.end(), last.begin(), last.end());
    }
    EXPECT_EQ(disk.bytes("PRGTIM.DTA"), expected);
  }
}

// Any failure while cutting a dead tail or appending after the cut leaves the
// log as it was or cut back, never with a part of a record.
TEST(Append, AFailureAroundTheCutLeavesTheLogWhole) {
  const std::vector<std::uint8_t> kept = withMarkAndFiller(recordOfLength(110), 128);
  std::vector<std::uint8_t> before = kept;
  std::vector<std::uint8_t> dead = withMarkAndFiller("tail\",1,0\r\n", 128);
  before.insert(before.end(), dead.begin(), dead.end());
  FakeDisk probe;
  probe.put("PRGTIM.DTA", before);
  appendOne(probe, recordOfLength(60));
  ASSERT_EQ(probe.bytes("PRGTIM.DTA"), withMarkAndFiller(recordOfLength(110) + recordOfLength(60), 256));
  for (std::size_t index = 0; index < probe.operations().size(); ++index) {
    const std::string& op = probe.operations()[index];
    if (op.rfind("close", 0) == 0) continue;
    SCOPED_TRACE(op + " #" + std::to_string(index));
    FakeDisk disk;
    disk.put("PRGTIM.DTA", before);
    disk.failOperation(index, EIO);
    EXPECT_EQ(testing::failureRaised([&] { appendOne(disk, recordOfLength(60)); }), FailureKind::diskMediaError);
    // The cut is put back too: the log is as it was found.
    EXPECT_EQ(disk.bytes("PRGTIM.DTA"), before);
    EXPECT_FALSE(disk.anyHandleOpen());
  }
}

// Another run creating and deleting the log at every turn: the open is tried
// three times, then reported.
TEST(Append, TheOpenCreateRaceIsTriedThreeTimes) {
  FakeDisk disk;
  int opens = 0;
  disk.beforeOperation = [&](const std::string& operation) {
    if (operation == "open PRGTIM.DTA") {
      ++opens;
      disk.drop("PRGTIM.DTA");
    } else if (operation == "create PRGTIM.DTA") {
      disk.put("PRGTIM.DTA", {});
    }
  };
  EXPECT_EQ(testing::failureRaised([&] { appendOne(disk, recordOfLength(20)); }), FailureKind::diskMediaError);
  EXPECT_EQ(opens, 3);
  EXPECT_FALSE(disk.anyHandleOpen());
}

// The log is replaced between its open and its lock: the record goes into the
// file that carries the name, and the replaced one is not touched.
TEST(Append, WritesTheFileThatCarriesTheNameAfterTheLock) {
  const std::vector<std::uint8_t> old = withMarkAndFiller("OLD\r\n", 128);
  const std::vector<std::uint8_t> replacement = withMarkAndFiller("NEW\r\n", 128);
  FakeDisk disk;
  disk.put("PRGTIM.DTA", old);
  auto replaced = disk.file("PRGTIM.DTA");
  bool done = false;
  disk.beforeOperation = [&](const std::string& operation) {
    if (operation == "lock PRGTIM.DTA" && !done) {
      done = true;
      disk.put("PRGTIM.DTA", replacement);
    }
  };
  appendOne(disk, recordOfLength(20));
  EXPECT_EQ(disk.bytes("PRGTIM.DTA"), withMarkAndFiller("NEW\r\n" + recordOfLength(20), 128));
  EXPECT_EQ(replaced->bytes, old);
}

// Another run holds the log's lock and renames an edited log over it while
// this run waits: once the lock is free the record goes into the edited log,
// and the file renamed over is not touched.
TEST(Append, WritesTheFileThatCarriesTheNameAfterARenameDuringTheWait) {
  struct CountedWait : AppendWait {
    std::int64_t& time;
    explicit CountedWait(std::int64_t& t) : time(t) {}
    bool stillLocked() override {
      ++time;
      return true;
    }
    void granted() override {}
  };
  const Bytes old = withMarkAndFiller("OLD\r\n", 128);
  const Bytes edited = withMarkAndFiller("EDITED\r\n", 128);
  FakeDisk disk;
  std::int64_t time = 0;
  disk.clock = [&] { return time; };
  disk.put("PRGTIM.DTA", old);
  auto renamedOver = disk.file("PRGTIM.DTA");
  disk.lockedByAnotherRunUntil("PRGTIM.DTA", 5);
  bool edit = false;
  disk.beforeOperation = [&](const std::string& operation) {
    if (operation != "lock PRGTIM.DTA" || time != 2 || edit) return;
    edit = true;
    int handle = -1;
    ASSERT_EQ(disk.openExisting("PRGTIM.DTA", true, handle), 0);
    EXPECT_TRUE(replaceFile(disk, "PRGTIM.DTA", handle, edited).installed);
    disk.close(handle);
  };
  CountedWait wait(time);
  appendOne(disk, recordOfLength(20), &wait);
  ASSERT_TRUE(edit);
  EXPECT_EQ(disk.bytes("PRGTIM.DTA"), withMarkAndFiller("EDITED\r\n" + recordOfLength(20), 128));
  EXPECT_EQ(renamedOver->bytes, old);
  EXPECT_FALSE(disk.anyHandleOpen());
}

TEST(Append, HoldsALockAndMakesTheFileDurable) {
  FakeDisk disk;
  FileTable files(disk);
  BlockFile& log = files.openForAppend("PRGTIM.DTA");
  EXPECT_TRUE(disk.locked("PRGTIM.DTA"));
  writeRecordLine(files, log, {std::string("X")});
  files.closeMostRecent();
  const auto& ops = disk.operations();
  auto at = [&](const std::string& op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
  EXPECT_LT(at("reserve PRGTIM.DTA"), at("write PRGTIM.DTA"));
  EXPECT_LT(at("write PRGTIM.DTA"), at("sync PRGTIM.DTA"));
  EXPECT_LT(at("sync PRGTIM.DTA"), at("syncdir ."));
  EXPECT_LT(at("syncdir ."), at("close PRGTIM.DTA"));
}

// Every operation of an append to a two-block log fails in turn with each
// error class: the failure kind is the right one and the log is left exactly
// as it was.
TEST(Append, AnyFailureLeavesTheLogAsItWas) {
  std::vector<std::uint8_t> before = bytesOf(recordOfLength(100) + recordOfLength(90));
  before.push_back(0x1A);
  before.resize(256, 0);
  std::string record = recordOfLength(120);  // crosses into a new block

  FakeDisk probe;
  probe.put("PRGTIM.DTA", before);
  appendOne(probe, record);
  std::size_t operationCount = probe.operations().size();
  ASSERT_GE(operationCount, 9u);

  struct ErrorClass {
    int error;
    FailureKind onWrite;
  };
  const ErrorClass classes[] = {{ENOSPC, FailureKind::diskFull},
                                {EROFS, FailureKind::diskWriteProtect},
                                {ENXIO, FailureKind::diskNotReady},
                                {EIO, FailureKind::diskMediaError}};
  for (std::size_t index = 0; index < operationCount; ++index) {
    for (const ErrorClass& errorClass : classes) {
      std::string op = probe.operations()[index];
      SCOPED_TRACE(op + " #" + std::to_string(index) + " errno " + std::to_string(errorClass.error));
      FakeDisk disk;
      disk.put("PRGTIM.DTA", before);
      disk.failOperation(index, errorClass.error);
      bool isClose = op.rfind("close", 0) == 0;
      if (isClose) {
        // The record is durable before the close: its failure is a warning.
        std::vector<Failure> warnings = appendOne(disk, record);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].kind, errorClass.onWrite);
        EXPECT_EQ(disk.bytes("PRGTIM.DTA"), probe.bytes("PRGTIM.DTA"));
        EXPECT_FALSE(disk.anyHandleOpen());
        continue;
      }
      auto kind = testing::failureRaised([&] { appendOne(disk, record); });
      ASSERT_TRUE(kind.has_value());
      bool writes = op.rfind("reserve", 0) == 0 || op.rfind("write", 0) == 0 || op.rfind("sync", 0) == 0 || isClose;
      if (errorClass.error == ENOSPC && !writes) {
        EXPECT_EQ(*kind, FailureKind::diskMediaError);
      } else {
        EXPECT_EQ(*kind, errorClass.onWrite);
      }
      EXPECT_FALSE(disk.anyHandleOpen());
      EXPECT_EQ(disk.bytes("PRGTIM.DTA"), before);
    }
  }
}

TEST(Append, ShortWriteOrFullDiskLeavesTheLogAsItWas) {
  std::vector<std::uint8_t> before = withMarkAndFiller(recordOfLength(100), 128);
  FakeDisk probe;
  probe.put("PRGTIM.DTA", before);
  appendOne(probe, recordOfLength(60));
  for (std::size_t index = 0; index < probe.operations().size(); ++index) {
    if (probe.operations()[index] != "write PRGTIM.DTA") continue;
    FakeDisk disk;
    disk.put("PRGTIM.DTA", before);
    disk.shortWriteAt(index);
    EXPECT_EQ(testing::failureRaised([&] { appendOne(disk, recordOfLength(60)); }), FailureKind::diskFull);
    EXPECT_EQ(disk.bytes("PRGTIM.DTA"), before);
  }
  FakeDisk full;
  full.put("PRGTIM.DTA", before);
  full.setCapacity(200);
  EXPECT_EQ(testing::failureRaised([&] { appendOne(full, recordOfLength(60)); }), FailureKind::diskFull);
  EXPECT_EQ(full.bytes("PRGTIM.DTA"), before);
}

// A failed first append takes its log away again, unless it failed before
// it found the log empty under its lock: then the log stays, empty.
TEST(Append, AFailedFirstAppendLeavesNoLog) {
  FakeDisk probe;
  appendOne(probe, recordOfLength(20));
  for (std::size_t index = 0; index < probe.operations().size(); ++index) {
    const std::string& op = probe.operations()[index];
    if (op.rfind("close", 0) == 0 || op.rfind("syncdir", 0) == 0) continue;
    SCOPED_TRACE(op);
    FakeDisk disk;
    disk.failOperation(index, EIO);
    EXPECT_TRUE(testing::failureRaised([&] { appendOne(disk, recordOfLength(20)); }).has_value());
    bool beforeTheSize = index <= 4;  // open, create, lock, linked, size
    if (beforeTheSize && disk.exists("PRGTIM.DTA")) {
      EXPECT_TRUE(disk.bytes("PRGTIM.DTA").empty());
    } else {
      EXPECT_FALSE(disk.exists("PRGTIM.DTA"));
    }
  }
}

// The run that created the log waits for the lock while another run appends;
// its own append then fails: the other run's record stays.
TEST(Append, AFailedCreatorLeavesAnotherRunsRecord) {
  const std::string other = recordOfLength(30);
  for (int error : {ENOSPC, EIO}) {
    SCOPED_TRACE(error);
    FakeDisk disk;
    bool appended = false;
    disk.beforeOperation = [&](const std::string& operation) {
      if (operation != "lock PRGTIM.DTA" || appended) return;
      appended = true;
      appendOne(disk, other);
    };
    disk.failNamed("write PRGTIM.DTA", 2, error);  // the other run's write, then this one's
    EXPECT_TRUE(testing::failureRaised([&] { appendOne(disk, recordOfLength(20)); }).has_value());
    ASSERT_TRUE(disk.exists("PRGTIM.DTA"));
    EXPECT_EQ(disk.bytes("PRGTIM.DTA"), withMarkAndFiller(other, 128));
    EXPECT_FALSE(disk.anyHandleOpen());
  }
}

// A run that created the log and ends once its lock is granted (a signal
// noticed during the wait) takes the log away only when it is still empty:
// another run may have locked it first and written its record.
TEST(Append, AnEndAtTheGrantKeepsAnotherRunsRecord) {
  struct EndAtTheGrant : AppendWait {
    bool stillLocked() override { return true; }
    void granted() override { throw BreakRequest{15}; }
  };
  const std::string other = recordOfLength(30);
  for (bool anotherRunFirst : {false, true}) {
    SCOPED_TRACE(anotherRunFirst ? "another run wrote first" : "nobody else");
    FakeDisk disk;
    bool appended = false;
    disk.beforeOperation = [&](const std::string& operation) {
      if (operation != "lock PRGTIM.DTA" || appended || !anotherRunFirst) return;
      appended = true;
      appendOne(disk, other);
    };
    EndAtTheGrant wait;
    FileTable files(disk);
    EXPECT_THROW(files.openForAppend("PRGTIM.DTA", &wait), BreakRequest);
    ASSERT_EQ(disk.exists("PRGTIM.DTA"), anotherRunFirst);
    if (anotherRunFirst) {
      EXPECT_EQ(disk.bytes("PRGTIM.DTA"), withMarkAndFiller(other, 128));
    }
    EXPECT_FALSE(disk.anyHandleOpen());
  }
}

TEST(Append, CreateFailures) {
  for (int error : {ENOSPC, EMFILE, EDQUOT}) {
    FakeDisk disk;
    disk.failOperation(1, error);  // open (missing), then create
    EXPECT_EQ(testing::failureRaised([&] { appendOne(disk, recordOfLength(20)); }), FailureKind::tooManyFiles);
    EXPECT_FALSE(disk.exists("PRGTIM.DTA"));
  }
  FakeDisk disk;
  disk.putDirectory("PRGTIM.DTA");
  EXPECT_EQ(testing::failureRaised([&] { appendOne(disk, recordOfLength(20)); }), FailureKind::diskMediaError);
}

// Every state a crash can leave during one append, on logs of several shapes,
// those a person or an editor leaves among them. A disk writes a file's data
// and its length apart: a write's bytes inside the length, its bytes past it
// (seen only once the new length lands, which may land without them) and the
// length change are pieces that land in any subset between two syncs; torn,
// the data are cut further at 512-byte sectors; a log the append creates
// has its name once the directory's sync lands (crash_states.h). Prefix
// states take the steps whole, in order. Each state is read by the log's
// readers, by position and as a stream: they see every earlier record and
// the interrupted one whole or not at all. One more append follows on each
// state, then the readers must see every earlier record, the interrupted
// record whole or not at all, the new record, and nothing else; and a second
// crash of that append leaves no state that hides or tears a record either.

const std::string logName = "PRGTIM.DTA";

// Records, then the mark, then filler up to a whole block.
Bytes markedLog(const std::string& records, std::uint8_t filler = 0) {
  Bytes bytes = bytesOf(records);
  bytes.push_back(0x1A);
  bytes.resize((bytes.size() + blockSize - 1) / blockSize * blockSize, filler);
  return bytes;
}

// What a reader sees: the lines before the first mark, and whatever follows
// the last line end.
struct Reading {
  std::vector<std::string> lines;
  std::string rest;
};

Reading read(const std::optional<Bytes>& log) {
  Reading reading;
  if (!log) return reading;
  std::string text(log->begin(), log->end());
  text = text.substr(0, text.find('\x1A'));
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    reading.lines.push_back(text.substr(start, end + 2 - start));
  }
  reading.rest = text.substr(start);
  return reading;
}

// A state of the log's file: missing, or its bytes.
using FileState = std::optional<Bytes>;

using Mode = testing::CrashMode;
const char* modeName(Mode mode) { return testing::crashModeName(mode); }

struct CrashState {
  Mode mode;
  FileState log;
  std::string how;
};

// The states of the log alone (crash_states.h): every change of an append
// is one of its log's.
std::vector<CrashState> crashStates(const FileState& before, const std::vector<Change>& changes) {
  std::map<std::string, FakeDisk::Held> start;
  auto first = std::find_if(changes.begin(), changes.end(), [](const Change& c) { return c.file != 0; });
  if (before) start[logName] = {first == changes.end() ? 0 : first->file, *before, 0644};
  std::vector<CrashState> states;
  for (testing::DiskCrashState& state : testing::diskCrashStates(start, changes)) {
    auto log = state.files.find(logName);
    states.push_back({state.mode, log == state.files.end() ? FileState() : FileState(std::move(log->second.bytes)),
                      std::move(state.how)});
  }
  return states;
}

struct Shape {
  const char* name;
  FileState before;
  std::size_t interruptedLength;
};

// A log left by a run that wrote its new last block and died before it
// rewrote the block holding the old mark, with the buffer's old bytes as
// filler: the record of `length` bytes began at the mark of `log`.
Bytes withDeadTail(Bytes log, std::size_t length, char letter) {
  std::size_t last = log.size() - blockSize;
  std::size_t mark = last;
  while (log[mark] != 0x1A) ++mark;
  Bytes buffer(log.begin() + static_cast<std::ptrdiff_t>(last), log.end());
  std::string line = recordOfLength(length, letter) + "\x1A";
  std::size_t position = mark - last;
  Bytes tail = buffer;
  for (char c : line) {
    if (position == blockSize) position = 0;
    tail[position++] = static_cast<std::uint8_t>(c);
  }
  log.insert(log.end(), tail.begin(), tail.end());
  return log;
}

// A log left by an append that wrote its bytes past the old end (the rest of
// the record, the mark, zero filler) and stopped before it overwrote the old
// mark of `log`: a dead tail of one or more blocks.
Bytes withLongDeadTail(Bytes log, std::size_t length, char letter) {
  std::size_t mark = log.size() - blockSize;
  while (log[mark] != 0x1A) ++mark;
  std::string rest = recordOfLength(length, letter).substr(log.size() - mark) + "\x1A";
  return markedLog(std::string(log.begin(), log.end()) + rest.substr(0, rest.size() - 1));
}

// Records of 50 bytes, then the start of one without its line end, `length`
// bytes in all: what an editor saves.
std::string editedLog(std::size_t length) {
  std::string log;
  while (log.size() + 50 + 20 <= length) log += recordOfLength(50, 'a');
  std::string last = recordOfLength(length - log.size() + 2, 'e');
  return log + last.substr(0, last.size() - 2);
}

Bytes withZeros(Bytes log, std::size_t count) {
  log.resize(log.size() + count, 0);
  return log;
}

std::vector<Shape> shapes() {
  std::string several;
  for (char letter : {'a', 'b', 'c', 'd', 'e'}) several += recordOfLength(70, letter);
  std::string toSector;  // the mark at byte 110 of block 3
  for (char letter : {'a', 'b', 'c', 'd'}) toSector += recordOfLength(100, letter);
  toSector += recordOfLength(94, 'e');
  Bytes zeroBlocks = markedLog(recordOfLength(40, 'a'));
  zeroBlocks.resize(zeroBlocks.size() + 2 * blockSize, 0);
  return {
      {"missing log", std::nullopt, 60},
      {"empty log", Bytes{}, 60},
      {"mark early in a block", markedLog(recordOfLength(40, 'a')), 50},
      {"mark at 110, the record spans into a new block", markedLog(recordOfLength(110, 'a')), 60},
      {"mark at 116, a growing write inside one sector", markedLog(recordOfLength(116, 'a')), 60},
      {"mark at byte 0 of the last block", markedLog(recordOfLength(128, 'a')), 60},
      {"several blocks", markedLog(several), 90},
      {"the record crosses a sector boundary", markedLog(toSector), 60},
      {"a record of 500 bytes, its new blocks across a sector", markedLog(recordOfLength(40, 'a')), 500},
      {"two zero blocks after the mark", zeroBlocks, 60},
      {"saved by an editor: no mark, 203 bytes", bytesOf(recordOfLength(100, 'a') + recordOfLength(103, 'b')), 60},
      {"saved by an editor, the record crosses a sector: no mark, 500 bytes",
       bytesOf(recordOfLength(100, 'a') + recordOfLength(100, 'b') + recordOfLength(100, 'c') + recordOfLength(100, 'd') + recordOfLength(100, 'e')), 60},
      {"no mark, the last line without CR LF", bytesOf(recordOfLength(100, 'a') + "\"edited\",2"), 60},
      {"a log of 128 zero bytes", Bytes(blockSize, 0), 60},
      {"a dead tail with old filler", withDeadTail(markedLog(recordOfLength(110, 'a')), 60, 'x'), 60},
      {"a dead tail with zero filler, across a sector",
       [&] {
         Bytes log = withDeadTail(markedLog(toSector), 60, 'x');
         std::fill(log.begin() + 512 + 43, log.end(), 0);
         return log;
       }(),
       60},
      {"a two-block dead tail", withLongDeadTail(markedLog(recordOfLength(110, 'a')), 200, 'x'), 60},
      // Logs a person or another program touched.
      {"no final line end, then a mark", markedLog(recordOfLength(100, 'a') + "\"edited\",2"), 60},
      {"no final line end, then a mark as a block's last byte", markedLog(recordOfLength(100, 'a') + "\"edited27\",2"), 60},
      {"511 bytes, no final line end and no mark", bytesOf(editedLog(511)), 60},
      {"466 bytes, no final line end and no mark", bytesOf(editedLog(466)), 60},
      {"zero bytes after a line, no mark", withZeros(bytesOf(recordOfLength(100, 'a')), 300), 60},
      {"zero bytes after a line without its line end, no mark", withZeros(bytesOf("\"edited\",2"), 200), 60},
      {"71 blocks of zero bytes", Bytes(71 * blockSize, 0), 60},
      {"a mark, the file ending inside its block", bytesOf(recordOfLength(40, 'a') + "\x1A"), 60},
      {"a two-block dead tail, then zero blocks",
       withZeros(withLongDeadTail(markedLog(recordOfLength(110, 'a')), 200, 'x'), 2 * blockSize), 60},
      {"600 blocks of zero bytes", Bytes(600 * blockSize, 0), 60},
  };
}

// The lines a reader is to see in a log: those before the first mark, a last
// line without its CR LF taken as one, zero bytes as no data; without their
// line ends.
std::vector<std::string> linesOf(const FileState& log) {
  Reading reading = read(log);
  std::string rest = reading.rest.substr(0, reading.rest.find_last_not_of('\0') + 1);
  if (!rest.empty()) reading.lines.push_back(rest + "\r\n");
  for (std::string& line : reading.lines) line.resize(line.size() - 2);
  return reading.lines;
}

// What the log's readers see of a state: its lines up to the first mark
// (those of zero bytes only left out), whether each had its line end, and
// whether what follows the mark's block is hidden data. Read by position as
// a file is read, or as a stream, in small chunks.
struct Seen {
  std::vector<std::string> lines;
  bool allEnded = true;
  bool hidden = false;
  bool operator==(const Seen&) const = default;
};

void takeLines(std::string_view chunk, Seen& seen) {
  for (std::size_t pos = 0; pos < chunk.size();) {
    ChunkLine line = chunkLine(chunk, pos);
    pos = line.next;
    if (line.content.find_first_not_of('\0') == std::string_view::npos) continue;
    seen.lines.emplace_back(line.content);
    seen.allEnded = seen.allEnded && line.ended;
  }
}

Seen seenBy(const FileState& log, bool stream) {
  Seen seen;
  if (!log) return seen;
  FakeDisk disk;
  disk.put(logName, *log);
  int handle = -1;
  EXPECT_EQ(disk.openForReading(logName, handle), 0);
  ChunkBuffer chunk;
  if (stream) {
    SequentialChunks chunks(disk, handle, 1024);
    int error = 0;
    while (chunks.next(chunk, error)) takeLines(chunk.view(), seen);
    LogEnd end;
    if (chunks.markOffset() && chunks.endAfterMark(end) == 0) {
      seen.hidden = end.tail == LogTail::hiddenData || end.recordsEnd != *chunks.markOffset();
    }
    return seen;
  }
  const auto length = static_cast<std::int64_t>(log->size());
  std::int64_t dataEnd = 0;
  EXPECT_EQ(findDataEnd(disk, handle, length, dataEnd), 0);
  PositionalChunks chunks(disk, handle, 1024, dataEnd);
  PositionalChunks::Claim claim;
  while (chunks.claim(claim)) {
    std::size_t got = 0;
    int error = chunks.readClaim(claim, chunk, got), failure = 0;
    if (chunks.finish(claim, chunk, got, error, failure)) takeLines(chunk.view(), seen);
  }
  LogEndRead end;
  EXPECT_EQ(readLogEnd(disk, handle, length, end), 0);
  seen.hidden = end.end.tail == LogTail::hiddenData;
  return seen;
}

// Whether both readers see one of the `allowed` line lists, each line
// ended where `ended` asks it, and nothing hidden.
bool readsAsOneOf(const FileState& log, const std::vector<std::vector<std::string>>& allowed, bool ended,
                  std::string& why) {
  Seen file = seenBy(log, false), stream = seenBy(log, true);
  if (!(file == stream)) {
    why = "the readers disagree";
    return false;
  }
  if (file.hidden) {
    why = "data after the mark's block are taken for hidden data";
    return false;
  }
  if (ended && !file.allEnded) {
    why = "a line has no line end";
    return false;
  }
  for (const auto& lines : allowed) {
    if (file.lines == lines) return true;
  }
  why = file.lines.empty() || (!allowed.empty() && file.lines.size() < allowed[0].size()) ? "a record is hidden"
                                                                                          : "a record is torn or changed";
  return false;
}

template <typename T>
std::vector<T> plus(std::vector<T> a, const T& b) {
  a.push_back(b);
  return a;
}

// The records of one append and its crash states, by mode: states, and
// those that failed (a refused, hidden or torn record).
struct Count {
  int states = 0;
  int failed = 0;
};

TEST(AppendCrash, NoStateHidesOrTearsARecord) {
  const std::string next = recordOfLength(70, 'N'), third = recordOfLength(45, 'T');
  const auto content = [](const std::string& line) { return line.substr(0, line.size() - 2); };
  std::map<std::pair<std::string, int>, Count> counts;
  Count secondCrash;
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    const std::string interrupted = recordOfLength(shape.interruptedLength, 'I');
    const std::vector<std::string> earlier = linesOf(shape.before);
    const std::vector<std::string> with = plus(earlier, content(interrupted));
    std::string why;

    FakeDisk recorder;
    if (shape.before) recorder.put(logName, *shape.before);
    appendOne(recorder, interrupted);
    EXPECT_TRUE(readsAsOneOf(recorder.bytes(logName), {with}, true, why)) << "the interrupted append itself: " << why;
    for (const CrashState& state : crashStates(shape.before, recorder.changes())) {
      Count& count = counts[{shape.name, static_cast<int>(state.mode)}];
      ++count.states;
      const std::string where = std::string(modeName(state.mode)) + ", " + state.how;
      // The crash state itself, read before any further run.
      if (!readsAsOneOf(state.log, {earlier, with}, false, why)) {
        ++count.failed;
        ADD_FAILURE() << where << ", read at once: " << why;
        continue;
      }
      const std::vector<std::string> seen = seenBy(state.log, false).lines;
      FakeDisk disk;
      if (state.log) disk.put(logName, *state.log);
      if (testing::failureRaised([&] { appendOne(disk, next); })) {
        ++count.failed;
        ADD_FAILURE() << where << ": the next append is refused";
        continue;
      }
      const std::vector<std::string> withNext = plus(seen, content(next));
      if (!readsAsOneOf(disk.bytes(logName), {withNext}, true, why)) {
        ++count.failed;
        ADD_FAILURE() << where << ", after the next append: " << why;
        continue;
      }
      // A second crash, of that next append, then a third append.
      for (const CrashState& again : crashStates(state.log, disk.changes())) {
        ++secondCrash.states;
        const std::string twice = where + "; then " + modeName(again.mode) + ", " + again.how;
        bool sound = readsAsOneOf(again.log, {seen, withNext}, false, why);
        if (sound) {
          const std::vector<std::string> seenAgain = seenBy(again.log, false).lines;
          FakeDisk last;
          if (again.log) last.put(logName, *again.log);
          if (testing::failureRaised([&] { appendOne(last, third); })) {
            sound = false;
            why = "the third append is refused";
          } else {
            sound = readsAsOneOf(last.bytes(logName), {plus(seenAgain, content(third))}, true, why);
          }
        }
        if (!sound) {
          ++secondCrash.failed;
          ADD_FAILURE() << twice << ": " << why;
        }
      }
    }
  }
  std::cout << "states by shape and mode (failed):\n";
  for (const Shape& shape : shapes()) {
    std::cout << "  " << shape.name << ":";
    for (Mode mode : {Mode::prefix, Mode::reordered, Mode::torn}) {
      const Count& count = counts[{shape.name, static_cast<int>(mode)}];
      std::cout << " " << count.states << " " << modeName(mode) << " (" << count.failed << ")";
    }
    std::cout << "\n";
  }
  int states = 0, failed = 0;
  for (const auto& [key, count] : counts) {
    states += count.states;
    failed += count.failed;
  }
  std::cout << states << " states, " << failed << " failed; with a second crash " << secondCrash.states
            << " states, " << secondCrash.failed << " failed\n";
}

// A failure at any operation of the append: the log is given back byte for
// byte, and no crash while the run puts it back (or before) shows a part of
// the record; one more append then goes through.
TEST(AppendCrash, NoStateOfAFailedAppendTearsARecord) {
  const std::string next = recordOfLength(70, 'N');
  const auto content = [](const std::string& line) { return line.substr(0, line.size() - 2); };
  int states = 0;
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    const std::string interrupted = recordOfLength(shape.interruptedLength, 'I');
    const std::vector<std::string> earlier = linesOf(shape.before);
    FakeDisk probe;
    if (shape.before) probe.put(logName, *shape.before);
    appendOne(probe, interrupted);
    for (std::size_t index = 0; index < probe.operations().size(); ++index) {
      const std::string& operation = probe.operations()[index];
      if (operation.rfind("close", 0) == 0) continue;
      FakeDisk disk;
      if (shape.before) disk.put(logName, *shape.before);
      disk.failOperation(index, EIO);
      if (!testing::failureRaised([&] { appendOne(disk, interrupted); })) {
        ADD_FAILURE() << operation << " #" << index << ": the failure was not reported";
        continue;
      }
      const FileState left = disk.exists(logName) ? FileState(disk.bytes(logName)) : std::nullopt;
      const FileState before = shape.before ? shape.before : std::nullopt;
      // A log this run created is left, empty, when the run fails before it
      // holds the lock and knows the log's length under it.
      const bool beforeTheLength = operation.rfind("lock", 0) == 0 || operation.rfind("linked", 0) == 0 ||
                                   operation.rfind("size", 0) == 0;
      if (!(left == before || (!before && beforeTheLength && left == Bytes{}))) {
        ADD_FAILURE() << operation << " #" << index << ": the log is not as it was found";
      }
      for (const CrashState& state : crashStates(shape.before, disk.changes())) {
        ++states;
        std::string why;
        const std::string where = operation + " #" + std::to_string(index) + " failed; " + modeName(state.mode) +
                                  ", " + state.how;
        if (!readsAsOneOf(state.log, {earlier, plus(earlier, content(interrupted))}, false, why)) {
          ADD_FAILURE() << where << ": " << why;
          continue;
        }
        const std::vector<std::string> seen = seenBy(state.log, false).lines;
        FakeDisk after;
        if (state.log) after.put(logName, *state.log);
        if (testing::failureRaised([&] { appendOne(after, next); })) {
          ADD_FAILURE() << where << ": the next append is refused";
        } else if (!readsAsOneOf(after.bytes(logName), {plus(seen, content(next))}, true, why)) {
          ADD_FAILURE() << where << ", after the next append: " << why;
        }
      }
    }
  }
  std::cout << states << " states of failed appends\n";
}

}  // namespace
}  // namespace timelog
