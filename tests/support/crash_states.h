// Every state a crash can leave on the disk from the changes a run made on a
// fake disk, the disk taken for an adversary. A file's data and its length
// land apart: a write's bytes inside the file's length, its bytes past it
// (seen only once the new length lands, which may land without them) and the
// length change are pieces; a truncation and a mode change are pieces too.
// A file's pieces land in any subset until the file's sync makes them
// durable; torn, a write's data are cut further at the 512-byte sectors they
// span. The names of a directory (a create, a rename, a remove) land in their
// order, each whole, any number of them until the directory's sync: a rename
// leaves its new name to the old file or the new one, never to none.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fake_disk.h"

namespace timelog::testing {

// What a reader finds under a name: the file's bytes up to its length, and
// its permission bits.
struct FoundFile {
  std::vector<std::uint8_t> bytes;
  unsigned mode = 0;
  bool operator==(const FoundFile&) const = default;
};
using FoundFiles = std::map<std::string, FoundFile>;

// Prefix: the changes in order, each whole, cut short after any of them.
// Reordered and torn: before each sync and after the last change, what is
// durable, then any subset of the pieces not yet durable and the names
// made since the directory's sync up to any of them.
enum class CrashMode { prefix, reordered, torn };
const char* crashModeName(CrashMode mode);

struct DiskCrashState {
  CrashMode mode;
  FoundFiles files;
  std::string how;
  // A crash after the run's last change can leave it: after the run returned.
  bool afterReturn = false;
};

// The states from `before` (FakeDisk::regularFiles() when the changes
// began) and the changes made since. All names are taken to be in one
// directory.
std::vector<DiskCrashState> diskCrashStates(const std::map<std::string, FakeDisk::Held>& before,
                                            const std::vector<FakeDisk::Change>& changes);

}  // namespace timelog::testing
