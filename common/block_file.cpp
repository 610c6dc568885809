#include "block_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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

// Reads one block; bytes the disk does not hold read as zero bytes. `held`
// is the count of bytes the disk held. Returns 0 or the error.
int readWholeBlock(Disk& disk, int handle, std::int64_t block, std::uint8_t* data, std::size_t& held) {
  std::memset(data, 0, blockSize);
  held = 0;
  while (held < blockSize) {
    std::size_t done = 0;
    int error = disk.readAt(handle, block * static_cast<std::int64_t>(blockSize) + static_cast<std::int64_t>(held),
                            data + held, blockSize - held, done);
    if (error == EINTR) continue;
    if (error != 0) return error;
    if (done == 0) break;
    held += done;
  }
  return 0;
}

// The first end-of-file mark of a block, or blockSize.
std::size_t firstMark(const Block& block) {
  return static_cast<std::size_t>(std::find(block.begin(), block.end(), endOfFileMark) - block.begin());
}

bool allZero(const std::uint8_t* from, const std::uint8_t* to) {
  return std::all_of(from, to, [](std::uint8_t byte) { return byte == 0; });
}

// Whether a block's bytes before its first mark could be the end of one
// record line: ended by CR LF with no other CR LF, or the LF alone, or none.
bool endsOneLine(const Block& block, std::size_t mark) {
  if (mark <= 1) return mark == 0 || block[0] == '\n';
  if (block[mark - 2] != '\r' || block[mark - 1] != '\n') return false;
  for (std::size_t i = 0; i + 2 < mark; ++i) {
    if (block[i] == '\r' && block[i + 1] == '\n') return false;
  }
  return true;
}

// The last block alone could be what a run left that died after it wrote a
// new last block and before it rewrote the block holding the old mark.
bool mayBeDeadTail(const Block& last) {
  std::size_t mark = firstMark(last);
  return allZero(last.data(), last.data() + blockSize) || (mark < blockSize && endsOneLine(last, mark));
}

// A last block that mayBeDeadTail accepts is one when the block before holds
// a mark, and after the last block's mark come zero bytes or, before the old
// mark's position, the bytes of the block before (the filler of a buffer that
// was not cleared).
bool isDeadTail(const Block& before, const Block& last) {
  std::size_t oldMark = firstMark(before);
  if (oldMark == blockSize) return false;
  if (allZero(last.data(), last.data() + blockSize)) return true;
  std::size_t mark = firstMark(last);
  if (allZero(last.data() + mark + 1, last.data() + blockSize)) return true;
  for (std::size_t i = mark + 1; i < oldMark; ++i) {
    if (last[i] != before[i]) return false;
  }
  return true;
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
void FileTable::openLocked(BlockFile& file) {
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
    error = disk_.lockExclusive(file.handle);
    bool linked = false;
    if (error == 0) error = disk_.stillLinked(file.handle, file.name, linked);
    if (error != 0) abandon(file, DiskOperation::openExisting, error, Place::openAppend);
    if (linked) return;
    disk_.close(file.handle);
  }
  failWithFile(FailureKind::diskMediaError, Place::openAppend, file.name);
}

// Until the file is in the table a failure closes it here, and takes away a
// log this run created.
void FileTable::abandon(BlockFile& file, DiskOperation operation, int error, Place place) {
  if (file.created) disk_.removeFile(file.name);
  disk_.close(file.handle);
  failDisk(operation, error, place, file.name);
}

void FileTable::readBlockOrAbandon(BlockFile& file, std::int64_t block, Block& bytes) {
  std::size_t held = 0;
  int error = readWholeBlock(disk_, file.handle, block, bytes.data(), held);
  if (error != 0) abandon(file, DiskOperation::read, error, Place::appendReadLastBlock);
}

// Writing starts at the first end-of-file mark of the last block, or else at
// the end of the file. A dead run's tail after the block holding the mark is
// cut off first.
void FileTable::findAppendPosition(BlockFile& file) {
  std::int64_t length = 0;
  int error = disk_.fileSize(file.handle, length);
  if (error != 0) abandon(file, DiskOperation::read, error, Place::appendReadLastBlock);
  if (length == 0) return;
  std::int64_t last = (length - 1) / blockBytes;
  readBlockOrAbandon(file, last, file.buffer);
  if (last > 0 && mayBeDeadTail(file.buffer)) {
    Block before{};
    readBlockOrAbandon(file, last - 1, before);
    if (isDeadTail(before, file.buffer)) {
      length = last * blockBytes;
      error = disk_.truncate(file.handle, length);
      if (error == 0) error = disk_.sync(file.handle);
      if (error != 0) abandon(file, DiskOperation::write, error, Place::appendCutDeadTail);
      file.buffer = before;
      --last;
    }
  }
  file.oldLength = length;
  file.block = last;
  file.position = firstMark(file.buffer);
  file.markOnDisk = file.position < blockSize;
  if (!file.markOnDisk) file.position = static_cast<std::size_t>(length - last * blockBytes);
}

BlockFile& FileTable::openForAppend(int number, const std::string& name) {
  auto file = std::make_unique<BlockFile>();
  file->number = number;
  file->name = name;
  file->mode = FileMode::append;
  openLocked(*file);
  findAppendPosition(*file);
  file->firstBlock = file->block;
  file->startPosition = file->position;
  file->oldLastBlock = file->buffer;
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
  int error = readWholeBlock(disk_, file.handle, file.block, file.buffer.data(), held);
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
// holding the new mark. A disk writes one sector whole, so a tail within one
// sector is one write and one sync. Otherwise the blocks after the first go
// first and are made durable before the first is rewritten: a crash leaves
// the old mark in place and, after it, a dead tail that the next append cuts
// off. A first block without a mark is given one first.
void FileTable::writeTail(BlockFile& file) {
  // A full old block without a mark stays as it is.
  std::size_t head = file.startPosition == blockSize ? 1 : 0;
  std::int64_t start = file.firstBlock * blockBytes + static_cast<std::int64_t>(file.startPosition);
  std::int64_t end = (file.block + 1) * blockBytes;
  std::size_t count = file.filledBlocks.size();
  if (start / sectorBytes == (end - 1) / sectorBytes) {
    writeBlocks(file, head, count);
    syncOrRestore(file);
    return;
  }
  if (!file.markOnDisk) {
    std::size_t done = 0;
    int error = disk_.writeAt(file.handle, start, &endOfFileMark, 1, done);
    if (error == 0 && done != 1) error = ENOSPC;
    if (error != 0) restoreAndFail(file, DiskOperation::write, error);
    syncOrRestore(file);
  }
  writeBlocks(file, head + 1, count);
  syncOrRestore(file);
  writeBlocks(file, head, head + 1);
  syncOrRestore(file);
}

// Filled blocks [from, to), which follow each other, in one write.
void FileTable::writeBlocks(BlockFile& file, std::size_t from, std::size_t to) {
  if (from >= to) return;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = from; i < to; ++i) {
    bytes.insert(bytes.end(), file.filledBlocks[i].second.begin(), file.filledBlocks[i].second.end());
  }
  std::size_t done = 0;
  int error = disk_.writeAt(file.handle, file.filledBlocks[from].first * blockBytes, bytes.data(), bytes.size(), done);
  if (error == 0 && done != bytes.size()) error = ENOSPC;
  if (error != 0) restoreAndFail(file, DiskOperation::write, error);
}

void FileTable::syncOrRestore(BlockFile& file) {
  int error = disk_.sync(file.handle);
  if (error != 0) restoreAndFail(file, DiskOperation::write, error);
}

void FileTable::restoreAndFail(BlockFile& file, DiskOperation operation, int error) {
  std::int64_t oldStart = file.firstBlock * blockBytes;
  if (file.oldLength > oldStart) {
    std::size_t done = 0;
    disk_.writeAt(file.handle, oldStart, file.oldLastBlock.data(),
                  static_cast<std::size_t>(std::min(blockBytes, file.oldLength - oldStart)), done);
  }
  disk_.truncate(file.handle, file.oldLength);
  // A usage log this run created is taken away again, under the lock; a run
  // waiting for the lock then finds it gone and opens the name anew.
  if (file.mode == FileMode::append && file.created) disk_.removeFile(file.name);
  disk_.sync(file.handle);
  disk_.close(file.handle);
  failDisk(operation, error, file.mode == FileMode::output ? Place::closeOutput : Place::closeAppend, file.name);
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
