// Data files stored in 128-byte record blocks through one buffer per open
// file; the end of the data is the first byte 0x1A.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk.h"
#include "failure.h"

namespace timelog {

inline constexpr std::size_t blockSize = 128;
inline constexpr std::uint8_t endOfFileMark = 0x1A;

using Block = std::array<std::uint8_t, blockSize>;

enum class FileMode { input, output, append };

// What kind of disk operation met an error: it decides the failure kind.
enum class DiskOperation { openInput, openExisting, create, remove, read, write, close };

FailureKind failureForError(DiskOperation operation, int error);
// Raises the failure of a disk error, with the file's name.
[[noreturn]] void failDisk(DiskOperation operation, int error, Place place, const std::string& name);
// Reads `count` bytes from `offset`; bytes the disk does not hold read as
// zero bytes. `held` is the count of bytes the disk held. Returns 0 or the
// error.
int readAll(Disk& disk, int handle, std::int64_t offset, std::uint8_t* data, std::size_t count, std::size_t& held);

struct BlockFile {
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
  std::vector<std::uint8_t> cutBytes;           // what the cut takes, from oldLength on
  bool markOnDisk = false;  // an end-of-file mark at the start position
  std::int64_t firstBlock = 0;
  std::size_t startPosition = 0;
  Block oldLastBlock{};
  std::vector<std::pair<std::int64_t, Block>> filledBlocks;
};

// The byte into the file's buffer; a full buffer becomes a filled block
// first.
void bufferByte(BlockFile& file, std::uint8_t byte);

class AppendWait;  // append.h

// The open data files of one program run.
class FileTable {
 public:
  explicit FileTable(Disk& disk) : disk_(disk) {}
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // Deletes any file of that name, then creates it new.
  BlockFile& openForOutput(const std::string& name);
  BlockFile& openForInput(const std::string& name);
  // Opens for appending by the append protocol (append.h); the lock is held
  // until the file is closed.
  BlockFile& openForAppend(const std::string& name, AppendWait* wait = nullptr);

  void writeByte(BlockFile& file, std::uint8_t byte);
  // The next byte of an input file, or nothing once its data have ended.
  std::optional<std::uint8_t> peekByte(BlockFile& file);
  void takeByte(BlockFile& file);
  // The file's length on the disk.
  std::int64_t fileLength(BlockFile& file);

  bool anyOpen() const { return !files_.empty(); }
  // Closes the most recently opened file. It is dropped from the open files
  // before a failure of its close is raised. Once an output or append file
  // is durable, a failed close changes nothing that was written: it is kept
  // as a warning instead, also for any file closed after it.
  void closeMostRecent();
  const std::vector<Failure>& warnings() const { return warnings_; }

 private:
  void loadBlock(BlockFile& file);
  BlockFile& add(std::unique_ptr<BlockFile> file);

  Disk& disk_;
  std::vector<std::unique_ptr<BlockFile>> files_;
  bool written_ = false;  // an output or append file is durable
  std::vector<Failure> warnings_;
};

}  // namespace timelog
