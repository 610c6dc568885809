// The file services the data files need, as a small interface so that tests
// can put a fake disk behind them and fail any single operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "failure.h"

namespace timelog {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Each operation returns 0 or an errno value (or one of failure.h). Handles are small integers.
class Disk {
 public:
  virtual ~Disk() = default;
  // Deletes a file; a missing file gives ENOENT.
  virtual int removeFile(const std::string& name) = 0;
  // Creates a new, empty regular file, refusing one that exists or a link.
  virtual int createNew(const std::string& name, int& handle) = 0;
  // Opens an existing regular file (never blocking on a FIFO or a device,
  // and never through a symbolic link); its type is known before the call
  // returns, so nothing else is done with a file of another type: a link
  // gives ELOOP, a directory for writing EISDIR, anything else that is not
  // a regular file EFTYPE_NOT_REGULAR.
  virtual int openExisting(const std::string& name, bool forWriting, int& handle) = 0;
  // Takes the exclusive lock unless another holder has it, without waiting;
  // `granted` says whether it was taken.
  virtual int tryLockExclusive(int handle, bool& granted) = 0;
  // Opens a regular file, or a FIFO or a pipe to be read as a stream, also
  // through a symbolic link. The open never waits: a FIFO with no writer
  // then reads as empty, one with a writer waits in its reads. A directory
  // gives EISDIR, a device or a socket EFTYPE_NOT_REGULAR.
  virtual int openForReading(const std::string& name, int& handle) = 0;
  // Takes the shared lock, which an append's exclusive lock excludes, unless
  // an append holds that, without waiting; `granted` says whether it was taken.
  virtual int tryLockShared(int handle, bool& granted) = 0;
  // Whether the handle's file is still the one the name stands for; a file
  // that is not regular gives EFTYPE_NOT_REGULAR.
  virtual int stillLinked(int handle, const std::string& name, bool& linked) = 0;
  // What tells the handle's file apart from every other: its device and
  // inode, whatever name it was opened by.
  virtual int fileIdentity(int handle, FileIdentity& identity) = 0;
  // A file that is not regular, such as a pipe, gives EFTYPE_NOT_REGULAR.
  virtual int fileSize(int handle, std::int64_t& size) = 0;
  virtual int readAt(int handle, std::int64_t offset, std::uint8_t* data, std::size_t count, std::size_t& done) = 0;
  // The next stretch of a regular file at or after `from` that may hold
  // data, [data, hole); a file without holes is one stretch to its end. With
  // none left, data and hole are both the file's length.
  virtual int nextData(int handle, std::int64_t from, std::int64_t& data, std::int64_t& hole) = 0;
  // Reads on from where the last read ended, as a stream is read; `done` is
  // 0 at its end.
  virtual int readOn(int handle, std::uint8_t* data, std::size_t count, std::size_t& done) = 0;
  virtual int writeAt(int handle, std::int64_t offset, const std::uint8_t* data, std::size_t count,
                      std::size_t& done) = 0;
  // Reserves the blocks for `length` bytes from `offset`; the file is then at
  // least offset + length long.
  virtual int reserve(int handle, std::int64_t offset, std::int64_t length) = 0;
  virtual int truncate(int handle, std::int64_t length) = 0;
  virtual int sync(int handle) = 0;
  // Makes a file created in the current directory durable.
  virtual int syncDirectory() = 0;
  virtual int close(int handle) = 0;
};

}  // namespace timelog
