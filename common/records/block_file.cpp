#include "block_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "log_end.h"

namespace timelog {

FailureKind failureForError(DiskOperation operation, int error) {
  if (operation == DiskOperation::openInput && error == ENOENT) return FailureKind::fileNotFound;
  switch (error) {
    case EROFS:
    case EACCES:
    case EPERM:
      return FailureKind::diskWriteProtect;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
    case ETIMEDOUT:
      return FailureKind::diskNotReady;
    default:
      break;
  }
  if (operation == DiskOperation::create &&
      (error == ENOSPC || error == EDQUOT || error == EMFILE || error == ENFILE || error == EEXIST)) {
    return FailureKind::tooManyFiles;
  }
  if ((operation == DiskOperation::write || operation == DiskOperation::close) &&
      (error == ENOSPC || error == EDQUOT || error == EFBIG)) {
    return FailureKind::diskFull;
  }
  return FailureKind::diskMediaError;
}

namespace {

constexpr auto blockBytes = static_cast<std::int64_t>(blockSize);
// What a disk writes whole, or not at all.
constexpr std::int64_t sectorBytes = 512;
constexpr int openAttempts = 3;

[[noreturn]] void failDisk(DiskOperation operation, int error, Place place, const std::string& name) {
  failWithFile(failureForError(operation, error), place, name, error);
}

// Reads `count` bytes from `offset`; bytes the disk does not hold read as
// zero bytes. `held` is the count of bytes the disk held. Returns 0 or the
// error.
int readAll(Disk& disk, int handle, std::int64_t offset, std::uint8_t* data, std::size_t count, std::size_t& held) {
  std::memset(data, 0, count);
  held = 0;
  while (held < count) {
    std::size_t done = 0;
    int error = disk.readAt(handle, offset + static_cast<std::int64_t>(held), data + held, count - held, done);
    if (error == EINTR) continue;
    if (error != 0) return error;
    if (done == 0) break;
    held += done;
  }
  return 0;
}

}  // namespace

BlockFile& FileTable::add(std::unique_ptr<BlockFile> file) {
  files_.push_back(std::move(file));
  return *files_.back();
}

BlockFile& FileTable::openForOutput(int number, const std::string& name) {
  int error = disk_.removeFile(name);
  if (error != 0 && error != ENOENT) failDisk(DiskOperation::remove, error, Place::openOutputDelete, name);
  auto file = std::make_unique<BlockFile>();
  file->number = number;
  file->name = name;
  file->mode = FileMode::output;
  error = disk_.createNew(name, file->handle);
  if (error != 0) failDisk(DiskOperation::create, error, Place::openOutputCreate, name);
  file->created = true;
  return add(std::move(file));
}

BlockFile& FileTable::openForInput(int number, const std::string& name) {
  auto file = std::make_unique<BlockFile>();
  file->number = number;
  file->name = name;
  file->mode = FileMode::input;
  int error = disk_.openExisting(name, false, file->handle);
  if (error != 0) failDisk(DiskOperation::openInput, error, Place::openInput, name);
  return add(std::move(file));
}

// Opens the log, or creates it when missing, and locks it. Another run may
// create the log or take it away meanwhile, so this is tried again until the
// locked file is the one the name stands for, a few times at most.
void FileTable::openLocked(BlockFile& file, LockWait* wait) {
  for (int attempt = 0; attempt < openAttempts; ++attempt) {
    int error = disk_.openExisting(file.name, true, file.handle);
    file.created = false;
    if (error == ENOENT) {
      error = disk_.createNew(file.name, file.handle);
      if (error == EEXIST) continue;
      if (error != 0) failDisk(DiskOperation::create, error, Place::openAppend, file.name);
      file.created = true;
    } else if (error != 0) {
      failDisk(DiskOperation::openExisting, error, Place::openAppend, file.name);
    }
    if (lockWhenFree(file, wait)) return;
    disk_.close(file.handle);
  }
  failWithFile(FailureKind::diskMediaError, Place::openAppend, file.name);
}

// Tries the lock until it is granted, with the wait's say between tries and
// once it is granted; returns whether the locked file is still the named one.
bool FileTable::lockWhenFree(BlockFile& file, LockWait* wait) {
  // A wait that ends the open leaves the file closed, and kept.
  auto waitStep = [&](void (LockWait::*step)()) {
    if (wait == nullptr) return;
    try {
      (wait->*step)();
    } catch (...) {
      disk_.close(file.handle);
      throw;
    }
  };
  bool granted = false;
  int error = 0;
  while ((error = disk_.tryLockExclusive(file.handle, granted)) == 0 && !granted) waitStep(&LockWait::stillLocked);
  bool linked = false;
  if (error == 0) error = disk_.stillLinked(file.handle, file.name, linked);
  if (error != 0) abandon(file, DiskOperation::openExisting, error, Place::openAppend);
  if (linked) waitStep(&LockWait::granted);
  return linked;
}

// Until the file is in the table a failure closes it here, and takes away a
// log this run created and found empty under the lock.
void FileTable::abandon(BlockFile& file, DiskOperation operation, int error, Place place) {
  if (createdAndFoundEmpty(file)) disk_.removeFile(file.name);
  disk_.close(file.handle);
  failDisk(operation, error, place, file.name);
}

void FileTable::readOrAbandon(BlockFile& file, std::int64_t offset, std::vector<std::uint8_t>& bytes) {
  std::size_t held = 0;
  int error = readAll(disk_, file.handle, offset, bytes.data(), bytes.size(), held);
  if (error != 0) abandon(file, DiskOperation::read, error, Place::appendReadLastBlock);
}

// The first end-of-file mark before `end`. Only a log whose last blocks hold
// no mark is read this far, and the append gives it one at its end: the next
// run reads the last blocks alone again.
std::optional<std::int64_t> FileTable::findMarkBefore(BlockFile& file, std::int64_t end) {
  std::vector<std::uint8_t> piece(std::size_t{64} * 1024);
  for (std::int64_t offset = 0; offset < end;) {
    piece.resize(static_cast<std::size_t>(std::min<std::int64_t>(end - offset, 64 * 1024)));
    readOrAbandon(file, offset, piece);
    auto found = std::find(piece.begin(), piece.end(), endOfFileMark);
    if (found != piece.end()) return offset + (found - piece.begin());
    offset += static_cast<std::int64_t>(piece.size());
  }
  return std::nullopt;
}

// Where a reader's view of the log ends (log_end.h): the record goes there,
// after zero bytes and a dead tail are cut off; hidden data are refused.
LogEnd FileTable::findAppendPosition(BlockFile& file) {
  std::int64_t length = 0;
  int error = disk_.fileSize(file.handle, length);
  if (error != 0) abandon(file, DiskOperation::read, error, Place::appendReadLastBlock);
  file.lengthUnderLock = length;
  if (length == 0) return {};
  std::int64_t windowStart = logEndWindowStart(length);
  std::vector<std::uint8_t> window(static_cast<std::size_t>(length - windowStart));
  readOrAbandon(file, windowStart, window);
  LogEnd end = findLogEnd(length, window.data());
  if (!end.markFound && windowStart > 0) {
    if (auto mark = findMarkBefore(file, windowStart)) takeEarlierMark(end, *mark);
  }
  if (end.tail == LogTail::hiddenData) {
    disk_.close(file.handle);
    failWithFile(FailureKind::diskMediaError, Place::appendDataAfterMark, file.name, EDATA_AFTER_MARK, end.hiddenAt);
  }
  if (end.keptLength < length) {
    error = disk_.truncate(file.handle, end.keptLength);
    if (error == 0) error = disk_.sync(file.handle);
    if (error != 0) abandon(file, DiskOperation::write, error, Place::appendCutDeadTail);
  }
  file.oldLength = end.keptLength;
  file.block = end.recordsEnd / blockBytes;
  file.position = static_cast<std::size_t>(end.recordsEnd - file.block * blockBytes);
  for (std::size_t i = 0; i < blockSize; ++i) {
    std::int64_t offset = file.block * blockBytes + static_cast<std::int64_t>(i);
    file.buffer[i] = offset < end.keptLength ? window[static_cast<std::size_t>(offset - windowStart)] : 0;
  }
  file.markOnDisk = end.markFound;
  return end;
}

BlockFile& FileTable::openForAppend(int number, const std::string& name, LockWait* wait) {
  auto file = std::make_unique<BlockFile>();
  file->number = number;
  file->name = name;
  file->mode = FileMode::append;
  openLocked(*file, wait);
  LogEnd end = findAppendPosition(*file);
  file->firstBlock = file->block;
  file->startPosition = file->position;
  file->oldLastBlock = file->buffer;
  if (end.lineEndFirst) {
    writeByte(*file, '\r');
    writeByte(*file, '\n');
  }
  return add(std::move(file));
}

void FileTable::writeByte(BlockFile& file, std::uint8_t byte) {
  if (file.position == blockSize) {
    // The full buffer becomes a block.
    file.filledBlocks.emplace_back(file.block, file.buffer);
    ++file.block;
    file.position = 0;
  }
  file.buffer[file.position++] = byte;
}

void FileTable::loadBlock(BlockFile& file) {
  std::size_t held = 0;
  int error = readAll(disk_, file.handle, file.block * blockBytes, file.buffer.data(), blockSize, held);
  if (error != 0) failDisk(DiskOperation::read, error, Place::readBlock, file.name);
  if (held == 0) file.ended = true;
  file.position = 0;
  file.loaded = true;
}

std::optional<std::uint8_t> FileTable::peekByte(BlockFile& file) {
  if (file.ended) return std::nullopt;
  if (!file.loaded) {
    loadBlock(file);
  } else if (file.position == blockSize) {
    ++file.block;
    loadBlock(file);
  }
  if (file.ended) return std::nullopt;
  std::uint8_t byte = file.buffer[file.position];
  if (byte == endOfFileMark) {
    file.ended = true;
    return std::nullopt;
  }
  return byte;
}

void FileTable::takeByte(BlockFile& file) {
  if (peekByte(file)) ++file.position;
}

std::int64_t FileTable::fileLength(BlockFile& file) {
  std::int64_t length = 0;
  int error = disk_.fileSize(file.handle, length);
  if (error != 0) failDisk(DiskOperation::read, error, Place::readBlock, file.name);
  return length;
}

// Puts the whole tail on the disk or, failing that, leaves the file as it was:
// the length is reserved first, and any failure puts back the old last block
// and the old length before it is reported. The filler after the mark is zero.
void FileTable::commit(BlockFile& file) {
  writeByte(file, endOfFileMark);
  std::fill(file.buffer.begin() + static_cast<std::ptrdiff_t>(file.position), file.buffer.end(), 0);
  file.filledBlocks.emplace_back(file.block, file.buffer);

  // Only what lies past the old end is reserved: the blocks before it, the
  // tail's first among them, are the file's already.
  std::int64_t reserveFrom = std::max(file.firstBlock * blockBytes, file.oldLength);
  std::int64_t finalLength = (file.block + 1) * blockBytes;
  if (finalLength > reserveFrom) {
    int error = disk_.reserve(file.handle, reserveFrom, finalLength - reserveFrom);
    if (error != 0) restoreAndFail(file, DiskOperation::write, error);
  }
  writeTail(file);
  int error = 0;
  if (file.created) {
    error = disk_.syncDirectory();
    if (error != 0) restoreAndFail(file, DiskOperation::write, error);
  }
  error = disk_.close(file.handle);
  if (error != 0) failDisk(DiskOperation::close, error, Place::closeAppend, file.name);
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
void FileTable::writeTail(BlockFile& file) {
  std::int64_t start = file.firstBlock * blockBytes + static_cast<std::int64_t>(file.startPosition);
  std::int64_t end = (file.block + 1) * blockBytes;
  std::int64_t length = file.oldLength;
  if (!file.markOnDisk && start / sectorBytes != (end - 1) / sectorBytes) {
    writeBytes(file, start, &endOfFileMark, 1);
    syncOrRestore(file);
    length = start + 1;
  }
  std::vector<std::uint8_t> bytes;
  for (const auto& [block, data] : file.filledBlocks) bytes.insert(bytes.end(), data.begin(), data.end());
  auto at = [&](std::int64_t offset) { return bytes.data() + (offset - file.firstBlock * blockBytes); };
  if (end > length) {
    std::int64_t from = std::max(start, length);
    writeBytes(file, from, at(from), static_cast<std::size_t>(end - from));
    syncOrRestore(file);
  }
  if (start < length) {
    writeBytes(file, start, at(start), static_cast<std::size_t>(std::min(end, length) - start));
    syncOrRestore(file);
  }
}

void FileTable::writeBytes(BlockFile& file, std::int64_t offset, const std::uint8_t* data, std::size_t count) {
  std::size_t done = 0;
  int error = disk_.writeAt(file.handle, offset, data, count, done);
  if (error == 0 && done != count) error = ENOSPC;
  if (error != 0) restoreAndFail(file, DiskOperation::write, error);
}

void FileTable::syncOrRestore(BlockFile& file) {
  int error = disk_.sync(file.handle);
  if (error != 0) restoreAndFail(file, DiskOperation::write, error);
}

// Puts back the old last block, synced before the length goes back, so that
// no crash shows the old length with a part of this run's record.
void FileTable::restoreAndFail(BlockFile& file, DiskOperation operation, int error) {
  std::int64_t oldStart = file.firstBlock * blockBytes;
  if (file.oldLength > oldStart) {
    std::size_t done = 0;
    disk_.writeAt(file.handle, oldStart, file.oldLastBlock.data(),
                  static_cast<std::size_t>(std::min(blockBytes, file.oldLength - oldStart)), done);
    disk_.sync(file.handle);
  }
  disk_.truncate(file.handle, file.oldLength);
  // A usage log this run created and found empty is taken away again, under
  // the lock; a run waiting for the lock then finds it gone and opens the
  // name anew. One that another run wrote to meanwhile stays.
  if (file.mode == FileMode::append && createdAndFoundEmpty(file)) disk_.removeFile(file.name);
  disk_.sync(file.handle);
  disk_.close(file.handle);
  failDisk(operation, error, file.mode == FileMode::output ? Place::closeOutput : Place::closeAppend, file.name);
}

bool FileTable::createdAndFoundEmpty(const BlockFile& file) {
  return file.created && file.lengthUnderLock == 0;
}

void FileTable::closeMostRecent() {
  if (files_.empty()) return;
  std::unique_ptr<BlockFile> file = std::move(files_.back());
  files_.pop_back();
  if (file->mode == FileMode::input) {
    int error = disk_.close(file->handle);
    if (error != 0) failDisk(DiskOperation::close, error, Place::closeInput, file->name);
    return;
  }
  commit(*file);
}

}  // namespace timelog
