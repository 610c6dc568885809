/*
 * Runs record files through a FileTable over a fake disk and checks both what the caller is told
 * and which bytes remain. A test that wants a failure arms it on the disk before the file is
 * opened, so that it is waiting when the operation comes. The write tests share one helper that
 * opens, writes and closes, which takes a file through its whole replacement. Failures arrive as
 * exceptions, and the disk is examined afterwards for contents and open handles.
 */
#include "block_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "fake_disk.h"
#include "failure_raised.h"
#include "record_files.h"
#include "record_line.h"
#include "start_record.h"

namespace timelog {
namespace {

using testing::appendOne;
using testing::bytesOf;
using testing::FakeDisk;
using testing::recordOfLength;
using testing::withMarkAndFiller;

// Replaces TMSTRT.DTA with a record of one line. closeMostRecent takes no name, so nothing else
// may be opened between the open and the close. A failure can come out of the close as well as the
// open, so a test has to wrap the whole call.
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
  // The quoted date takes 12 bytes, the quoted time 14, the number 3, the two commas 2 and the CR
  // LF 2, so the line leaves 95 of the block's 128 bytes for the mark and filler.
  EXPECT_EQ(line.size(), 33u);
  EXPECT_EQ(disk.bytes("TMSTRT.DTA"), withMarkAndFiller(line, 128));
  EXPECT_FALSE(disk.anyHandleOpen());

  BlockFile& in = files.openForInput("TMSTRT.DTA");
  auto items = readItems(files, in, {ItemKind::string, ItemKind::string, ItemKind::number});
  // std::get throws if an item holds another type, so this also checks that the items come back in
  // the order and kinds asked for.
  EXPECT_EQ(std::get<std::string>(items[0]), "03-07-1986");
  EXPECT_EQ(std::get<std::string>(items[1]), "START= 09:05");
  EXPECT_EQ(std::get<Number>(items[2]).value(), 545);
  files.closeMostRecent();
  EXPECT_EQ(disk.bytes("TMSTRT.DTA"), withMarkAndFiller(line, 128));
}

TEST(OutputFile, FailuresAndWhatTheyLeave) {
  const std::vector<std::uint8_t> old = withMarkAndFiller("OLD", 128);
  struct Case {
    const char* name;
    // Counted from 0 in the order listed; the put that sets up the old file takes no number. So 1
    // fails the create after the remove has gone through.
    std::size_t operation;  // remove, create, reserve, write, sync, syncdir, close
    int error;
    FailureKind kind;
    // An empty vector differs from nothing: the file exists with length zero.
    std::optional<std::vector<std::uint8_t>> left;  // nothing: no file
  };
  // The kind depends on the operation as well as the errno: ENOSPC is tooManyFiles at the create
  // but diskFull at the reserve or the sync. What is left depends on how far the run came. A
  // failed remove keeps the old block, a failed create leaves no name because the old file is
  // already gone, and the later rows leave an empty file, even at 4, when the write has already
  // been made.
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
    // The table has to let go of the file too, whether the open or the close failed.
    EXPECT_FALSE(files.anyOpen());
  }
}

TEST(InputFile, Failures) {
  FakeDisk disk;
  FileTable files(disk);
  EXPECT_EQ(testing::failureRaised([&] { files.openForInput("TMSTRT.DTA"); }), FailureKind::fileNotFound);
  // The same table is used again after its failed open, now with a directory under that name.
  disk.putDirectory("TMSTRT.DTA");
  EXPECT_EQ(testing::failureRaised([&] { files.openForInput("TMSTRT.DTA"); }), FailureKind::diskMediaError);
  FakeDisk unreadable;
  unreadable.put("TMSTRT.DTA", withMarkAndFiller("\"A\"", 128));
  unreadable.failOperation(1, EIO);  // open, then the first read
  FileTable other(unreadable);
  // This open stands outside failureRaised because it must succeed: the first read, operation 1,
  // is made by readItems.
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
  // The place says where the run was, not which operation failed: a failed write of an append is
  // reported at closeAppend. ENOSPC on a read is diskMediaError, since a read needs no space.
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
      // The table lives inside the try, so it is destroyed before the checks below look at the
      // disk.
      FileTable files(disk);
      if (c.run == Run::readStart) {
        BlockFile& in = files.openForInput(name);
        readItems(files, in, startRecordKinds);
      } else if (c.run == Run::writeStart) {
        writeStartRecord(files);
      } else {
        // With 40 bytes in the log, 20 more belong in the same block of 128, so a failed write
        // must leave the old record's block unchanged.
        appendOne(disk, recordOfLength(20));
      }
    } catch (const Failure& raised) {
      failure = raised;
    }
    // An ASSERT, because the checks below dereference the failure.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, c.kind);
    EXPECT_EQ(locationText(failure->place), locationText(c.place));
    EXPECT_EQ(diagnosticLine("tmlog", *failure, startRecordAdvice(*failure)), c.line);
    if (c.kept) {
      EXPECT_EQ(disk.bytes(name), before);
    } else {
      // Either there was no file to begin with, or the open for output removed it before its
      // create failed.
      EXPECT_FALSE(disk.exists(name));
    }
  }
}

}  // namespace
}  // namespace timelog
