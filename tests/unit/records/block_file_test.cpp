#include "block_file.h"

#include "append.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "fake_disk.h"
#include "failure_raised.h"
#include "record_line.h"
#include "start_record.h"

namespace timelog {
namespace {

using testing::bytesOf;
using testing::FakeDisk;

std::vector<std::uint8_t> withMarkAndFiller(std::string text, std::size_t length, std::uint8_t filler = 0) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0x1A);
  bytes.resize(length, filler);
  return bytes;
}


void writeStartRecord(FileTable& files) {
  BlockFile& file = files.openForOutput("TMSTRT.DTA");
  writeRecordLine(files, file, {std::string("03-07-1986"), std::string("START= 09:05"), Number::round(545)});
  files.closeMostRecent();
}

TEST(StartRecordFile, WrittenAsOneBlockAndReadBack) {
  FakeDisk disk;
  disk.put("TMSTRT.DTA", bytesOf("an old record that is replaced entirely"));
  FileTable files(disk);
  writeStartRecord(files);
  std::string line = "\"03-07-1986\",\"START= 09:05\",545\r\n";
  EXPECT_EQ(line.size(), 33u);
  EXPECT_EQ(disk.bytes("TMSTRT.DTA"), withMarkAndFiller(line, 128));
  EXPECT_FALSE(disk.anyHandleOpen());

  BlockFile& in = files.openForInput("TMSTRT.DTA");
  auto items = readItems(files, in, {ItemKind::string, ItemKind::string, ItemKind::number});
  EXPECT_EQ(std::get<std::string>(items[0]), "03-07-1986");
  EXPECT_EQ(std::get<std::string>(items[1]), "START= 09:05");
  EXPECT_EQ(std::get<Number>(items[2]).value(), 545);
  files.closeMostRecent();
  EXPECT_EQ(disk.bytes("TMSTRT.DTA"), withMarkAndFiller(line, 128));
}

TEST(ReadItems, FileInputRules) {
  using Items = std::vector<RecordItem>;
  auto s = [](const char* text) { return RecordItem(std::string(text)); };
  auto num = [](double v) { return RecordItem(Number::round(v)); };
  struct Case {
    const char* name;
    std::string content;
    std::vector<ItemKind> kinds;
    Items expected;
  };
  const ItemKind S = ItemKind::string, N = ItemKind::number;
  const Case cases[] = {
      {"quoted comma", "\"A,B\",\"C\"\r\n", {S, S}, {s("A,B"), s("C")}},
      {"unquoted trailing blanks", "  AB  ,CD\r\n", {S, S}, {s("AB"), s("CD")}},
      {"number ends at a blank", "12 34\r\n", {N, N}, {num(12), num(34)}},
      {"quote ends the item", "\"AB\"CD\",X", {S, S}, {s("AB"), s("CD\"")}},
      {"line end between items", "\"A\"\r\n\"B\"\r\n", {S, S}, {s("A"), s("B")}},
      {"zero bytes dropped", std::string("\"A\0B\",1\0" "2", 9), {S, N}, {s("AB"), num(12)}},
      {"line feed kept in quotes", "\"A\nB\",1", {S, N}, {s("A\nB"), num(1)}},
      {"line feed dropped unquoted", "A\nB,1", {S, N}, {s("AB"), num(1)}},
      {"CR after LF dropped", "A\n\rB,1", {S, N}, {s("AB"), num(1)}},
      {"number with line feed", "1\n2,3", {N, N}, {num(12), num(3)}},
      {"item ends at the mark", "\"ABC", {S}, {s("ABC")}},
      {"number text not a number", "abc,5", {N, N}, {num(0), num(5)}},
      {"255 characters end an item", std::string(300, 'x'), {S, S}, {s(std::string(255, 'x').c_str()), s(std::string(45, 'x').c_str())}},
      {"255 characters end a quoted item", "\"" + std::string(300, 'x') + "\"", {S, S},
       {s(std::string(255, 'x').c_str()), s((std::string(45, 'x') + "\"").c_str())}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisk disk;
    std::vector<std::uint8_t> content(c.content.begin(), c.content.end());
    content.push_back(0x1A);
    disk.put("F", content);
    FileTable files(disk);
    BlockFile& in = files.openForInput("F");
    Items items = readItems(files, in, c.kinds);
    ASSERT_EQ(items.size(), c.expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], c.expected[i]) << "item " << i;
    files.closeMostRecent();
  }
}

TEST(ReadItems, InputPastEndAndOverflow) {
  const std::vector<std::vector<std::uint8_t>> ended = {{}, {0x1A}, bytesOf("\"A\",\"B\""), bytesOf("   "),
                                                        std::vector<std::uint8_t>(300, 0)};
  for (const auto& content : ended) {
    SCOPED_TRACE(content.size());
    FakeDisk disk;
    disk.put("F", content);
    FileTable files(disk);
    BlockFile& in = files.openForInput("F");
    EXPECT_EQ(testing::failureRaised([&] { readItems(files, in, {ItemKind::string, ItemKind::string, ItemKind::number}); }),
              FailureKind::inputPastEnd);
  }
  FakeDisk disk;
  disk.put("F", bytesOf("1E39"));
  FileTable files(disk);
  BlockFile& in = files.openForInput("F");
  EXPECT_EQ(testing::failureRaised([&] { readItems(files, in, {ItemKind::number}); }), FailureKind::overflow);
}

TEST(ReadItems, ReadsAcrossBlocksAndStopsAtTheMark) {
  FakeDisk disk;
  std::string first = "\"" + std::string(140, 'A') + "\",7\r\n";
  std::vector<std::uint8_t> content = bytesOf(first);
  content.push_back(0x1A);
  content.resize(300, 'Z');
  disk.put("F", content);
  FileTable files(disk);
  BlockFile& in = files.openForInput("F");
  auto items = readItems(files, in, {ItemKind::string, ItemKind::number});
  EXPECT_EQ(std::get<std::string>(items[0]).size(), 140u);
  EXPECT_EQ(std::get<Number>(items[1]).value(), 7);
  EXPECT_EQ(testing::failureRaised([&] { readItems(files, in, {ItemKind::string}); }), FailureKind::inputPastEnd);
}

// One usage log record line of the given length (CR LF included), 20 bytes
// or more: the first text's letters, four empty texts and two numbers.
const std::string recordSuffix = "\",\"\",\"\",\"\",\"\",1,0\r\n";
std::string recordOfLength(std::size_t length) {
  return "\"" + std::string(length - 1 - recordSuffix.size(), 'R') + recordSuffix;
}

// Appends a line of recordOfLength; returns the warnings of the closes.
std::vector<Failure> appendOne(FakeDisk& disk, const std::string& line) {
  FileTable files(disk);
  BlockFile& log = files.openForAppend("PRGTIM.DTA");
  std::string text = line.substr(1, line.size() - 1 - recordSuffix.size());
  writeRecordLine(files, log, {text, std::string(), std::string(), std::string(), std::string(), Number::round(1),
                               Number::round(0)});
  files.closeMostRecent();
  return files.warnings();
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
  struct EndAtTheGrant : LockWait {
    void stillLocked() override {}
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

TEST(OutputFile, FailuresAndWhatTheyLeave) {
  const std::vector<std::uint8_t> old = withMarkAndFiller("OLD", 128);
  struct Case {
    const char* name;
    std::size_t operation;  // remove, create, reserve, write, sync, syncdir, close
    int error;
    FailureKind kind;
    std::optional<std::vector<std::uint8_t>> left;  // nothing: no file
  };
  const Case cases[] = {
      {"write-protected at delete", 0, EROFS, FailureKind::diskWriteProtect, old},
      {"not ready at delete", 0, ENODEV, FailureKind::diskNotReady, old},
      {"media error at delete", 0, EIO, FailureKind::diskMediaError, old},
      {"directory full", 1, ENOSPC, FailureKind::tooManyFiles, std::nullopt},
      {"write-protected at create", 1, EACCES, FailureKind::diskWriteProtect, std::nullopt},
      {"disk full at close", 2, ENOSPC, FailureKind::diskFull, std::vector<std::uint8_t>{}},
      {"media error writing the block", 3, EIO, FailureKind::diskMediaError, std::vector<std::uint8_t>{}},
      {"disk full at sync", 4, ENOSPC, FailureKind::diskFull, std::vector<std::uint8_t>{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisk disk;
    disk.put("TMSTRT.DTA", old);
    disk.failOperation(c.operation, c.error);
    FileTable files(disk);
    EXPECT_EQ(testing::failureRaised([&] { writeStartRecord(files); }), c.kind);
    EXPECT_EQ(disk.exists("TMSTRT.DTA"), c.left.has_value());
    if (c.left) {
      EXPECT_EQ(disk.bytes("TMSTRT.DTA"), *c.left);
    }
    EXPECT_FALSE(disk.anyHandleOpen());
    EXPECT_FALSE(files.anyOpen());
  }
}

TEST(InputFile, Failures) {
  FakeDisk disk;
  FileTable files(disk);
  EXPECT_EQ(testing::failureRaised([&] { files.openForInput("TMSTRT.DTA"); }), FailureKind::fileNotFound);
  disk.putDirectory("TMSTRT.DTA");
  EXPECT_EQ(testing::failureRaised([&] { files.openForInput("TMSTRT.DTA"); }), FailureKind::diskMediaError);
  FakeDisk unreadable;
  unreadable.put("TMSTRT.DTA", withMarkAndFiller("\"A\"", 128));
  unreadable.failOperation(1, EIO);  // open, then the first read
  FileTable other(unreadable);
  BlockFile& in = other.openForInput("TMSTRT.DTA");
  EXPECT_EQ(testing::failureRaised([&] { readItems(other, in, {ItemKind::string}); }), FailureKind::diskMediaError);
}

// Each class of disk error where a run meets it: the failure reported (its
// message and place), the line on standard error with the reason and what to
// do, and what is left of the file.
TEST(ErrorMapping, OneTable) {
  const std::vector<std::uint8_t> start = withMarkAndFiller("\"03-07-1986\",\"START= 09:05\",545\r\n", 128);
  const std::vector<std::uint8_t> log = withMarkAndFiller(recordOfLength(40), 128);
  enum class Run { readStart, writeStart, append };
  struct Case {
    Run run;
    const char* failing;  // the operation that fails, the first time it is made; none: no file
    int error;
    FailureKind kind;
    Place place;
    const char* line;  // on standard error
    bool kept;         // the file is left as it was; otherwise there is none
  };
  const Case cases[] = {
      {Run::readStart, nullptr, ENOENT, FailureKind::fileNotFound, Place::openInput,
       "tmlog: TMSTRT.DTA: No such file or directory (run tmstart when the job begins)", false},
      {Run::writeStart, "create TMSTRT.DTA", EEXIST, FailureKind::tooManyFiles, Place::openOutputCreate,
       "tmlog: TMSTRT.DTA: File exists (make room in the directory, then run tmlog again)", false},
      {Run::writeStart, "create TMSTRT.DTA", ENFILE, FailureKind::tooManyFiles, Place::openOutputCreate,
       "tmlog: TMSTRT.DTA: Too many open files in system (make room in the directory, then run tmlog again)", false},
      {Run::append, "write PRGTIM.DTA", EFBIG, FailureKind::diskFull, Place::closeAppend,
       "tmlog: PRGTIM.DTA: File too large (free some space on the disk, then run tmlog again)", true},
      {Run::append, "write PRGTIM.DTA", EDQUOT, FailureKind::diskFull, Place::closeAppend,
       "tmlog: PRGTIM.DTA: Disk quota exceeded (free some space on the disk, then run tmlog again)", true},
      {Run::readStart, "read TMSTRT.DTA", EPERM, FailureKind::diskWriteProtect, Place::readBlock,
       "tmlog: TMSTRT.DTA: Operation not permitted (make the directory and the file writable, then run tmlog again)",
       true},
      {Run::readStart, "read TMSTRT.DTA", ESTALE, FailureKind::diskNotReady, Place::readBlock,
       "tmlog: TMSTRT.DTA: Stale file handle (check that the disk is there, then run tmlog again)", true},
      {Run::readStart, "read TMSTRT.DTA", ETIMEDOUT, FailureKind::diskNotReady, Place::readBlock,
       "tmlog: TMSTRT.DTA: Connection timed out (check that the disk is there, then run tmlog again)", true},
      {Run::readStart, "read TMSTRT.DTA", ENOSPC, FailureKind::diskMediaError, Place::readBlock,
       "tmlog: TMSTRT.DTA: No space left on device (check the disk and the file, then run tmlog again)", true},
      {Run::append, "open PRGTIM.DTA", EFTYPE_NOT_REGULAR, FailureKind::diskMediaError, Place::openAppend,
       "tmlog: PRGTIM.DTA: Not a regular file (check the disk and the file, then run tmlog again)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FakeDisk disk;
    const char* name = c.run == Run::append ? "PRGTIM.DTA" : "TMSTRT.DTA";
    const std::vector<std::uint8_t>& before = c.run == Run::append ? log : start;
    if (c.failing) {
      disk.put(name, before);
      disk.failNamed(c.failing, 1, c.error);
    }
    std::optional<Failure> failure;
    try {
      FileTable files(disk);
      if (c.run == Run::readStart) {
        BlockFile& in = files.openForInput(name);
        readItems(files, in, startRecordKinds);
      } else if (c.run == Run::writeStart) {
        writeStartRecord(files);
      } else {
        appendOne(disk, recordOfLength(20));
      }
    } catch (const Failure& raised) {
      failure = raised;
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, c.kind);
    EXPECT_EQ(locationText(failure->place), locationText(c.place));
    EXPECT_EQ(diagnosticLine("tmlog", *failure, startRecordAdvice(*failure)), c.line);
    if (c.kept) {
      EXPECT_EQ(disk.bytes(name), before);
    } else {
      EXPECT_FALSE(disk.exists(name));
    }
  }
}

}  // namespace
}  // namespace timelog
