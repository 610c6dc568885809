// A log replaced by an edited copy: the bytes and the mode it is left with,
// the new file's name, what a failure at any step leaves; then every state a
// crash can leave, and what a later run does with a new file left behind.
#include "replace_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>
#include <map>

#include "crash_states.h"
#include "fake_disk.h"
#include "record_files.h"

namespace timelog {
namespace {

using testing::FakeDisk;
using testing::recordOfLength;
using Bytes = std::vector<std::uint8_t>;

const std::string logName = "PRGTIM.DTA";
// Kept from other users, unlike a file made under the umask (0644).
constexpr unsigned logMode = 0600;

// Records, then the mark, then zero filler up to a whole block.
Bytes marked(const std::string& records) {
  Bytes bytes = testing::bytesOf(records);
  bytes.push_back(0x1A);
  bytes.resize((bytes.size() + blockSize - 1) / blockSize * blockSize, 0);
  return bytes;
}

struct Shape {
  const char* name;
  Bytes old;
  Bytes edited;
};

std::vector<Shape> shapes() {
  std::string five;
  for (char letter : {'a', 'b', 'c', 'd', 'e'}) five += recordOfLength(100, letter);
  const std::string edited = recordOfLength(100, 'a') + recordOfLength(100, 'c') + recordOfLength(100, 'D') +
                             recordOfLength(100, 'e') + recordOfLength(200, 'n');
  return {
      {"empty log", {}, marked(recordOfLength(60, 'n'))},
      {"one record", marked(recordOfLength(60, 'a')), marked(recordOfLength(60, 'E'))},
      {"the mark at a block's end", marked(recordOfLength(127, 'a')),
       marked(recordOfLength(127, 'a') + recordOfLength(40, 'n'))},
      // Four blocks, the edit five across a sector: a record dropped, one
      // changed, one added.
      {"several blocks", marked(five), marked(edited)},
      {"everything deleted", marked(five), {}},
  };
}

void putLog(FakeDisk& disk, const std::string& name, const Bytes& bytes, unsigned mode = logMode) {
  disk.put(name, bytes);
  disk.file(name)->mode = mode;
}

// The log opened for writing and locked, as an edit holds it.
int openLocked(FakeDisk& disk, const std::string& name) {
  int handle = -1;
  bool granted = false;
  EXPECT_EQ(disk.openExisting(name, true, handle), 0);
  EXPECT_EQ(disk.tryLockExclusive(handle, granted), 0);
  EXPECT_TRUE(granted);
  return handle;
}

// The names on the disk other than the log's.
std::vector<std::string> othersThanTheLog(const FakeDisk& disk, const std::string& name = logName) {
  std::vector<std::string> others;
  for (const auto& [other, held] : disk.regularFiles()) {
    if (other != name) others.push_back(other);
  }
  return others;
}

TEST(ReplaceFile, PutsTheBytesInTheLogsPlaceWithItsMode) {
  for (const Shape& shape : shapes()) {
    for (unsigned mode : {0600u, 0640u, 0444u}) {
      SCOPED_TRACE(std::string(shape.name) + ", mode " + std::to_string(mode));
      FakeDisk disk;
      putLog(disk, logName, shape.old, mode);
      auto old = disk.file(logName);
      const int handle = openLocked(disk, logName);
      const Replacement result = replaceFile(disk, logName, handle, shape.edited);
      EXPECT_EQ(result.error, 0);
      EXPECT_TRUE(result.installed);
      EXPECT_EQ(disk.bytes(logName), shape.edited);
      EXPECT_EQ(disk.file(logName)->mode, mode);
      EXPECT_NE(disk.file(logName), old);
      EXPECT_EQ(othersThanTheLog(disk), std::vector<std::string>{});
      // The locked handle holds the old file, which no name stands for now.
      bool linked = true;
      EXPECT_EQ(disk.stillLinked(handle, logName, Links::refused, linked), 0);
      EXPECT_FALSE(linked);
      EXPECT_EQ(old->bytes, shape.old);
      disk.close(handle);
      EXPECT_FALSE(disk.anyHandleOpen());
    }
  }
}

// A log in another directory: the new file is made beside it, and that
// directory is the one synced.
TEST(ReplaceFile, ALogInAnotherDirectory) {
  FakeDisk disk;
  const std::string name = "books/2024/" + logName;
  putLog(disk, name, marked(recordOfLength(60, 'a')));
  const int handle = openLocked(disk, name);
  EXPECT_EQ(replaceFile(disk, name, handle, marked(recordOfLength(60, 'E'))).error, 0);
  EXPECT_EQ(disk.bytes(name), marked(recordOfLength(60, 'E')));
  const auto& ops = disk.operations();
  EXPECT_NE(std::find(ops.begin(), ops.end(), "create " + name + ".new1"), ops.end());
  EXPECT_NE(std::find(ops.begin(), ops.end(), "syncdir books/2024"), ops.end());
  EXPECT_EQ(std::find(ops.begin(), ops.end(), "syncdir ."), ops.end());
  disk.close(handle);
}

// A new file a crash left is passed over, and taken away by removeLeftovers;
// with every name taken the replacement is refused and nothing is touched.
TEST(ReplaceFile, NewFilesLeftBehind) {
  const Bytes old = marked(recordOfLength(60, 'a')), edited = marked(recordOfLength(60, 'E'));
  const Bytes left = testing::bytesOf("an edit a crash cut short");
  for (int taken : {1, 3, replacementNames}) {
    SCOPED_TRACE(taken);
    FakeDisk disk;
    putLog(disk, logName, old);
    for (int number = 1; number <= taken; ++number) disk.put(replacementName(logName, number), left);
    const int handle = openLocked(disk, logName);
    const Replacement result = replaceFile(disk, logName, handle, edited);
    for (int number = 1; number <= taken; ++number) EXPECT_EQ(disk.bytes(replacementName(logName, number)), left);
    EXPECT_FALSE(disk.exists(replacementName(logName, taken + 1)));
    if (taken == replacementNames) {
      EXPECT_EQ(result.error, EEXIST);
      EXPECT_FALSE(result.installed);
      EXPECT_EQ(disk.bytes(logName), old);
    } else {
      EXPECT_EQ(result.error, 0);
      EXPECT_EQ(disk.bytes(logName), edited);
    }
    EXPECT_EQ(removeLeftovers(disk, logName), 0);
    EXPECT_EQ(othersThanTheLog(disk), std::vector<std::string>{});
    disk.close(handle);
  }
  // What cannot be removed is said; the others still go.
  FakeDisk disk;
  putLog(disk, logName, old);
  disk.putDirectory(replacementName(logName, 1));
  disk.put(replacementName(logName, 2), left);
  EXPECT_EQ(removeLeftovers(disk, logName), EISDIR);
  EXPECT_FALSE(disk.exists(replacementName(logName, 2)));
}

// What a crash can leave of one replacement: `why` says what is wrong.
bool soundState(const testing::DiskCrashState& state, const std::string& name, const Bytes& old, const Bytes& edited,
                bool onlyEdited, std::string& why) {
  auto log = state.files.find(name);
  if (log == state.files.end()) {
    why = "no log";
  } else if (log->second.bytes != old && log->second.bytes != edited) {
    why = "the log is neither the old one nor the edit, whole";
  } else if (onlyEdited && log->second.bytes != edited) {
    why = "the edit is taken back by a crash after the replacement returned";
  } else if (log->second.mode != logMode) {
    why = "the log's mode is " + std::to_string(log->second.mode);
  } else if (state.files.size() > 2 || (state.files.size() == 2 && !state.files.count(replacementName(name, 1)))) {
    why = "more than one new file is left";
  } else {
    return true;
  }
  return false;
}

// A later run on a state with a new file left: removeLeftovers takes it
// away, and the next replacement leaves the log alone on the disk.
bool laterRunCleansUp(const testing::DiskCrashState& state, std::string& why) {
  FakeDisk disk;
  for (const auto& [name, file] : state.files) putLog(disk, name, file.bytes, file.mode);
  const int handle = openLocked(disk, logName);
  const Bytes again = marked(recordOfLength(50, 'L'));
  if (removeLeftovers(disk, logName) != 0 || replaceFile(disk, logName, handle, again).error != 0) {
    why = "the later run fails";
  } else if (disk.bytes(logName) != again || !othersThanTheLog(disk).empty()) {
    why = "the later run leaves a new file or another log";
  } else {
    return true;
  }
  return false;
}

struct Count {
  int states = 0;
  int leftovers = 0;
  int failed = 0;
};

// Every state a crash can leave during a replacement shows the old log or
// the edit, whole, with the log's mode, and at most one new file beside it;
// once the replacement returned, only the edit. A later run takes away a new
// file left behind.
TEST(ReplaceFileCrash, TheLogIsTheOldOrTheEditWhole) {
  std::map<std::string, std::map<testing::CrashMode, Count>> counts;
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    FakeDisk disk;
    putLog(disk, logName, shape.old);
    const int handle = openLocked(disk, logName);
    const auto before = disk.regularFiles();
    ASSERT_EQ(replaceFile(disk, logName, handle, shape.edited).error, 0);
    for (const testing::DiskCrashState& state : testing::diskCrashStates(before, disk.changes())) {
      Count& count = counts[shape.name][state.mode];
      ++count.states;
      std::string why;
      const std::string where = std::string(testing::crashModeName(state.mode)) + ", " + state.how;
      bool sound = soundState(state, logName, shape.old, shape.edited, state.afterReturn, why);
      if (sound && state.files.size() == 2) {
        ++count.leftovers;
        sound = laterRunCleansUp(state, why);
      }
      if (!sound) {
        ++count.failed;
        ADD_FAILURE() << where << ": " << why;
      }
    }
  }
  std::cout << "states by shape and mode (with a new file left; failed):\n";
  for (const auto& [shape, modes] : counts) {
    std::cout << "  " << shape << ":";
    for (const auto& [mode, count] : modes) {
      std::cout << " " << count.states << " " << testing::crashModeName(mode) << " (" << count.leftovers << "; "
                << count.failed << ")";
    }
    std::cout << "\n";
  }
}

// The same steps without the sync of the new file before its rename: the
// name can stand for a new file whose bytes have not all landed.
TEST(ReplaceFileCrash, ARenameBeforeTheSyncCanTearTheNewLog) {
  const Shape shape = shapes()[3];
  for (bool synced : {true, false}) {
    SCOPED_TRACE(synced ? "synced" : "not synced");
    FakeDisk disk;
    putLog(disk, logName, shape.old);
    const auto before = disk.regularFiles();
    int handle = -1;
    std::size_t done = 0;
    ASSERT_EQ(disk.createNew(logName + ".new1", handle), 0);
    ASSERT_EQ(disk.writeAt(handle, 0, shape.edited.data(), shape.edited.size(), done), 0);
    if (synced) {
      ASSERT_EQ(disk.sync(handle), 0);
    }
    disk.close(handle);
    ASSERT_EQ(disk.renameFile(logName + ".new1", logName), 0);
    ASSERT_EQ(disk.syncDirectoryOf(logName), 0);
    int torn = 0;
    for (const testing::DiskCrashState& state : testing::diskCrashStates(before, disk.changes())) {
      const Bytes& log = state.files.at(logName).bytes;
      if (log != shape.old && log != shape.edited) ++torn;
    }
    if (synced) {
      EXPECT_EQ(torn, 0);
    } else {
      EXPECT_GT(torn, 0);
    }
  }
}

// A failure at any step: the log is left byte for byte as it was and no new
// file stays, up to the rename; a failed sync of the directory comes after
// it, with the edit in place. No crash on the way leaves more than one new
// file, or a log that is neither.
TEST(ReplaceFile, AFailureAtAnyStep) {
  for (const Shape& shape : shapes()) {
    FakeDisk probe;
    putLog(probe, logName, shape.old);
    const int probeHandle = openLocked(probe, logName);
    const std::size_t first = probe.operations().size();
    ASSERT_EQ(replaceFile(probe, logName, probeHandle, shape.edited).error, 0);
    const std::vector<std::string> ops(probe.operations().begin() + static_cast<std::ptrdiff_t>(first),
                                       probe.operations().end());
    for (std::size_t k = 0; k < ops.size(); ++k) {
      const bool write = ops[k].rfind("write", 0) == 0;
      for (bool shortWrite : write ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
        SCOPED_TRACE(std::string(shape.name) + ", " + ops[k] + " #" + std::to_string(k) + (shortWrite ? " short" : ""));
        FakeDisk disk;
        putLog(disk, logName, shape.old);
        auto old = disk.file(logName);
        const int handle = openLocked(disk, logName);
        const auto before = disk.regularFiles();
        if (shortWrite) {
          disk.shortWriteAt(first + k);
        } else {
          disk.failOperation(first + k, EIO);
        }
        const Replacement result = replaceFile(disk, logName, handle, shape.edited);
        EXPECT_EQ(result.error, shortWrite ? ENOSPC : EIO);
        const bool afterTheRename = ops[k].rfind("syncdir", 0) == 0;
        EXPECT_EQ(result.installed, afterTheRename);
        if (afterTheRename) {
          EXPECT_EQ(disk.bytes(logName), shape.edited);
        } else {
          EXPECT_EQ(disk.file(logName), old);
          EXPECT_EQ(disk.bytes(logName), shape.old);
        }
        EXPECT_EQ(othersThanTheLog(disk), std::vector<std::string>{});
        for (const testing::DiskCrashState& state : testing::diskCrashStates(before, disk.changes())) {
          std::string why;
          if (!soundState(state, logName, shape.old, afterTheRename ? shape.edited : shape.old, false, why)) {
            ADD_FAILURE() << testing::crashModeName(state.mode) << ", " << state.how << ": " << why;
          }
        }
        disk.close(handle);
        EXPECT_FALSE(disk.anyHandleOpen());
      }
    }
  }
}

}  // namespace
}  // namespace timelog
