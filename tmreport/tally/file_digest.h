// The SHA-256 of a log's bytes, worked out in a thread of its own beside the
// reading: a regular file's bytes read by position from its start to the
// length taken under its lock, a stream's bytes handed on as they are read.
#pragma once

#include <nettle/sha2.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "disk.h"

namespace timelog::report {

class FileDigest {
 public:
  // Reads the bytes [0, length) of the open file through `disk`.
  FileDigest(Disk& disk, int handle, std::int64_t length);
  // A stream's: its bytes come through add().
  FileDigest();
  // Stops reading, the digest being no longer wanted, and waits for the thread.
  ~FileDigest();
  FileDigest(const FileDigest&) = delete;
  FileDigest& operator=(const FileDigest&) = delete;

  // A stream's bytes just read, in order; waits only while the thread is
  // some chunks behind.
  void add(const std::uint8_t* bytes, std::size_t count);
  // Waits for the digest of every byte: lower-case hex, and the bytes'
  // number. Returns the error of a read, or 0.
  int finish(std::string& hex, std::int64_t& bytes);

 private:
  void hashFile(Disk& disk, int handle, std::int64_t length);
  void hashStream();

  sha256_ctx context_;
  std::int64_t bytes_ = 0;
  int error_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<std::uint8_t>> queued_;
  std::vector<std::vector<std::uint8_t>> spare_;
  bool ended_ = false;  // no more bytes come through add()
  std::thread thread_;  // last: started once the rest is made
};

// `disk` as it is, but that the bytes each read of a stream gets also go to
// its digest, and it tells when a read met the stream's end.
class DigestingDisk : public Disk {
 public:
  DigestingDisk(Disk& disk, FileDigest& digest) : disk_(disk), digest_(digest) {}

  bool atEnd() const { return atEnd_; }

  int readOn(int handle, std::uint8_t* data, std::size_t count, std::size_t& done) override;

  int removeFile(const std::string& name) override { return disk_.removeFile(name); }
  int createNew(const std::string& name, int& handle) override { return disk_.createNew(name, handle); }
  int openExisting(const std::string& name, bool forWriting, int& handle) override {
    return disk_.openExisting(name, forWriting, handle);
  }
  int tryLockExclusive(int handle, bool& granted) override { return disk_.tryLockExclusive(handle, granted); }
  int openForReading(const std::string& name, int& handle) override { return disk_.openForReading(name, handle); }
  int tryLockShared(int handle, bool& granted) override { return disk_.tryLockShared(handle, granted); }
  int stillLinked(int handle, const std::string& name, Links links, bool& linked) override {
    return disk_.stillLinked(handle, name, links, linked);
  }
  int fileIdentity(int handle, FileIdentity& identity) override { return disk_.fileIdentity(handle, identity); }
  int fileSize(int handle, std::int64_t& size) override { return disk_.fileSize(handle, size); }
  int readAt(int handle, std::int64_t offset, std::uint8_t* data, std::size_t count, std::size_t& done) override {
    return disk_.readAt(handle, offset, data, count, done);
  }
  int nextData(int handle, std::int64_t from, std::int64_t& data, std::int64_t& hole) override {
    return disk_.nextData(handle, from, data, hole);
  }
  int writeAt(int handle, std::int64_t offset, const std::uint8_t* data, std::size_t count,
              std::size_t& done) override {
    return disk_.writeAt(handle, offset, data, count, done);
  }
  int reserve(int handle, std::int64_t offset, std::int64_t length) override {
    return disk_.reserve(handle, offset, length);
  }
  int truncate(int handle, std::int64_t length) override { return disk_.truncate(handle, length); }
  int sync(int handle) override { return disk_.sync(handle); }
  int renameFile(const std::string& from, const std::string& to) override { return disk_.renameFile(from, to); }
  int syncDirectoryOf(const std::string& name) override { return disk_.syncDirectoryOf(name); }
  int searchDirectory(const std::string& name) override { return disk_.searchDirectory(name); }
  int linkCount(int handle, std::uint64_t& links) override { return disk_.linkCount(handle, links); }
  int fileMode(int handle, unsigned& mode) override { return disk_.fileMode(handle, mode); }
  int setFileMode(int handle, unsigned mode) override { return disk_.setFileMode(handle, mode); }
  int close(int handle) override { return disk_.close(handle); }

 private:
  Disk& disk_;
  FileDigest& digest_;
  bool atEnd_ = false;
};

}  // namespace timelog::report
