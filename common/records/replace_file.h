// A file put in the place of another whole: the new bytes go into a new file
// beside it, which is made durable and then renamed over the old one, so
// that whatever a crash leaves, the name stands for the old file or the new
// one, each whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk.h"

namespace timelog {

// What a replacement did.
struct Replacement {
  int error = 0;           // 0, or the errno value of the step that failed
  bool installed = false;  // the name stands for the new bytes
};

// The name of a replacement's new file: `name` + ".new" + number, for the
// numbers from 1 to replacementNames.
inline constexpr int replacementNames = 10;
std::string replacementName(const std::string& name, int number);

// Puts `bytes` in the place of the file `name`. `lockedHandle` is that file,
// open and under its exclusive lock, and found still linked once the lock
// was granted, so that no other replacement of it runs; it stays open and
// locked, and once the new file is installed, no name is left to it: closing
// it gives up the lock, and a run that waited for it opens the name again.
//
// The new file is the first free replacementName, made with the old file's
// permission bits before any byte goes in; it is written, synced, closed and
// renamed over `name`, then the directory is synced. Any failure up to the
// rename removes the new file and leaves `name` as it was: {error, false}.
// A failure of the directory's sync comes after the rename: the name stands
// for the new bytes, which a crash may still take back: {error, true}.
//
// A crash leaves at most one new file beside the name (removeLeftovers).
// The new file belongs to this run's user and group, and a second name (a
// hard link, linkCount) of the old file keeps the old bytes.
Replacement replaceFile(Disk& disk, const std::string& name, int lockedHandle, const std::vector<std::uint8_t>& bytes);

// Removes the new files of replacements of `name` that a crash cut short
// before their rename landed: each holds an edit that was never installed,
// perhaps not whole. Called under the same lock as replaceFile, before it,
// since no other replacement can be under way then. Returns 0, or the first
// error other than ENOENT.
int removeLeftovers(Disk& disk, const std::string& name);

}  // namespace timelog
