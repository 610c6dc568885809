// A disk in memory that records every operation and can fail any one of them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "disk.h"

namespace timelog::testing {

class FakeDisk : public Disk {
 public:
  struct File {
    std::vector<std::uint8_t> bytes;
    bool regular = true;
    bool link = false;
    unsigned mode = 0644;  // as a file made under the umask 022
    std::uint64_t id = 0;  // its inode: the files are numbered from 1 as they are made
  };

  // Files by name; a file put in the place of another is a new file.
  void put(const std::string& name, std::vector<std::uint8_t> bytes);
  void putDirectory(const std::string& name);
  // A symbolic link in the name's place, to whatever file.
  void putLink(const std::string& name);
  // A second name of an existing file (a hard link).
  void putSecondName(const std::string& existing, const std::string& name) { files_[name] = files_.at(existing); }
  // Another run holds the file's lock until this moment of `clock`.
  void lockedByAnotherRunUntil(const std::string& name, std::int64_t until) { outsideLocks_[name] = until; }
  // The time for locks held by another run.
  std::function<std::int64_t()> clock = [] { return std::int64_t{0}; };
  // Takes a file away without an operation, as another program would.
  void drop(const std::string& name) { files_.erase(name); }
  bool exists(const std::string& name) const { return files_.count(name) != 0; }
  const std::vector<std::uint8_t>& bytes(const std::string& name) const { return files_.at(name)->bytes; }

  // Operations made so far, as "name FILE" (e.g. "write PRGTIM.DTA").
  const std::vector<std::string>& operations() const { return operations_; }
  // Fails the operation with this index (0-based, in the order made) with `error`.
  void failOperation(std::size_t index, int error) { failures_[index] = error; }
  // Fails the n-th (from 1) operation of this description, e.g. "read PRGTIM.DTA".
  void failNamed(const std::string& operation, int occurrence, int error) {
    namedFailures_[operation] = {occurrence, error};
  }
  // Writes at this index put only half their bytes.
  void shortWriteAt(std::size_t index) { shortWrites_[index] = true; }
  // Total bytes the disk holds before it is full.
  void setCapacity(std::size_t bytes) { capacity_ = bytes; }
  bool anyHandleOpen() const { return !handles_.empty(); }
  // The file a name stands for now, kept alive by the caller.
  std::shared_ptr<File> file(const std::string& name) const { return files_.at(name); }
  // Called with each operation's description before it is made; may change
  // the files, as another program would.
  std::function<void(const std::string& operation)> beforeOperation;

  // What reached the disk, in order: the steps a crash can cut short. The
  // changes of a file's data (write, truncate, mode) are its own until its
  // sync; those of a directory's names (create, rename, remove) until the
  // directory's sync.
  struct Change {
    enum class Kind { create, write, truncate, sync, syncDirectory, rename, remove, mode };
    Kind kind;
    std::string name;  // the file's name when it was opened; a rename's old name; a synced directory
    std::int64_t offset = 0;  // a write's offset, a truncation's length
    std::vector<std::uint8_t> data;
    // A write's file length before it: its bytes past it are new to the file.
    std::int64_t lengthBefore = 0;
    std::uint64_t file = 0;  // the file's id, but for a directory's sync
    std::string to = {};     // a rename's new name
    unsigned mode = 0;       // the permission bits a mode change sets
  };
  const std::vector<Change>& changes() const { return changes_; }
  // A regular file as the disk holds it now, under one of its names: where
  // the crash states of the changes that follow start from.
  struct Held {
    std::uint64_t id = 0;
    std::vector<std::uint8_t> bytes;
    unsigned mode = 0;
  };
  std::map<std::string, Held> regularFiles() const;
  bool locked(const std::string& name) const;

  int removeFile(const std::string& name) override;
  int createNew(const std::string& name, int& handle) override;
  int openExisting(const std::string& name, bool forWriting, int& handle) override;
  int tryLockExclusive(int handle, bool& granted) override;
  int openForReading(const std::string& name, int& handle) override;
  int tryLockShared(int handle, bool& granted) override;
  int stillLinked(int handle, const std::string& name, Links links, bool& linked) override;
  int fileIdentity(int handle, FileIdentity& identity) override;
  int fileSize(int handle, std::int64_t& size) override;
  int readAt(int handle, std::int64_t offset, std::uint8_t* data, std::size_t count, std::size_t& done) override;
  int nextData(int handle, std::int64_t from, std::int64_t& data, std::int64_t& hole) override;
  int readOn(int handle, std::uint8_t* data, std::size_t count, std::size_t& done) override;
  int writeAt(int handle, std::int64_t offset, const std::uint8_t* data, std::size_t count,
              std::size_t& done) override;
  int reserve(int handle, std::int64_t offset, std::int64_t length) override;
  int truncate(int handle, std::int64_t length) override;
  int sync(int handle) override;
  int renameFile(const std::string& from, const std::string& to) override;
  int syncDirectoryOf(const std::string& name) override;
  // A directory put with putDirectory; failNamed("searchdir NAME", 1, EACCES) makes one unsearchable.
  int searchDirectory(const std::string& name) override;
  int linkCount(int handle, std::uint64_t& links) override;
  int fileMode(int handle, unsigned& mode) override;
  int setFileMode(int handle, unsigned mode) override;
  int close(int handle) override;

 private:
  struct Handle {
    std::string name;
    std::shared_ptr<File> file;
    bool writable = false;
    bool locked = false;  // exclusively or shared
    std::int64_t readOnAt = 0;  // where readOn goes on
  };
  // Records the operation; returns the error it is to fail with, or 0.
  int begin(const std::string& what, const std::string& name);
  std::size_t used() const;
  int resize(File& file, std::size_t length);
  std::shared_ptr<File> made(File file);

  std::map<std::string, std::shared_ptr<File>> files_;
  std::map<int, Handle> handles_;
  int nextHandle_ = 3;
  std::uint64_t lastId_ = 0;
  std::vector<std::string> operations_;
  // tmreport reads a log's digest in a thread beside its chunks' reads.
  std::recursive_mutex operationsMutex_;  // beforeOperation may make operations of its own
  std::vector<Change> changes_;
  std::map<std::size_t, int> failures_;
  std::map<std::string, std::pair<int, int>> namedFailures_;
  std::map<std::string, int> seen_;
  std::map<std::size_t, bool> shortWrites_;
  std::map<std::string, std::int64_t> outsideLocks_;
  std::size_t capacity_ = SIZE_MAX;
  bool lastShort_ = false;
};

std::vector<std::uint8_t> bytesOf(const std::string& text);

}  // namespace timelog::testing
