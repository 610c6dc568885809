#include "replace_file.h"

#include <cerrno>

namespace timelog {

namespace {

// Creates the first replacement name that is free; a name taken by a file
// that a crash left is passed over.
int createReplacement(Disk& disk, const std::string& name, std::string& made, int& handle) {
  int error = EEXIST;
  for (int number = 1; number <= replacementNames && error == EEXIST; ++number) {
    made = replacementName(name, number);
    error = disk.createNew(made, handle);
  }
  return error;
}

int writeAll(Disk& disk, int handle, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return 0;
  std::size_t done = 0;
  int error = disk.writeAt(handle, 0, bytes.data(), bytes.size(), done);
  return error == 0 && done != bytes.size() ? ENOSPC : error;
}

}  // namespace

std::string replacementName(const std::string& name, int number) { return name + ".new" + std::to_string(number); }

// The mode goes on before the bytes, so that the edit is never open to more
// readers than the old file was; the sync before the rename makes the bytes
// and the mode durable before the name can stand for them.
Replacement replaceFile(Disk& disk, const std::string& name, int lockedHandle, const std::vector<std::uint8_t>& bytes) {
  unsigned mode = 0;
  if (int error = disk.fileMode(lockedHandle, mode)) return {error, false};
  std::string made;
  int handle = -1;
  if (int error = createReplacement(disk, name, made, handle)) return {error, false};
  int error = disk.setFileMode(handle, mode);
  if (error == 0) error = writeAll(disk, handle, bytes);
  if (error == 0) error = disk.sync(handle);
  const int closed = disk.close(handle);
  if (error == 0) error = closed;
  if (error == 0) error = disk.renameFile(made, name);
  if (error != 0) {
    disk.removeFile(made);
    return {error, false};
  }
  return {disk.syncDirectoryOf(name), true};
}

int removeLeftovers(Disk& disk, const std::string& name) {
  int first = 0;
  for (int number = 1; number <= replacementNames; ++number) {
    const int error = disk.removeFile(replacementName(name, number));
    if (first == 0 && error != ENOENT) first = error;
  }
  return first;
}

}  // namespace timelog
