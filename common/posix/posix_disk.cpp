#include "posix_disk.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace timelog {

int PosixDisk::removeFile(const std::string& name) { return ::unlink(name.c_str()) == 0 ? 0 : errno; }

int PosixDisk::createNew(const std::string& name, int& handle) {
  handle = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  return handle >= 0 ? 0 : errno;
}

namespace {

// What the open of a socket, or of a device with no driver, gives: ENXIO.
// Such a name is no data file either.
int openError(const std::string& name, bool followLink) {
  const int error = errno;
  struct stat info {};
  if (error != ENXIO) return error;
  if ((followLink ? ::stat(name.c_str(), &info) : ::lstat(name.c_str(), &info)) != 0) return error;
  return S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? EFTYPE_NOT_REGULAR : error;
}

// Closes a file just opened, before anything else is done with it.
int refuse(int& handle, int error) {
  ::close(handle);
  handle = -1;
  return error;
}

}  // namespace

int PosixDisk::openExisting(const std::string& name, bool forWriting, int& handle) {
  // O_NONBLOCK and O_NOCTTY so that neither a FIFO nor a device in the
  // file's place can hang the open or become the terminal; its kind is
  // looked at at once, before a lock, a read or a write. A data file is
  // never reached through a symbolic link: a link to the log in the start
  // record's place would be read as a start record.
  int access = forWriting ? O_RDWR : O_RDONLY;
  handle = ::open(name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) return openError(name, false);
  // O_NONBLOCK stays: it changes nothing for a regular file.
  struct stat info {};
  if (::fstat(handle, &info) != 0) return refuse(handle, errno);
  return S_ISREG(info.st_mode) ? 0 : refuse(handle, EFTYPE_NOT_REGULAR);
}

int PosixDisk::tryLockExclusive(int handle, bool& granted) {
  granted = false;
  while (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return 0;
    if (errno != EINTR) return errno;
  }
  granted = true;
  return 0;
}

int PosixDisk::openForReading(const std::string& name, int& handle) {
  // O_NONBLOCK so that a FIFO with no writer opens at once (and then reads
  // as empty) and a device never waits in the open; O_NOCTTY so that a
  // terminal does not become the run's own.
  handle = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) return openError(name, true);
  struct stat info {};
  if (::fstat(handle, &info) != 0) return refuse(handle, errno);
  if (S_ISREG(info.st_mode)) return 0;  // O_NONBLOCK stays, as for openExisting
  if (S_ISFIFO(info.st_mode)) {
    // Read as a stream, whose reads wait for its writer.
    int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) return refuse(handle, errno);
    return 0;
  }
  // A device, which could be read without end, is no log.
  return refuse(handle, S_ISDIR(info.st_mode) ? EISDIR : EFTYPE_NOT_REGULAR);
}

int PosixDisk::tryLockShared(int handle, bool& granted) {
  granted = false;
  while (::flock(handle, LOCK_SH | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return 0;
    if (errno != EINTR) return errno;
  }
  granted = true;
  return 0;
}

int PosixDisk::stillLinked(int handle, const std::string& name, Links links, bool& linked) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(handle, &opened) != 0) return errno;
  if (!S_ISREG(opened.st_mode)) return EFTYPE_NOT_REGULAR;
  // Under the lock the length stays as it is until this run writes.
  sizeOf_ = {handle, opened.st_size};
  const int found = links == Links::followed ? ::stat(name.c_str(), &named) : ::lstat(name.c_str(), &named);
  if (found != 0) {
    if (errno != ENOENT) return errno;
    linked = false;
    return 0;
  }
  linked = opened.st_nlink > 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  return 0;
}

int PosixDisk::fileIdentity(int handle, FileIdentity& identity) {
  struct stat info {};
  if (::fstat(handle, &info) != 0) return errno;
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return 0;
}

int PosixDisk::fileSize(int handle, std::int64_t& size) {
  if (sizeOf_.handle == handle) {
    size = sizeOf_.size;
    sizeOf_ = {};
    return 0;
  }
  struct stat info {};
  if (::fstat(handle, &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EFTYPE_NOT_REGULAR;
  size = info.st_size;
  return 0;
}

int PosixDisk::readAt(int handle, std::int64_t offset, std::uint8_t* data, std::size_t count, std::size_t& done) {
  ssize_t got = ::pread(handle, data, count, offset);
  if (got < 0) return errno;
  done = static_cast<std::size_t>(got);
  return 0;
}

int PosixDisk::nextData(int handle, std::int64_t from, std::int64_t& data, std::int64_t& hole) {
  struct stat info {};
  if (::fstat(handle, &info) != 0) return errno;
  data = hole = info.st_size;
  if (from >= info.st_size) return 0;
  off_t found = ::lseek(handle, from, SEEK_DATA);
  if (found < 0) {
    if (errno == ENXIO) return 0;
    // A file system that cannot tell holes has one stretch of data.
    if (errno != EINVAL && errno != EOPNOTSUPP) return errno;
    data = from;
    return 0;
  }
  off_t end = ::lseek(handle, found, SEEK_HOLE);
  if (end < 0) return errno;
  data = found;
  hole = end;
  return 0;
}

int PosixDisk::readOn(int handle, std::uint8_t* data, std::size_t count, std::size_t& done) {
  ssize_t got = 0;
  do {
    got = ::read(handle, data, count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return errno;
  done = static_cast<std::size_t>(got);
  return 0;
}

int PosixDisk::writeAt(int handle, std::int64_t offset, const std::uint8_t* data, std::size_t count,
                       std::size_t& done) {
  sizeOf_ = {};
  ssize_t put = 0;
  do {
    put = ::pwrite(handle, data, count, offset);
  } while (put < 0 && errno == EINTR);
  if (put < 0) return errno;
  done = static_cast<std::size_t>(put);
  return 0;
}

int PosixDisk::reserve(int handle, std::int64_t offset, std::int64_t length) {
  sizeOf_ = {};
  // The blocks are reserved without changing the file's length, so a run
  // that dies before its writes leaves the file as it was.
  while (::fallocate(handle, FALLOC_FL_KEEP_SIZE, offset, length) != 0) {
    if (errno == EINTR) continue;
    // A file system that cannot reserve still takes the writes.
    if (errno == EOPNOTSUPP || errno == EINVAL) return 0;
    return errno;
  }
  return 0;
}

int PosixDisk::truncate(int handle, std::int64_t length) {
  sizeOf_ = {};
  return ::ftruncate(handle, length) == 0 ? 0 : errno;
}

int PosixDisk::sync(int handle) {
  if (::fsync(handle) == 0 || errno == EINVAL) return 0;
  return errno;
}

int PosixDisk::renameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int PosixDisk::searchDirectory(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return errno;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  // Searched with the rights the program runs with, as its opens will be.
  return ::faccessat(AT_FDCWD, name.c_str(), X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int PosixDisk::syncDirectoryOf(const std::string& name) {
  int directory = ::open(directoryOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return errno;
  int error = ::fsync(directory) == 0 || errno == EINVAL ? 0 : errno;
  if (::close(directory) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

int PosixDisk::linkCount(int handle, std::uint64_t& links) {
  struct stat info {};
  if (::fstat(handle, &info) != 0) return errno;
  links = static_cast<std::uint64_t>(info.st_nlink);
  return 0;
}

int PosixDisk::fileMode(int handle, unsigned& mode) {
  struct stat info {};
  if (::fstat(handle, &info) != 0) return errno;
  mode = static_cast<unsigned>(info.st_mode) & 07777u;
  return 0;
}

int PosixDisk::setFileMode(int handle, unsigned mode) {
  return ::fchmod(handle, static_cast<mode_t>(mode & 07777u)) == 0 ? 0 : errno;
}

int PosixDisk::close(int handle) {
  sizeOf_ = {};
  // On Linux the descriptor is gone even when close is interrupted.
  if (::close(handle) == 0 || errno == EINTR) return 0;
  return errno;
}

}  // namespace timelog
