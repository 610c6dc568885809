// A small file read whole: its bytes to the length it had when opened, what
// a failure at each step gives, and on the real disk a missing file and a
// FIFO, which is not read.
#include "disk_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "fake_disk.h"
#include "posix_disk.h"

namespace timelog {
namespace {

using namespace std::string_literals;
using testing::bytesOf;
using testing::FakeDisk;

const std::string journal = "correction 1 of PRGTIM.DTA\n\0\r\x8E\xFF"s + std::string(70000, 'x') + "\n";

TEST(ReadWholeFile, TheBytesToTheLengthAtTheOpen) {
  FakeDisk disk;
  disk.put("PRGTIM.JNL", bytesOf(journal));
  disk.put("EMPTY.JNL", {});
  std::string text = "left from before";
  EXPECT_EQ(readWholeFile(disk, "PRGTIM.JNL", text), 0);
  EXPECT_EQ(text, journal);
  EXPECT_EQ(readWholeFile(disk, "EMPTY.JNL", text), 0);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(disk.anyHandleOpen());
}

// Cut before its read, the file gives what is left; grown, the bytes it had.
TEST(ReadWholeFile, AFileCutOrGrownAfterItsLength) {
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "cut" : "grown");
    FakeDisk disk;
    disk.put("PRGTIM.JNL", bytesOf(journal));
    auto& bytes = disk.file("PRGTIM.JNL")->bytes;
    disk.beforeOperation = [&](const std::string& operation) {
      if (operation != "read PRGTIM.JNL") return;
      if (cut) bytes.resize(30);
      if (!cut) bytes.push_back('y');
    };
    std::string text;
    EXPECT_EQ(readWholeFile(disk, "PRGTIM.JNL", text), 0);
    EXPECT_EQ(text, cut ? journal.substr(0, 30) : journal);
    EXPECT_FALSE(disk.anyHandleOpen());
  }
}

TEST(ReadWholeFile, AFailureAtEachStep) {
  const struct {
    const char* operation;
    int error;
  } steps[] = {{"open", EACCES}, {"size", EIO}, {"read", EIO}, {"close", EINTR}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.operation);
    FakeDisk disk;
    disk.put("PRGTIM.JNL", bytesOf(journal));
    disk.failNamed(step.operation + " PRGTIM.JNL"s, 1, step.error);
    std::string text = "left from before";
    EXPECT_EQ(readWholeFile(disk, "PRGTIM.JNL", text), step.error);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(disk.anyHandleOpen());
  }
  FakeDisk disk;
  std::string text;
  EXPECT_EQ(readWholeFile(disk, "PRGTIM.JNL", text), ENOENT);
}

TEST(ReadWholeFile, OnTheRealDiskAMissingFileAndAFifo) {
  std::string pattern = (std::filesystem::temp_directory_path() / "timelog-text-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path directory = pattern;
  const std::string fifo = (directory / "PRGTIM.JNL").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  PosixDisk disk;
  std::string text;
  // A FIFO with no writer: refused at once, not waited on.
  EXPECT_EQ(readWholeFile(disk, fifo, text), EFTYPE_NOT_REGULAR);
  EXPECT_EQ(readWholeFile(disk, (directory / "NONE.JNL").string(), text), ENOENT);
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace timelog
