#include "append.h"

#include <algorithm>
#include <cerrno>

namespace timelog {

namespace {

constexpr auto blockBytes = static_cast<std::int64_t>(blockSize);
// What a disk writes whole, or not at all.
constexpr std::int64_t sectorBytes = 512;
constexpr int openAttempts = 3;

bool createdAndFoundEmpty(const BlockFile& file) { return file.created && file.lengthUnderLock == 0; }

// A log opened for appending: locked, and its end found under the lock.
class AppendOpening {
 public:
  AppendOpening(Disk& disk, BlockFile& file) : disk_(disk), file_(file) {}
  void openLocked(AppendWait* wait);
  LogEnd findAppendPosition();

 private:
  bool lockWhenFree(AppendWait* wait);
  [[noreturn]] void abandon(DiskOperation operation, int error, Place place);

  Disk& disk_;
  BlockFile& file_;
};

// The tail of an output or append file put on the disk whole, or the file
// left as it was.
class TailCommit {
 public:
  TailCommit(Disk& disk, BlockFile& file) : disk_(disk), file_(file) {}
  int commit();

 private:
  void writeTail();
  void writeBytes(std::int64_t offset, const std::uint8_t* data, std::size_t count);
  void syncOrRestore();
  [[noreturn]] void restoreAndFail(DiskOperation operation, int error);

  Disk& disk_;
  BlockFile& file_;
};

// Opens the log, or creates it when missing, and locks it. Another run may
// create the log or take it away meanwhile, so this is tried again until the
// locked file is the one the name stands for, a few times at most.
void AppendOpening::openLocked(AppendWait* wait) {
  for (int attempt = 0; attempt < openAttempts; ++attempt) {
    int error = disk_.openExisting(file_.name, true, file_.handle);
    file_.created = false;
    if (error == ENOENT) {
      error = disk_.createNew(file_.name, file_.handle);
      if (error == EEXIST) continue;
      if (error != 0) failDisk(DiskOperation::create, error, Place::openAppend, file_.name);
      file_.created = true;
    } else if (error != 0) {
      failDisk(DiskOperation::openExisting, error, Place::openAppend, file_.name);
    }
    if (lockWhenFree(wait)) return;
    disk_.close(file_.handle);
  }
  failWithFile(FailureKind::diskMediaError, Place::openAppend, file_.name);
}

// Tries the lock until it is granted, with the wait's say between tries and
// once it is granted; returns whether the locked file is still the named one.
bool AppendOpening::lockWhenFree(AppendWait* wait) {
  // A wait that ends the open leaves the file closed. While the lock is
  // another run's, a file this run created is kept, as that run may write
  // it; once the lock is this run's, it goes when it is still empty.
  auto guarded = [&](auto step, bool locked) {
    try {
      return step();
    } catch (...) {
      std::int64_t length = -1;
      if (locked && file_.created && disk_.fileSize(file_.handle, length) == 0 && length == 0) {
        disk_.removeFile(file_.name);
      }
      disk_.close(file_.handle);
      throw;
    }
  };
  int error = guarded([&] { return waitForLock(disk_, file_.handle, LockKind::exclusive, wait); }, false);
  bool linked = false;
  if (error == 0) error = disk_.stillLinked(file_.handle, file_.name, Links::refused, linked);
  if (error != 0) abandon(DiskOperation::openExisting, error, Place::openAppend);
  if (linked && wait != nullptr) guarded([&] { wait->granted(); }, true);
  return linked;
}

// Until the file is in the table a failure closes it here, and takes away a
// log this run created and found empty under the lock.
void AppendOpening::abandon(DiskOperation operation, int error, Place place) {
  if (createdAndFoundEmpty(file_)) disk_.removeFile(file_.name);
  disk_.close(file_.handle);
  failDisk(operation, error, place, file_.name);
}

// Where a reader's view of the log ends (log_end.h): the record goes there,
// after zero bytes and a dead tail, which the commit cuts off; hidden data
// are refused. Nothing is changed here.
LogEnd AppendOpening::findAppendPosition() {
  std::int64_t length = 0;
  int error = disk_.fileSize(file_.handle, length);
  if (error != 0) abandon(DiskOperation::read, error, Place::appendReadLastBlock);
  file_.lengthUnderLock = length;
  if (length == 0) return {};
  LogEndRead read;
  error = readLogEnd(disk_, file_.handle, length, read);
  if (error != 0) abandon(DiskOperation::read, error, Place::appendReadLastBlock);
  const LogEnd& end = read.end;
  if (end.tail == LogTail::hiddenData) {
    disk_.close(file_.handle);
    failWithFile(FailureKind::diskMediaError, Place::appendDataAfterMark, file_.name, EDATA_AFTER_MARK, end.hiddenAt);
  }
  auto byteAt = [&](std::int64_t offset) {
    return offset < read.dataEnd ? read.window[static_cast<std::size_t>(offset - read.windowStart)] : std::uint8_t{0};
  };
  file_.oldLength = end.keptLength;
  // The bytes to be cut, kept to be put back when the run fails: a dead
  // tail's, up to its whole last block; past them only zero bytes.
  file_.cutBytes.clear();
  for (std::int64_t offset = end.keptLength; offset < std::min(length, (read.dataEnd + blockBytes - 1) / blockBytes * blockBytes);
       ++offset) {
    file_.cutBytes.push_back(byteAt(offset));
  }
  file_.block = end.recordsEnd / blockBytes;
  file_.position = static_cast<std::size_t>(end.recordsEnd - file_.block * blockBytes);
  for (std::size_t i = 0; i < blockSize; ++i) {
    std::int64_t offset = file_.block * blockBytes + static_cast<std::int64_t>(i);
    file_.buffer[i] = offset < end.keptLength ? byteAt(offset) : 0;
  }
  file_.markOnDisk = end.markFound;
  return end;
}

// Puts the whole tail on the disk or, failing that, leaves the file as it was
// found under the lock: zero bytes and a dead tail after the records are cut
// off first, the length is reserved, and any failure puts back the old last
// block, the cut bytes and the length before it is reported. The filler
// after the mark is zero. Once the tail is durable the file is closed; an
// error of the close is returned, as nothing is left to undo.
int TailCommit::commit() {
  bufferByte(file_, endOfFileMark);
  std::fill(file_.buffer.begin() + static_cast<std::ptrdiff_t>(file_.position), file_.buffer.end(), 0);
  file_.filledBlocks.emplace_back(file_.block, file_.buffer);

  if (file_.lengthUnderLock.value_or(0) > file_.oldLength) {
    int error = disk_.truncate(file_.handle, file_.oldLength);
    if (error == 0) error = disk_.sync(file_.handle);
    if (error != 0) restoreAndFail(DiskOperation::write, error);
  }
  // Only what lies past the old end is reserved: the blocks before it, the
  // tail's first among them, are the file's already.
  std::int64_t reserveFrom = std::max(file_.firstBlock * blockBytes, file_.oldLength);
  std::int64_t finalLength = (file_.block + 1) * blockBytes;
  if (finalLength > reserveFrom) {
    int error = disk_.reserve(file_.handle, reserveFrom, finalLength - reserveFrom);
    if (error != 0) restoreAndFail(DiskOperation::write, error);
  }
  writeTail();
  if (file_.created) {
    int error = disk_.syncDirectoryOf(file_.name);
    if (error != 0) restoreAndFail(DiskOperation::write, error);
  }
  return disk_.close(file_.handle);
}

// The tail runs from where this run's writing began to the end of the block
// holding the new mark. On the disk a file's data and its length land apart,
// and a write's sectors land in any order until a sync. So no write both
// overwrites bytes inside the durable length and grows the file: the bytes
// past the old end (the rest of the record, the new mark, zero filler) are
// written and synced first; a crash then leaves the old log and, after it, a
// dead tail that the next append cuts off. Then the bytes from the old mark to
// the old end, all in the mark's block and so in one sector, are overwritten
// and synced. A log without a mark whose tail crosses a sector is first given
// a mark at its end, so that a part of the record never shows without one.
void TailCommit::writeTail() {
  std::int64_t start = file_.firstBlock * blockBytes + static_cast<std::int64_t>(file_.startPosition);
  std::int64_t end = (file_.block + 1) * blockBytes;
  std::int64_t length = file_.oldLength;
  if (!file_.markOnDisk && start / sectorBytes != (end - 1) / sectorBytes) {
    writeBytes(start, &endOfFileMark, 1);
    syncOrRestore();
    length = start + 1;
  }
  std::vector<std::uint8_t> bytes;
  for (const auto& [block, data] : file_.filledBlocks) bytes.insert(bytes.end(), data.begin(), data.end());
  auto at = [&](std::int64_t offset) { return bytes.data() + (offset - file_.firstBlock * blockBytes); };
  if (end > length) {
    std::int64_t from = std::max(start, length);
    writeBytes(from, at(from), static_cast<std::size_t>(end - from));
    syncOrRestore();
  }
  if (start < length) {
    writeBytes(start, at(start), static_cast<std::size_t>(std::min(end, length) - start));
    syncOrRestore();
  }
}

void TailCommit::writeBytes(std::int64_t offset, const std::uint8_t* data, std::size_t count) {
  std::size_t done = 0;
  int error = disk_.writeAt(file_.handle, offset, data, count, done);
  if (error == 0 && done != count) error = ENOSPC;
  if (error != 0) restoreAndFail(DiskOperation::write, error);
}

void TailCommit::syncOrRestore() {
  int error = disk_.sync(file_.handle);
  if (error != 0) restoreAndFail(DiskOperation::write, error);
}

// Puts back the old last block, synced before the length goes back, so that
// no crash shows the old length with a part of this run's record; then what
// the cut took, the bytes after the synced old length and the length.
void TailCommit::restoreAndFail(DiskOperation operation, int error) {
  std::int64_t oldStart = file_.firstBlock * blockBytes;
  if (file_.oldLength > oldStart) {
    std::size_t done = 0;
    disk_.writeAt(file_.handle, oldStart, file_.oldLastBlock.data(),
                  static_cast<std::size_t>(std::min(blockBytes, file_.oldLength - oldStart)), done);
    disk_.sync(file_.handle);
  }
  disk_.truncate(file_.handle, file_.oldLength);
  std::int64_t found = file_.lengthUnderLock.value_or(file_.oldLength);
  if (found > file_.oldLength) {
    disk_.sync(file_.handle);
    if (!file_.cutBytes.empty()) {
      std::size_t done = 0;
      disk_.writeAt(file_.handle, file_.oldLength, file_.cutBytes.data(), file_.cutBytes.size(), done);
    }
    disk_.truncate(file_.handle, found);
  }
  // A usage log this run created and found empty is taken away again, under
  // the lock; a run waiting for the lock then finds it gone and opens the
  // name anew. One that another run wrote to meanwhile stays.
  if (file_.mode == FileMode::append && createdAndFoundEmpty(file_)) disk_.removeFile(file_.name);
  disk_.sync(file_.handle);
  disk_.close(file_.handle);
  failDisk(operation, error, file_.mode == FileMode::output ? Place::closeOutput : Place::closeAppend, file_.name);
}

}  // namespace

void openForAppending(Disk& disk, BlockFile& file, AppendWait* wait) {
  AppendOpening opening(disk, file);
  opening.openLocked(wait);
  LogEnd end = opening.findAppendPosition();
  file.firstBlock = file.block;
  file.startPosition = file.position;
  file.oldLastBlock = file.buffer;
  if (end.lineEndFirst) {
    bufferByte(file, '\r');
    bufferByte(file, '\n');
  }
}

int commitTail(Disk& disk, BlockFile& file) { return TailCommit(disk, file).commit(); }

}  // namespace timelog
