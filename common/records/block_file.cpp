/*
 * Bytes pass between callers and the disk through one 128-byte buffer per file. Reading loads a
 * block when a byte of it is first asked for; writing stays in memory, in the buffer and
 * filledBlocks, until closeMostRecent hands the file to commitTail. Files close in the reverse of
 * the order they were opened. Disk errors are raised as failures, except a failed close once
 * output is durable, which becomes a warning.
 */
#include "block_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "append.h"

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
  // The operation decides what the same error means: ENOSPC gives tooManyFiles from a create,
  // diskFull from a write or close, and diskMediaError from a read.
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

}  // namespace

void failDisk(DiskOperation operation, int error, Place place, const std::string& name) {
  failWithFile(failureForError(operation, error), place, name, error);
}

int readAll(Disk& disk, int handle, std::int64_t offset, std::uint8_t* data, std::size_t count, std::size_t& held) {
  held = 0;
  if (count == 0) return 0;
  // Cleared first because the loop may stop early: when the disk holds 50 of 128 bytes, data[50]
  // to data[127] stay zero.
  std::memset(data, 0, count);
  while (held < count) {
    std::size_t done = 0;
    int error = disk.readAt(handle, offset + static_cast<std::int64_t>(held), data + held, count - held, done);
    // An interrupted read is repeated at the same offset, since held has not moved.
    if (error == EINTR) continue;
    if (error != 0) return error;
    if (done == 0) break;
    held += done;
  }
  return 0;
}

BlockFile& FileTable::add(std::unique_ptr<BlockFile> file) {
  files_.push_back(std::move(file));
  return *files_.back();
}

BlockFile& FileTable::openForOutput(const std::string& name) {
  int error = disk_.removeFile(name);
  // A missing file is fine here. After any other error the old file may still exist, and createNew
  // refuses a name that exists.
  if (error != 0 && error != ENOENT) failDisk(DiskOperation::remove, error, Place::openOutputDelete, name);
  auto file = std::make_unique<BlockFile>();
  file->name = name;
  file->mode = FileMode::output;
  error = disk_.createNew(name, file->handle);
  if (error != 0) failDisk(DiskOperation::create, error, Place::openOutputCreate, name);
  file->created = true;
  return add(std::move(file));
}

BlockFile& FileTable::openForInput(const std::string& name) {
  auto file = std::make_unique<BlockFile>();
  file->name = name;
  file->mode = FileMode::input;
  int error = disk_.openExisting(name, false, file->handle);
  if (error != 0) failDisk(DiskOperation::openInput, error, Place::openInput, name);
  return add(std::move(file));
}

BlockFile& FileTable::openForAppend(const std::string& name, AppendWait* wait) {
  auto file = std::make_unique<BlockFile>();
  file->name = name;
  file->mode = FileMode::append;
  // The file joins files_ only after this returns, so an open that throws leaves the table
  // unchanged.
  openForAppending(disk_, *file, wait);
  return add(std::move(file));
}

void FileTable::writeByte(BlockFile& file, std::uint8_t byte) { bufferByte(file, byte); }

void bufferByte(BlockFile& file, std::uint8_t byte) {
  // A full buffer is kept until another byte comes: after 128 bytes position is 128 and nothing
  // has moved; the 129th byte sends the block to filledBlocks and lands at index 0.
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
  // Only a read of no bytes ends the data. A partly held block counts as whole: a 130-byte file
  // without a mark yields 256 bytes, the last 126 of them zero.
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
    // Position stays on the mark and ended stays set, so later peeks return nothing without
    // reading the disk.
    file.ended = true;
    return std::nullopt;
  }
  return byte;
}

void FileTable::takeByte(BlockFile& file) {
  // The peek loads the block when needed and keeps position from moving past the mark or the end
  // of the data.
  if (peekByte(file)) ++file.position;
}

std::int64_t FileTable::fileLength(BlockFile& file) {
  std::int64_t length = 0;
  int error = disk_.fileSize(file.handle, length);
  if (error != 0) failDisk(DiskOperation::read, error, Place::readBlock, file.name);
  return length;
}

void FileTable::closeMostRecent() {
  if (files_.empty()) return;
  std::unique_ptr<BlockFile> file = std::move(files_.back());
  files_.pop_back();
  if (file->mode == FileMode::input) {
    int error = disk_.close(file->handle);
    if (error != 0 && written_) {
      warnings_.push_back({failureForError(DiskOperation::close, error), Place::closeInput, file->name, error});
    } else if (error != 0) {
      failDisk(DiskOperation::close, error, Place::closeInput, file->name);
    }
    return;
  }
  int error = commitTail(disk_, *file);
  // Set even when error is not 0, since commitTail returns a close error only once the tail is
  // durable.
  written_ = true;
  if (error != 0) {
    Place place = file->mode == FileMode::output ? Place::closeOutput : Place::closeAppend;
    warnings_.push_back({failureForError(DiskOperation::close, error), place, file->name, error});
  }
}

}  // namespace timelog
