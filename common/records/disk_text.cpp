/*
 * Reads a file into a string sized from its length, then trimmed to the bytes that arrived;
 * readWholeFile adds the open and close around readOpenFile.
 */
#include "disk_text.h"

namespace timelog {

int readOpenFile(Disk& disk, int handle, std::string& text) {
  std::int64_t length = 0;
  if (int error = disk.fileSize(handle, length)) return error;
  text.assign(static_cast<std::size_t>(length), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const std::size_t wanted = text.size() - got;
    std::size_t done = 0;
    if (int error = disk.readAt(handle, static_cast<std::int64_t>(got),
                                reinterpret_cast<std::uint8_t*>(text.data()) + got, wanted, done)) {
      return error;
    }
    got += done;
    // A short read counts as the end, and the resize then drops the zero bytes never filled.
    if (done < wanted) break;
  }
  text.resize(got);
  return 0;
}

int readWholeFile(Disk& disk, const std::string& name, std::string& text) {
  text.clear();
  int handle = -1;
  if (int error = disk.openForReading(name, handle)) return error;
  int error = readOpenFile(disk, handle, text);
  const int closed = disk.close(handle);
  // The handle is closed even after a failed read, whose error takes precedence.
  if (error == 0) error = closed;
  if (error != 0) text.clear();
  return error;
}

}  // namespace timelog
