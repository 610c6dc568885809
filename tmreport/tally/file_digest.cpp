/*
 * Computes a SHA-256 digest on a thread of its own, either from an open file or from a stream's
 * chunks handed to add. The hash context belongs to that thread until it is joined, so finish
 * joins before it takes the digest. For a stream, the queue and the spare buffers are shared under
 * the mutex, and changed_ signals both new chunks and freed room.
 */
#include "file_digest.h"

#include <algorithm>
#include <cerrno>

namespace timelog::report {

namespace {

// The bytes a regular file's digest reads at a time.
constexpr std::size_t readSize = std::size_t{1} << 20;
// A stream's chunks handed on and not yet hashed, at most.
constexpr std::size_t queuedAtMost = 8;

}  // namespace

FileDigest::FileDigest(Disk& disk, int handle, std::int64_t length) {
  sha256_init(&context_);
  // The thread uses the disk and the handle until it is joined, so both must stay valid until
  // finish or the destructor returns.
  thread_ = std::thread([this, &disk, handle, length] { hashFile(disk, handle, length); });
}

FileDigest::FileDigest() {
  sha256_init(&context_);
  thread_ = std::thread([this] { hashStream(); });
}

FileDigest::~FileDigest() {
  // Set before the wake-up, so a stream's thread drops what is still queued and a file's thread
  // leaves at its next round.
  stop_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// Holes are hashed as the zero bytes they read as, not read. A file shorter
// than its length, cut while it was read, has the digest of the bytes it
// still had.
void FileDigest::hashFile(Disk& disk, int handle, std::int64_t length) {
  std::vector<std::uint8_t> buffer(readSize);
  std::int64_t stretchEnd = 0;  // where the stretch that may hold data ends
  while (bytes_ < length && !stop_) {
    if (bytes_ >= stretchEnd) {
      std::int64_t data = 0;
      if (int error = disk.nextData(handle, bytes_, data, stretchEnd)) {
        error_ = error;
        return;
      }
      data = std::min(data, length);
      // Earlier reads left data in the buffer. A hole of 2.5 MiB is then hashed as 1, 1 and 0.5
      // MiB of zeros.
      std::fill(buffer.begin(), buffer.end(), 0);
      while (bytes_ < data && !stop_) {
        const auto zeros = static_cast<std::size_t>(std::min<std::int64_t>(readSize, data - bytes_));
        sha256_update(&context_, zeros, buffer.data());
        bytes_ += static_cast<std::int64_t>(zeros);
      }
      // Leaves at least one byte to be read as data, so the loop moves on even if the stretch
      // found is empty.
      stretchEnd = std::max(stretchEnd, bytes_ + 1);
      continue;
    }
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>({readSize, length - bytes_, stretchEnd - bytes_}));
    std::size_t done = 0;
    const int error = disk.readAt(handle, bytes_, buffer.data(), count, done);
    if (error == EINTR) continue;
    if (error != 0) {
      error_ = error;
      return;
    }
    if (done == 0) return;
    sha256_update(&context_, done, buffer.data());
    bytes_ += static_cast<std::int64_t>(done);
  }
}

void FileDigest::hashStream() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return !queued_.empty() || ended_; });
    // The queue is tested before ended_ counts, so chunks queued ahead of finish are all hashed.
    if (queued_.empty() || stop_) return;
    std::vector<std::uint8_t> bytes = std::move(queued_.front());
    queued_.pop_front();
    // Hashing runs unlocked, so add can queue more meanwhile.
    lock.unlock();
    sha256_update(&context_, bytes.size(), bytes.data());
    bytes_ += static_cast<std::int64_t>(bytes.size());
    lock.lock();
    spare_.push_back(std::move(bytes));
    changed_.notify_all();
  }
}

// Copies the bytes, so the caller may reuse its buffer at once. Blocks while 8 chunks wait, which
// bounds the memory when hashing is slower than reading.
void FileDigest::add(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return queued_.size() < queuedAtMost; });
  std::vector<std::uint8_t> buffer;
  if (!spare_.empty()) {
    buffer = std::move(spare_.back());
    spare_.pop_back();
  }
  buffer.assign(bytes, bytes + count);
  queued_.push_back(std::move(buffer));
  changed_.notify_all();
}

// To be called once, after the last add, as a thread can be joined only once. On an error, hex and
// bytes are left as they were.
int FileDigest::finish(std::string& hex, std::int64_t& bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  thread_.join();
  if (error_ != 0) return error_;
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context_, sizeof digest, digest);
  static constexpr char digits[] = "0123456789abcdef";
  hex.clear();
  for (std::uint8_t byte : digest) {
    // High half first: 0xA7 becomes "a7".
    hex += digits[byte >> 4];
    hex += digits[byte & 0xF];
  }
  bytes = bytes_;
  return 0;
}

int DigestingDisk::readOn(int handle, std::uint8_t* data, std::size_t count, std::size_t& done) {
  const int error = disk_.readOn(handle, data, count, done);
  if (error != 0) return error;
  if (done == 0) atEnd_ = true;
  // Only the bytes delivered are hashed, which may be fewer than count.
  digest_.add(data, done);
  return 0;
}

}  // namespace timelog::report
