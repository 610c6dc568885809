// The files, through the POSIX file calls.
#pragma once

#include <cstdint>
#include <string>

#include "disk.h"

namespace timelog {

// Calls return 0 or an error number, EFTYPE_NOT_REGULAR for what is no regular file, and give
// their results through the reference parameters.
class PosixDisk : public Disk {
 public:
  int removeFile(const std::string& name) override;
  int createNew(const std::string& name, int& handle) override;
  int openExisting(const std::string& name, bool forWriting, int& handle) override;
  // A lock held elsewhere is no error: the call returns 0 at once with granted false.
  int tryLockExclusive(int handle, bool& granted) override;
  int openForReading(const std::string& name, int& handle) override;
  int tryLockShared(int handle, bool& granted) override;
  int stillLinked(int handle, const std::string& name, Links links, bool& linked) override;
  int fileIdentity(int handle, FileIdentity& identity) override;
  int fileSize(int handle, std::int64_t& size) override;
  int readAt(int handle, std::int64_t offset, std::uint8_t* data, std::size_t count, std::size_t& done) override;
  // With no data at or after `from`, data and hole both come back as the file's length.
  int nextData(int handle, std::int64_t from, std::int64_t& data, std::int64_t& hole) override;
  int readOn(int handle, std::uint8_t* data, std::size_t count, std::size_t& done) override;
  // One call may write fewer bytes than count; done tells how many.
  int writeAt(int handle, std::int64_t offset, const std::uint8_t* data, std::size_t count,
              std::size_t& done) override;
  int reserve(int handle, std::int64_t offset, std::int64_t length) override;
  int truncate(int handle, std::int64_t length) override;
  int sync(int handle) override;
  int renameFile(const std::string& from, const std::string& to) override;
  int syncDirectoryOf(const std::string& name) override;
  int searchDirectory(const std::string& name) override;
  int linkCount(int handle, std::uint64_t& links) override;
  int fileMode(int handle, unsigned& mode) override;
  int setFileMode(int handle, unsigned mode) override;
  int close(int handle) override;

 private:
  // The length stillLinked found, for the fileSize that follows it.
  struct KnownSize {
    int handle = -1;
    std::int64_t size = 0;
  };
  // Good for one fileSize on the same handle, which clears it; writeAt, reserve, truncate and
  // close clear it too, so that no outdated length is given, nor one for a reused handle number.
  KnownSize sizeOf_;
};

}  // namespace timelog
