#include "block_file.h"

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

[[noreturn]] void failDisk(DiskOperation operation, int error, Place place) {
  failWith(failureForError(operation, error), place);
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

}  // namespace

BlockFile& FileTable::add(std::unique_ptr<BlockFile> file) {
  files_.push_back(std::move(file));
  return *files_.back();
}

BlockFile& FileTable::openForOutput(int number, const std::string& name) {
  int error = disk_.removeFile(name);
  if (error != 0 && error != ENOENT) failDisk(DiskOperation::remove, error, Place::openOutputDelete);
  auto file = std::make_unique<BlockFile>();
  file->number = number;
  file->name = name;
  file->mode = FileMode::output;
  error = disk_.createNew(name, file->handle);
  if (error != 0) failDisk(DiskOperation::create, error, Place::openOutputCreate);
  file->created = true;
  return add(std::move(file));
}

BlockFile& FileTable::openForInput(int number, const std::string& name) {
  auto file = std::make_unique<BlockFile>();
  file->number = number;
  file->name = name;
  file->mode = FileMode::input;
  int error = disk_.openExisting(name, false, file->handle);
  if (error != 0) failDisk(DiskOperation::openInput, error, Place::openInput);
  return add(std::move(file));
}

BlockFile& FileTable::openForAppend(int number, const std::string& name) {
  auto file = std::make_unique<BlockFile>();
  file->number = number;
  file->name = name;
  file->mode = FileMode::append;
  // Until the file is in the table a failure closes it here, and takes away
  // a log this run created.
  auto abandon = [&](DiskOperation operation, int error, Place place) {
    if (file->created) disk_.removeFile(name);
    disk_.close(file->handle);
    failDisk(operation, error, place);
  };
  // Another run may create, or be holding, the same log: open it (or create
  // it), lock it, and make sure the locked file is still the one named.
  for (;;) {
    int error = disk_.openExisting(name, true, file->handle);
    file->created = false;
    if (error == ENOENT) {
      error = disk_.createNew(name, file->handle);
      if (error == EEXIST) continue;
      if (error != 0) failDisk(DiskOperation::create, error, Place::openAppend);
      file->created = true;
    } else if (error != 0) {
      failDisk(DiskOperation::openExisting, error, Place::openAppend);
    }
    error = disk_.lockExclusive(file->handle);
    bool linked = false;
    if (error == 0) error = disk_.stillLinked(file->handle, name, linked);
    if (error != 0) abandon(DiskOperation::openExisting, error, Place::openAppend);
    if (linked) break;
    disk_.close(file->handle);
  }
  std::int64_t length = 0;
  int error = disk_.fileSize(file->handle, length);
  if (error != 0) abandon(DiskOperation::read, error, Place::appendReadLastBlock);
  file->oldLength = length;
  if (length > 0) {
    std::int64_t last = length / static_cast<std::int64_t>(blockSize);
    if (length % static_cast<std::int64_t>(blockSize) == 0) --last;
    std::size_t held = 0;
    error = readWholeBlock(disk_, file->handle, last, file->buffer.data(), held);
    if (error != 0) abandon(DiskOperation::read, error, Place::appendReadLastBlock);
    file->block = last;
    const void* mark = std::memchr(file->buffer.data(), endOfFileMark, blockSize);
    if (mark != nullptr) {
      file->position = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - file->buffer.data());
    } else {
      file->position = static_cast<std::size_t>(length - last * static_cast<std::int64_t>(blockSize));
    }
  }
  file->firstBlock = file->block;
  file->oldLastBlock = file->buffer;
  return add(std::move(file));
}

void FileTable::writeByte(BlockFile& file, std::uint8_t byte) {
  if (file.position == blockSize) {
    // The full buffer becomes a block; the buffer is not cleared.
    file.filledBlocks.emplace_back(file.block, file.buffer);
    ++file.block;
    file.position = 0;
  }
  file.buffer[file.position++] = byte;
}

void FileTable::loadBlock(BlockFile& file) {
  std::size_t held = 0;
  int error = readWholeBlock(disk_, file.handle, file.block, file.buffer.data(), held);
  if (error != 0) failDisk(DiskOperation::read, error, Place::readBlock);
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
// the length is reserved first, the new blocks go after the old end before the
// block that held the old mark is overwritten, and any failure puts back the
// old last block and the old length before it is reported.
void FileTable::commit(BlockFile& file) {
  writeByte(file, endOfFileMark);
  file.filledBlocks.emplace_back(file.block, file.buffer);
  const auto size = static_cast<std::int64_t>(blockSize);
  std::int64_t finalLength = (file.block + 1) * size;

  auto restoreAndFail = [&](DiskOperation operation, int error) {
    if (file.oldLength > file.firstBlock * size) {
      std::size_t done = 0;
      disk_.writeAt(file.handle, file.firstBlock * size, file.oldLastBlock.data(),
                    static_cast<std::size_t>(std::min(size, file.oldLength - file.firstBlock * size)), done);
    }
    disk_.truncate(file.handle, file.oldLength);
    // A usage log this run created is taken away again, under the lock; a
    // run waiting for the lock then finds it gone and opens the name anew.
    if (file.mode == FileMode::append && file.created) disk_.removeFile(file.name);
    disk_.sync(file.handle);
    disk_.close(file.handle);
    failDisk(operation, error, file.mode == FileMode::output ? Place::closeOutput : Place::closeAppend);
  };

  // Only the tail is reserved: the blocks before it are the file's already.
  std::int64_t tailStart = file.firstBlock * size;
  int error = disk_.reserve(file.handle, tailStart, finalLength - tailStart);
  if (error != 0) restoreAndFail(DiskOperation::write, error);

  auto writeBlock = [&](const std::pair<std::int64_t, std::array<std::uint8_t, blockSize>>& entry) {
    const auto& [number, bytes] = entry;
    bool unchanged = number == file.firstBlock && (number + 1) * size <= file.oldLength && bytes == file.oldLastBlock;
    if (unchanged) return;
    std::size_t done = 0;
    int writeError = disk_.writeAt(file.handle, number * size, bytes.data(), blockSize, done);
    if (writeError == 0 && done != blockSize) writeError = ENOSPC;
    if (writeError != 0) restoreAndFail(DiskOperation::write, writeError);
  };
  for (const auto& entry : file.filledBlocks) {
    if (entry.first != file.firstBlock) writeBlock(entry);
  }
  writeBlock(file.filledBlocks.front());

  error = disk_.sync(file.handle);
  if (error != 0) restoreAndFail(DiskOperation::write, error);
  if (file.created) {
    error = disk_.syncDirectory();
    if (error != 0) restoreAndFail(DiskOperation::write, error);
  }
  error = disk_.close(file.handle);
  if (error != 0) failDisk(DiskOperation::close, error, Place::closeAppend);
}

void FileTable::closeMostRecent() {
  if (files_.empty()) return;
  std::unique_ptr<BlockFile> file = std::move(files_.back());
  files_.pop_back();
  if (file->mode == FileMode::input) {
    int error = disk_.close(file->handle);
    if (error != 0) failDisk(DiskOperation::close, error, Place::closeInput);
    return;
  }
  commit(*file);
}

}  // namespace timelog
