// Data files stored in 128-byte record blocks through one buffer per open
// file, opened by number; the end of the data is the first byte 0x1A.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk.h"
#include "failure.h"
#include "log_end.h"

namespace timelog {

inline constexpr std::size_t blockSize = 128;
inline constexpr std::uint8_t endOfFileMark = 0x1A;

using Block = std::array<std::uint8_t, blockSize>;

enum class FileMode { input, output, append };

// What kind of disk operation met an error: it decides the failure kind.
enum class DiskOperation { openInput, openExisting, create, remove, read, write, close };

FailureKind failureForError(DiskOperation operation, int error);

struct BlockFile {
  int number = 0;
  std::string name;
  FileMode mode = FileMode::input;
  int handle = -1;
  Block buffer{};
  std::size_t position = 0;  // next byte in the buffer
  std::int64_t block = 0;    // the block the buffer stands for
  // input
  bool ended = false;
  bool loaded = false;
  // output and append: the file as it was, where this run's writing began,
  // and the blocks this run has filled
  bool created = false;
  std::optional<std::int64_t> lengthUnderLock;  // the length found once locked
  std::int64_t oldLength = 0;                   // the length once its tail is cut
  bool markOnDisk = false;  // an end-of-file mark at the start position
  std::int64_t firstBlock = 0;
  std::size_t startPosition = 0;
  Block oldLastBlock{};
  std::vector<std::pair<std::int64_t, Block>> filledBlocks;
};

// What an open for appending does while another run holds the file's lock,
// and the moment the lock is granted. Either may end the open by throwing:
// the file is then closed, and a file created meanwhile is kept, since
// another run may hold it by then.
class LockWait {
 public:
  virtual ~LockWait() = default;
  // Called between tries of the lock; returns after a short wait.
  virtual void stillLocked() = 0;
  // Called once the file the name stands for is locked, before it is read.
  virtual void granted() = 0;
};

// The open data files of one program run.
class FileTable {
 public:
  explicit FileTable(Disk& disk) : disk_(disk) {}
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // Deletes any file of that name, then creates it new.
  BlockFile& openForOutput(int number, const std::string& name);
  BlockFile& openForInput(int number, const std::string& name);
  // Opens (creating when missing) for appending where a reader's view of the
  // file ends (log_end.h), and holds a lock on it. Zero blocks and a dead
  // run's tail after the records are cut off first; hidden data are refused.
  // Without `wait` the lock is tried again at once until it is granted.
  BlockFile& openForAppend(int number, const std::string& name, LockWait* wait = nullptr);

  void writeByte(BlockFile& file, std::uint8_t byte);
  // The next byte of an input file, or nothing once its data have ended.
  std::optional<std::uint8_t> peekByte(BlockFile& file);
  void takeByte(BlockFile& file);
  // The file's length on the disk.
  std::int64_t fileLength(BlockFile& file);

  bool anyOpen() const { return !files_.empty(); }
  // Closes the most recently opened file. It is dropped from the open files
  // before a failure of its close is raised.
  void closeMostRecent();

  Disk& disk() { return disk_; }

 private:
  void loadBlock(BlockFile& file);
  void openLocked(BlockFile& file, LockWait* wait);
  bool lockWhenFree(BlockFile& file, LockWait* wait);
  LogEnd findAppendPosition(BlockFile& file);
  std::optional<std::int64_t> findMarkBefore(BlockFile& file, std::int64_t end);
  void readOrAbandon(BlockFile& file, std::int64_t offset, std::vector<std::uint8_t>& bytes);
  [[noreturn]] void abandon(BlockFile& file, DiskOperation operation, int error, Place place);
  void commit(BlockFile& file);
  void writeTail(BlockFile& file);
  void writeBytes(BlockFile& file, std::int64_t offset, const std::uint8_t* data, std::size_t count);
  void syncOrRestore(BlockFile& file);
  [[noreturn]] void restoreAndFail(BlockFile& file, DiskOperation operation, int error);
  static bool createdAndFoundEmpty(const BlockFile& file);
  BlockFile& add(std::unique_ptr<BlockFile> file);

  Disk& disk_;
  std::vector<std::unique_ptr<BlockFile>> files_;
};

}  // namespace timelog
