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

// The directory that holds the file `name`: the path before its last
// slash, "/" for a name at the root, "." for a name without a slash.
inline std::string directoryOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  const std::size_t end = name.find_last_not_of('/', slash);
  return end == std::string::npos ? "/" : name.substr(0, end + 1);
}

// How a name that is a symbolic link is taken: a data file is never reached
// through one, a log that tmreport reads may be.
enum class Links : std::uint8_t { refused, followed };

// Each operation returns 0 or an errno value (or one of failure.h). Handles are small integers.
class Disk {
 public:
  virtual ~Disk() = default;
  // Deletes a file; a missing file gives ENOENT.
  virtual int removeFile(const std::string& name) = 0;
  // Creates a new, empty regular file, refusing one that exists or a link;
  // the name may hold a path to another directory.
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
  // that is not regular gives EFTYPE_NOT_REGULAR. A symbolic link in the
  // name's place is the link itself, or with Links::followed the file it
  // leads to.
  virtual int stillLinked(int handle, const std::string& name, Links links, bool& linked) = 0;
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
  // Gives the file `from` the name `to` in one step, in place of a file of
  // that name, which is then unlinked: the name stands for the old file or
  // the new one, never neither. Both names are in the same directory.
  virtual int renameFile(const std::string& from, const std::string& to) = 0;
  // Makes the names made, renamed or removed in the directory that holds
  // `name` (directoryOf) durable.
  virtual int syncDirectoryOf(const std::string& name) = 0;
  // Whether `name` is a directory whose files can be reached: 0, ENOENT,
  // ENOTDIR for a file of another kind, EACCES for one that cannot be searched.
  virtual int searchDirectory(const std::string& name) = 0;
  // The number of names the handle's file has; 0 once it has none.
  virtual int linkCount(int handle, std::uint64_t& links) = 0;
  // The file's permission bits (and set-id and sticky bits): 07777 of its mode.
  virtual int fileMode(int handle, unsigned& mode) = 0;
  virtual int setFileMode(int handle, unsigned mode) = 0;
  virtual int close(int handle) = 0;
};

}  // namespace timelog
