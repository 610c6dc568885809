/*
 * Keeps a disk's files in memory as shared objects that names and handles both point to, so a file
 * lives on under an open handle after its name is removed or replaced. An operation passes through
 * `begin`, which logs it and decides whether it fails, before it looks up names or touches a file;
 * a scripted failure thus leaves the files as they were. Operations that alter the disk also
 * append to `changes_`, from which crash states can be worked out. The put functions set up files
 * without logging an operation or a change.
 */
#include "fake_disk.h"

#include <algorithm>

#include <cerrno>
#include <cstring>

namespace timelog::testing {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Ids go up by one and are not reused, so a file put in an old one's place can be told from it in
// the changes.
std::shared_ptr<FakeDisk::File> FakeDisk::made(File file) {
  file.id = ++lastId_;
  return std::make_shared<File>(std::move(file));
}

void FakeDisk::put(const std::string& name, std::vector<std::uint8_t> bytes) {
  files_[name] = made(File{std::move(bytes), true});
}

void FakeDisk::putDirectory(const std::string& name) { files_[name] = made(File{{}, false}); }

// A link is not regular either, so the checks below test both flags to tell it from a directory.
void FakeDisk::putLink(const std::string& name) { files_[name] = made(File{{}, false, true}); }

// The bytes are copied, so later writes leave the result alone. A file with two names appears
// under both, with the same id.
std::map<std::string, FakeDisk::Held> FakeDisk::regularFiles() const {
  std::map<std::string, Held> held;
  for (const auto& [name, file] : files_) {
    if (file->regular) held[name] = {file->id, file->bytes, file->mode};
  }
  return held;
}

// Goes by the name the handle was opened under; closing the handle drops its lock with it.
bool FakeDisk::locked(const std::string& name) const {
  for (const auto& [number, handle] : handles_) {
    if (handle.name == name && handle.locked) return true;
  }
  return false;
}

int FakeDisk::begin(const std::string& what, const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(operationsMutex_);
  std::size_t index = operations_.size();
  std::string operation = what + " " + name;
  // Runs before the caller looks up its file, so what the hook changes is what the operation then
  // meets.
  if (beforeOperation) beforeOperation(operation);
  operations_.push_back(operation);
  // Set anew by every operation; `writeAt` reads it straight after its own call here.
  lastShort_ = shortWrites_.count(index) != 0;
  auto named = namedFailures_.find(operation);
  // Occurrences are counted only for descriptions given to `failNamed`, from then on. With
  // occurrence 2 for "read F", the first read goes on to the check by index, the second fails, and
  // later ones go on again.
  if (named != namedFailures_.end() && ++seen_[operation] == named->second.first) return named->second.second;
  auto failure = failures_.find(index);
  return failure == failures_.end() ? 0 : failure->second;
}

std::size_t FakeDisk::used() const {
  std::size_t total = 0;
  for (const auto& [name, file] : files_) total += file->bytes.size();
  return total;
}

int FakeDisk::resize(File& file, std::size_t length) {
  // Only growth needs room, and testing that first keeps the unsigned difference from wrapping.
  // With a capacity of 100 and 90 bytes used, growing a file from 10 to 25 needs 105 and fails,
  // the file unchanged.
  if (length > file.bytes.size() && used() + (length - file.bytes.size()) > capacity_) return ENOSPC;
  file.bytes.resize(length, 0);
  return 0;
}

int FakeDisk::removeFile(const std::string& name) {
  if (int error = begin("remove", name)) return error;
  auto found = files_.find(name);
  if (found == files_.end()) return ENOENT;
  if (!found->second->regular && !found->second->link) return EISDIR;
  // Recorded before the erase, since the id is read through the entry that goes away.
  changes_.push_back({Change::Kind::remove, name, 0, {}, 0, found->second->id});
  files_.erase(found);
  return 0;
}

int FakeDisk::createNew(const std::string& name, int& handle) {
  if (int error = begin("create", name)) return error;
  // Anything under the name refuses the creation, a directory or a link included.
  if (files_.count(name)) return EEXIST;
  auto file = made(File{});
  files_[name] = file;
  handle = nextHandle_++;
  handles_[handle] = Handle{name, file, true, false};
  changes_.push_back({Change::Kind::create, name, 0, {}, 0, file->id});
  return 0;
}

int FakeDisk::openExisting(const std::string& name, bool forWriting, int& handle) {
  if (int error = begin("open", name)) return error;
  auto found = files_.find(name);
  if (found == files_.end()) return ENOENT;
  // A link is refused, not followed. It must be tested before `regular`, or it would be reported
  // as a directory.
  if (found->second->link) return ELOOP;
  if (!found->second->regular) return forWriting ? EISDIR : EFTYPE_NOT_REGULAR;
  handle = nextHandle_++;
  handles_[handle] = Handle{name, found->second, forWriting, false};
  return 0;
}

int FakeDisk::tryLockExclusive(int handle, bool& granted) {
  Handle& h = handles_.at(handle);
  if (int error = begin("lock", h.name)) return error;
  auto outside = outsideLocks_.find(h.name);
  // Only locks set by `lockedByAnotherRunUntil` stand in the way, not those of other handles here.
  // With a lock until 500, a try at 499 is refused and one at 500 granted. A refusal is no error:
  // the call returns 0 with `granted` false.
  granted = outside == outsideLocks_.end() || clock() >= outside->second;
  h.locked = granted;
  return 0;
}

int FakeDisk::openForReading(const std::string& name, int& handle) {
  if (int error = begin("open", name)) return error;
  auto found = files_.find(name);
  if (found == files_.end()) return ENOENT;
  if (!found->second->regular) return EISDIR;
  handle = nextHandle_++;
  handles_[handle] = Handle{name, found->second, false, false};
  return 0;
}

int FakeDisk::tryLockShared(int handle, bool& granted) {
  Handle& h = handles_.at(handle);
  if (int error = begin("lockshared", h.name)) return error;
  auto outside = outsideLocks_.find(h.name);
  granted = outside == outsideLocks_.end() || clock() >= outside->second;
  h.locked = granted;
  return 0;
}

// A link is no file that could be opened here, whatever `links` says.
int FakeDisk::stillLinked(int handle, const std::string& name, Links /*links*/, bool& linked) {
  if (int error = begin("linked", name)) return error;
  auto found = files_.find(name);
  // Compares the file objects, so a new file under the same name counts as not linked; a missing
  // name gives false, not an error.
  linked = found != files_.end() && found->second == handles_.at(handle).file;
  return 0;
}

int FakeDisk::fileIdentity(int handle, FileIdentity& identity) {
  if (int error = begin("identity", handles_.at(handle).name)) return error;
  // A file is the object its names share.
  identity = {0, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handles_.at(handle).file.get()))};
  return 0;
}

int FakeDisk::fileSize(int handle, std::int64_t& size) {
  if (int error = begin("size", handles_.at(handle).name)) return error;
  size = static_cast<std::int64_t>(handles_.at(handle).file->bytes.size());
  return 0;
}

int FakeDisk::readAt(int handle, std::int64_t offset, std::uint8_t* data, std::size_t count, std::size_t& done) {
  if (int error = begin("read", handles_.at(handle).name)) return error;
  const auto& bytes = handles_.at(handle).file->bytes;
  auto start = static_cast<std::size_t>(offset);
  // A start at or past the end reads nothing, which also keeps the subtraction from wrapping. Of
  // 10 bytes, a read of 5 at offset 8 gives 2.
  done = start >= bytes.size() ? 0 : std::min(count, bytes.size() - start);
  if (done > 0) std::memcpy(data, bytes.data() + start, done);
  return 0;
}

// Pages of 4096 zero bytes are holes, as a file system may keep them.
int FakeDisk::nextData(int handle, std::int64_t from, std::int64_t& data, std::int64_t& hole) {
  if (int error = begin("seek", handles_.at(handle).name)) return error;
  const auto& bytes = handles_.at(handle).file->bytes;
  constexpr std::size_t page = 4096;
  auto size = static_cast<std::int64_t>(bytes.size());
  auto isHole = [&](std::size_t at) {
    std::size_t end = std::min(bytes.size(), at + page);
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end),
                       [](std::uint8_t b) { return b == 0; });
  };
  // The search starts at the page that holds `from`. In a file of 10000 bytes with only byte 5000
  // not zero, `from` 100 skips page 0 and gives data 4096 and hole 8192.
  auto at = static_cast<std::size_t>(std::max<std::int64_t>(from, 0)) / page * page;
  while (at < bytes.size() && isHole(at)) at += page;
  if (at >= bytes.size()) {
    // No data is left: both results are the file's length.
    data = hole = size;
    return 0;
  }
  // When `from` lies inside a data page, the data starts at `from`, not at the page's start.
  data = std::max(from, static_cast<std::int64_t>(at));
  while (at < bytes.size() && !isHole(at)) at += page;
  hole = std::min(size, static_cast<std::int64_t>(at));
  return 0;
}

int FakeDisk::readOn(int handle, std::uint8_t* data, std::size_t count, std::size_t& done) {
  Handle& h = handles_.at(handle);
  // `readAt` logs the operation as a "read", so none is logged here; a failed read leaves the
  // position where it was.
  if (int error = readAt(handle, h.readOnAt, data, count, done)) return error;
  h.readOnAt += static_cast<std::int64_t>(done);
  return 0;
}

int FakeDisk::writeAt(int handle, std::int64_t offset, const std::uint8_t* data, std::size_t count,
                      std::size_t& done) {
  Handle& h = handles_.at(handle);
  if (int error = begin("write", h.name)) return error;
  if (!h.writable) return EBADF;
  // A short write still returns 0, and only `done` tells of it: 2 of 5 bytes.
  std::size_t amount = lastShort_ ? count / 2 : count;
  auto start = static_cast<std::size_t>(offset);
  // Taken before the file grows, so that the change can be split at the old end: 6 bytes written
  // at offset 8 of a 10-byte file are 2 inside it and 4 past it.
  auto lengthBefore = static_cast<std::int64_t>(h.file->bytes.size());
  if (start + amount > h.file->bytes.size()) {
    if (int error = resize(*h.file, start + amount)) return error;
  }
  std::memcpy(h.file->bytes.data() + start, data, amount);
  done = amount;
  changes_.push_back({Change::Kind::write, h.name, offset, {data, data + amount}, lengthBefore, h.file->id});
  return 0;
}

int FakeDisk::reserve(int handle, std::int64_t offset, std::int64_t length) {
  Handle& h = handles_.at(handle);
  if (int error = begin("reserve", h.name)) return error;
  // Like a reservation that keeps the file's length: only the room is checked.
  auto wanted = static_cast<std::size_t>(offset + length);
  if (wanted <= h.file->bytes.size()) return 0;
  return used() + (wanted - h.file->bytes.size()) > capacity_ ? ENOSPC : 0;
}

int FakeDisk::truncate(int handle, std::int64_t length) {
  Handle& h = handles_.at(handle);
  if (int error = begin("truncate", h.name)) return error;
  h.file->bytes.resize(static_cast<std::size_t>(length), 0);
  // The new length travels in the change's `offset`.
  changes_.push_back({Change::Kind::truncate, h.name, length, {}, 0, h.file->id});
  return 0;
}

int FakeDisk::sync(int handle) {
  const Handle& h = handles_.at(handle);
  if (int error = begin("sync", h.name)) return error;
  // The bytes are in the file already; the entry only marks the point up to which this file's
  // changes are durable.
  changes_.push_back({Change::Kind::sync, h.name, 0, {}, 0, h.file->id});
  return 0;
}

int FakeDisk::renameFile(const std::string& from, const std::string& to) {
  if (int error = begin("rename", from)) return error;
  auto found = files_.find(from);
  if (found == files_.end()) return ENOENT;
  auto target = files_.find(to);
  if (target != files_.end() && !target->second->regular && !target->second->link) return EISDIR;
  // Both names stay and no change is recorded, as POSIX has it; a rename onto the same name ends
  // here too.
  if (target != files_.end() && target->second == found->second) return 0;  // two names of one file
  // Holds the file while it has no name, as `found` is gone after the erase.
  std::shared_ptr<File> file = found->second;
  files_.erase(found);
  files_[to] = file;
  changes_.push_back({Change::Kind::rename, from, 0, {}, 0, file->id, to});
  return 0;
}

int FakeDisk::searchDirectory(const std::string& name) {
  if (int error = begin("searchdir", name)) return error;
  // A directory's name may end in slashes.
  const std::size_t end = name.find_last_not_of('/');
  // "data//" is looked up as "data"; a name of slashes alone, or an empty one, as "/".
  auto found = files_.find(end == std::string::npos ? "/" : name.substr(0, end + 1));
  if (found == files_.end()) return ENOENT;
  return !found->second->regular && !found->second->link ? 0 : ENOTDIR;
}

int FakeDisk::syncDirectoryOf(const std::string& name) {
  const std::string directory = directoryOf(name);
  if (int error = begin("syncdir", directory)) return error;
  changes_.push_back({Change::Kind::syncDirectory, directory, 0, {}});
  return 0;
}

int FakeDisk::linkCount(int handle, std::uint64_t& links) {
  const Handle& h = handles_.at(handle);
  if (int error = begin("links", h.name)) return error;
  // Counts the names that share the file object; 0 once the last is removed while the handle is
  // open.
  links = static_cast<std::uint64_t>(
      std::count_if(files_.begin(), files_.end(), [&](const auto& named) { return named.second == h.file; }));
  return 0;
}

int FakeDisk::fileMode(int handle, unsigned& mode) {
  const Handle& h = handles_.at(handle);
  if (int error = begin("mode", h.name)) return error;
  mode = h.file->mode;
  return 0;
}

int FakeDisk::setFileMode(int handle, unsigned mode) {
  const Handle& h = handles_.at(handle);
  if (int error = begin("chmod", h.name)) return error;
  // Keeps the twelve permission bits and drops the file type: 0100644 becomes 0644.
  h.file->mode = mode & 07777u;
  changes_.push_back({Change::Kind::mode, h.name, 0, {}, 0, h.file->id, {}, mode & 07777u});
  return 0;
}

int FakeDisk::close(int handle) {
  // Copied because the handle is erased first: even a close that fails leaves it closed.
  std::string name = handles_.at(handle).name;
  handles_.erase(handle);
  return begin("close", name);
}

}  // namespace timelog::testing
