// The real disk's operations on names and modes, in a scratch directory
// given by a path: a rename over a file, a link count, a mode, the sync of
// the directory that holds a name, a link followed or not; and a log
// replaced there whole, with its mode.
#include "posix_disk.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "replace_file.h"

namespace timelog {
namespace {

using Bytes = std::vector<std::uint8_t>;

class PosixDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "timelog-disk-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string path(const std::string& name) const { return (directory_ / name).string(); }
  void put(const std::string& name, const std::string& text, unsigned mode) {
    std::ofstream(path(name), std::ios::binary) << text;
    ASSERT_EQ(::chmod(path(name).c_str(), mode), 0);
  }
  std::string text(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static unsigned modeOf(const std::string& name) {
    struct stat info {};
    EXPECT_EQ(::stat(name.c_str(), &info), 0);
    return info.st_mode & 07777u;
  }

  std::filesystem::path directory_;
  PosixDisk disk_;
};

TEST_F(PosixDiskTest, NamesLinksAndModes) {
  put("LOG", "old", 0640);
  int handle = -1;
  ASSERT_EQ(disk_.openExisting(path("LOG"), true, handle), 0);
  std::uint64_t links = 0;
  unsigned mode = 0;
  EXPECT_EQ(disk_.linkCount(handle, links), 0);
  EXPECT_EQ(links, 1u);
  ASSERT_EQ(::link(path("LOG").c_str(), path("SECOND").c_str()), 0);
  EXPECT_EQ(disk_.linkCount(handle, links), 0);
  EXPECT_EQ(links, 2u);
  EXPECT_EQ(disk_.fileMode(handle, mode), 0);
  EXPECT_EQ(mode, 0640u);
  EXPECT_EQ(disk_.setFileMode(handle, 0604), 0);
  EXPECT_EQ(disk_.fileMode(handle, mode), 0);
  EXPECT_EQ(mode, 0604u);
  EXPECT_EQ(modeOf(path("LOG")), 0604u);

  // A new file made in the scratch directory by its path, renamed over LOG:
  // the open handle's file keeps the name SECOND only.
  int made = -1;
  ASSERT_EQ(disk_.createNew(path("LOG.new1"), made), 0);
  int again = -1;
  EXPECT_EQ(disk_.createNew(path("LOG.new1"), again), EEXIST);
  EXPECT_EQ(disk_.renameFile(path("LOG.new1"), path("LOG")), 0);
  EXPECT_EQ(disk_.close(made), 0);
  EXPECT_EQ(text("LOG"), "");
  EXPECT_FALSE(std::filesystem::exists(path("LOG.new1")));
  EXPECT_EQ(disk_.linkCount(handle, links), 0);
  EXPECT_EQ(links, 1u);
  EXPECT_EQ(disk_.renameFile(path("LOG.new1"), path("LOG")), ENOENT);
  EXPECT_EQ(disk_.syncDirectoryOf(path("LOG")), 0);
  EXPECT_EQ(disk_.syncDirectoryOf(path("missing/LOG")), ENOENT);
  EXPECT_EQ(disk_.close(handle), 0);
}

// A symbolic link in the name's place is the file it leads to only when
// links are followed.
TEST_F(PosixDiskTest, StillLinkedThroughASymbolicLink) {
  put("LOG", "log", 0644);
  std::filesystem::create_symlink("LOG", path("LINK"));
  int handle = -1;
  ASSERT_EQ(disk_.openForReading(path("LINK"), handle), 0);
  bool linked = false;
  EXPECT_EQ(disk_.stillLinked(handle, path("LINK"), Links::followed, linked), 0);
  EXPECT_TRUE(linked);
  EXPECT_EQ(disk_.stillLinked(handle, path("LINK"), Links::refused, linked), 0);
  EXPECT_FALSE(linked);
  EXPECT_EQ(disk_.stillLinked(handle, path("LOG"), Links::refused, linked), 0);
  EXPECT_TRUE(linked);
  put("OTHER", "other", 0644);
  std::filesystem::remove(path("LINK"));
  std::filesystem::create_symlink("OTHER", path("LINK"));
  EXPECT_EQ(disk_.stillLinked(handle, path("LINK"), Links::followed, linked), 0);
  EXPECT_FALSE(linked);
  EXPECT_EQ(disk_.close(handle), 0);
}

TEST_F(PosixDiskTest, ALogReplacedWhole) {
  const mode_t mask = ::umask(022);
  for (unsigned mode : {0600u, 0664u}) {
    SCOPED_TRACE(mode);
    put("PRGTIM.DTA", "old records", mode);
    const std::string log = path("PRGTIM.DTA");
    int handle = -1;
    bool granted = false;
    ASSERT_EQ(disk_.openExisting(log, true, handle), 0);
    ASSERT_EQ(disk_.tryLockExclusive(handle, granted), 0);
    ASSERT_TRUE(granted);
    const std::string edited = "edited records";
    const Replacement result = replaceFile(disk_, log, handle, Bytes(edited.begin(), edited.end()));
    EXPECT_EQ(result.error, 0);
    EXPECT_TRUE(result.installed);
    EXPECT_EQ(text("PRGTIM.DTA"), edited);
    EXPECT_EQ(modeOf(log), mode);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_), {}), 1);
    bool linked = true;
    EXPECT_EQ(disk_.stillLinked(handle, log, Links::refused, linked), 0);
    EXPECT_FALSE(linked);
    // The old file, still open, holds the old bytes.
    std::uint8_t old[32];
    std::size_t done = 0;
    EXPECT_EQ(disk_.readAt(handle, 0, old, sizeof old, done), 0);
    EXPECT_EQ(std::string(old, old + done), "old records");
    EXPECT_EQ(disk_.close(handle), 0);
  }
  ::umask(mask);
}

// What TIMELOG_DIR may name: a directory whose files can be reached.
TEST_F(PosixDiskTest, DirectoriesSearched) {
  put("FILE", "x", 0644);
  ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);
  EXPECT_EQ(disk_.searchDirectory(directory_.string()), 0);
  EXPECT_EQ(disk_.searchDirectory(path("sub")), 0);
  EXPECT_EQ(disk_.searchDirectory(path("sub") + "/"), 0);
  EXPECT_EQ(disk_.searchDirectory(path("missing")), ENOENT);
  EXPECT_EQ(disk_.searchDirectory(path("FILE")), ENOTDIR);
  EXPECT_EQ(disk_.searchDirectory(path("FILE") + "/inner"), ENOTDIR);
  EXPECT_EQ(::symlink(path("sub").c_str(), path("link").c_str()), 0);
  EXPECT_EQ(disk_.searchDirectory(path("link")), 0);
  // Root searches any directory; another user does not search one without x.
  ASSERT_EQ(::chmod(path("sub").c_str(), 0600), 0);
  EXPECT_EQ(disk_.searchDirectory(path("sub")), ::geteuid() == 0 ? 0 : EACCES);
  ASSERT_EQ(::chmod(path("sub").c_str(), 0755), 0);
}

}  // namespace
}  // namespace timelog
