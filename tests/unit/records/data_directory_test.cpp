/*
 * Checks how a directory setting becomes a file path or a message about why it cannot be used, and
 * that the start record's advice goes by file name. Building a path takes no disk, while judging a
 * directory does, so that test sets up a fake one.
 */
#include "data_directory.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "fake_disk.h"
#include "start_record.h"

namespace timelog {
namespace {

TEST(DataDirectory, PathOfADataFile) {
  struct Case {
    const char* directory;
    const char* path;
  };
  // A slash is added only after a directory that is not empty and does not already end in one.
  for (Case c : {Case{"", "PRGTIM.DTA"}, Case{"/data", "/data/PRGTIM.DTA"}, Case{"/data/", "/data/PRGTIM.DTA"},
                 Case{"logs", "logs/PRGTIM.DTA"}, Case{"/", "/PRGTIM.DTA"}}) {
    EXPECT_EQ(dataFilePath(c.directory, "PRGTIM.DTA"), c.path) << c.directory;
  }
}

// The one message every program gives for a value that is not a directory.
TEST(DataDirectory, ValuesThatAreNotDirectories) {
  testing::FakeDisk disk;
  disk.putDirectory("/data");
  disk.put("/notes", {'x'});
  disk.putDirectory("/locked");
  disk.failNamed("searchdir /locked", 1, EACCES);
  struct Case {
    const char* value;
    std::optional<std::string> line;
  };
  // "/locked" exists and fails only when it is searched. In the last row the control byte is shown
  // as a question mark; the p ends the hex escape.
  const Case cases[] = {
      {"/data", std::nullopt},
      {"/nope", "tmlog: TIMELOG_DIR '/nope': No such file or directory"},
      {"/notes", "tmlog: TIMELOG_DIR '/notes': Not a directory"},
      {"/locked", "tmlog: TIMELOG_DIR '/locked': Permission denied"},
      {"/n\x1bpe", "tmlog: TIMELOG_DIR '/n?pe': No such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(dataDirectoryProblem(disk, "tmlog", c.value), c.line) << c.value;
  // The current directory is not looked at.
  const std::size_t before = disk.operations().size();
  // Operations from the rows above are already counted, so the check is that the number stays the
  // same.
  EXPECT_EQ(dataDirectoryProblem(disk, "tmlog", ""), std::nullopt);
  EXPECT_EQ(disk.operations().size(), before);
}

// The start record's advice by its name in whatever directory holds it.
TEST(DataDirectory, StartRecordAdviceInADirectory) {
  for (const char* file : {"TMSTRT.DTA", "/data/TMSTRT.DTA", "data/TMSTRT.DTA"}) {
    EXPECT_EQ(startRecordAdvice(Failure{FailureKind::fileNotFound, Place::openInput, file}), "run tmstart when the job begins")
        << file;
  }
  // The last part of the path must match whole: a longer name with the same ending does not count,
  // nor does a directory of that name.
  for (const char* file : {"/data/XTMSTRT.DTA", "TMSTRT.DTA/PRGTIM.DTA"}) {
    EXPECT_EQ(startRecordAdvice(Failure{FailureKind::fileNotFound, Place::openInput, file}), "") << file;
  }
}

}  // namespace
}  // namespace timelog
