/*
 * Lists the contents a disk could show after a crash at some point in a recorded series of
 * changes. Each change is split into pieces that can land separately, and a Volume applies them to
 * files and names. Prefix states apply the changes in order up to a cut. For the reordered and
 * torn states, Unsynced gathers what is still pending, crash() lists the combinations that may
 * have landed, and sync() moves the pending parts a barrier covers into the durable volume, so
 * crash() has to run before sync() at each barrier.
 */
#include "crash_states.h"

#include <algorithm>

namespace timelog::testing {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Change = FakeDisk::Change;
// The unit that lands whole in torn mode; cuts fall on multiples of it counted from the start of
// the file, not of the write.
constexpr std::int64_t sectorSize = 512;

// The smallest part of a change that lands or is lost as a whole. Which fields count depends on
// the kind.
struct Piece {
  enum class Kind { data, length, grow, mode } kind;
  std::int64_t offset = 0;  // data: where it goes; length: the new length; grow: the least length
  Bytes bytes;
  unsigned mode = 0;
};

// Adds the range from..to as one piece, or when torn as one piece per sector touched: 500 to 1100
// gives 500-512, 512-1024 and 1024-1100. Offsets are positions in the file, hence the subtraction
// of write.offset. An empty range adds nothing.
void addData(std::vector<Piece>& pieces, const Change& write, std::int64_t from, std::int64_t to, bool torn) {
  while (from < to) {
    std::int64_t cut = torn ? std::min(to, (from / sectorSize + 1) * sectorSize) : to;
    auto first = write.data.begin() + (from - write.offset), last = write.data.begin() + (cut - write.offset);
    pieces.push_back({Piece::Kind::data, from, Bytes(first, last)});
    from = cut;
  }
}

std::vector<Piece> piecesOf(const Change& change, bool torn) {
  std::vector<Piece> pieces;
  switch (change.kind) {
    case Change::Kind::truncate: pieces.push_back({Piece::Kind::length, change.offset, {}}); break;
    case Change::Kind::mode: pieces.push_back({Piece::Kind::mode, 0, {}, change.mode}); break;
    case Change::Kind::write: {
      std::int64_t end = change.offset + static_cast<std::int64_t>(change.data.size());
      // Splits the write at the old end of the file. With lengthBefore 120, a write of 50 bytes at
      // 100 gives data 100-120, data 120-150 and a growth to 150. The clamp leaves one side empty
      // if the write lies wholly inside or wholly past the old length.
      std::int64_t inside = std::clamp(change.lengthBefore, change.offset, end);
      addData(pieces, change, change.offset, inside, torn);
      addData(pieces, change, inside, end, torn);
      // The growth is a piece of its own, so the new length can land without the data, and the
      // file then shows zeros there, or the data without the length, and it stays unseen.
      if (end > change.lengthBefore) pieces.push_back({Piece::Kind::grow, end, {}});
      break;
    }
    default: break;
  }
  return pieces;
}

bool namesChange(const Change& change) {
  return change.kind == Change::Kind::create || change.kind == Change::Kind::rename ||
         change.kind == Change::Kind::remove;
}

bool isBarrier(const Change& change) {
  return change.kind == Change::Kind::sync || change.kind == Change::Kind::syncDirectory;
}

// A file as the disk holds it: bytes past its length are there once they
// landed, and seen once a length change takes them in.
struct Inode {
  Bytes bytes;
  std::size_t length = 0;
  unsigned mode = 0644;
};

// Applies one piece and keeps bytes at least as long as length. Data alone never changes the
// length.
void land(Inode& file, const Piece& piece) {
  auto offset = static_cast<std::size_t>(piece.offset);
  switch (piece.kind) {
    case Piece::Kind::mode: file.mode = piece.mode; return;
    case Piece::Kind::data:
      file.bytes.resize(std::max(file.bytes.size(), offset + piece.bytes.size()), 0);
      std::copy(piece.bytes.begin(), piece.bytes.end(), file.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
      return;
    case Piece::Kind::grow:
      // A write makes the file longer, never shorter.
      if (offset <= file.length) return;
      break;
    case Piece::Kind::length:
      if (offset < file.length) file.bytes.resize(offset);  // cut bytes are gone, also for a later growth
      break;
  }
  // Fills a gap with zeros but keeps bytes that landed earlier past the old length, which now come
  // into view.
  file.bytes.resize(std::max(file.bytes.size(), offset), 0);
  file.length = offset;
}

// The disk: its files by id and the names that stand for them.
struct Volume {
  std::map<std::uint64_t, Inode> files;
  std::map<std::string, std::uint64_t> names;

  // Touches names only: a removed or replaced file stays in files under its id but is no longer
  // found. A rename whose source is missing does nothing.
  void name(const Change& change) {
    switch (change.kind) {
      case Change::Kind::create: names[change.name] = change.file; break;
      case Change::Kind::remove: names.erase(change.name); break;
      case Change::Kind::rename: {
        auto from = names.find(change.name);
        if (from == names.end()) break;
        std::uint64_t file = from->second;
        names.erase(from);
        names[change.to] = file;
        break;
      }
      default: break;
    }
  }

  // Shows each name with its bytes cut to the length. An id without an entry in files, such as a
  // created file of which no piece landed, appears empty with mode 0644.
  FoundFiles found() const {
    FoundFiles result;
    for (const auto& [name, id] : names) {
      auto file = files.find(id);
      Bytes bytes = file == files.end() ? Bytes{} : file->second.bytes;
      bytes.resize(file == files.end() ? 0 : file->second.length, 0);
      result[name] = {std::move(bytes), file == files.end() ? 0644u : file->second.mode};
    }
    return result;
  }
};

Volume volumeOf(const std::map<std::string, FakeDisk::Held>& before) {
  Volume volume;
  for (const auto& [name, held] : before) {
    volume.names[name] = held.id;
    volume.files[held.id] = {held.bytes, held.bytes.size(), held.mode};
  }
  return volume;
}

struct FilePiece {
  std::uint64_t file;
  Piece piece;
};

// What is durable, and what is not yet: the pieces of files not synced
// since, the names made since the directory's sync.
struct Unsynced {
  Volume durable;
  std::vector<FilePiece> pieces;
  std::vector<const Change*> names;

  // Names are kept as pointers into the list of changes, which must outlive this object; pieces
  // are moved in with their file's id.
  void add(const Change& change, bool torn) {
    if (namesChange(change)) names.push_back(&change);
    for (Piece& piece : piecesOf(change, torn)) pieces.push_back({change.file, std::move(piece)});
  }

  void sync(const Change& barrier) {
    // A directory sync lands names and leaves file pieces pending; a file sync does the reverse. A
    // new file thus needs both before its name and its data are durable.
    if (barrier.kind == Change::Kind::syncDirectory) {
      for (const Change* change : names) durable.name(*change);
      names.clear();
      return;
    }
    // Moves the synced file's pieces to the back in their original order, which has to hold
    // because a later length change must win over an earlier one.
    auto synced = std::stable_partition(pieces.begin(), pieces.end(),
                                        [&](const FilePiece& p) { return p.file != barrier.file; });
    for (auto it = synced; it != pieces.end(); ++it) land(durable.files[it->file], it->piece);
    pieces.erase(synced, pieces.end());
  }

  // Every subset of the pieces, with the names landed up to each of them.
  void crash(CrashMode mode, const std::string& when, bool afterReturn, std::vector<DiskCrashState>& states) const {
    // Three pieces and one name give 8 * 2 = 16 states. The count doubles with each pending piece,
    // and the shift needs fewer pieces than size_t has bits. Names land only as a prefix, in the
    // order they were made.
    for (std::size_t subset = 0; subset < (std::size_t{1} << pieces.size()); ++subset) {
      for (std::size_t landedNames = 0; landedNames <= names.size(); ++landedNames) {
        Volume volume = durable;
        std::string chosen;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
          // Bit k stands for piece k, and the text lists piece 0 first: subset 6 reads "011".
          bool landed = (subset >> k) & 1;
          chosen += landed ? '1' : '0';
          if (landed) land(volume.files[pieces[k].file], pieces[k].piece);
        }
        for (std::size_t k = 0; k < landedNames; ++k) volume.name(*names[k]);
        states.push_back({mode, volume.found(),
                          when + ": pieces " + chosen + ", " + std::to_string(landedNames) + " of " +
                              std::to_string(names.size()) + " names",
                          afterReturn});
      }
    }
  }
};

}  // namespace

const char* crashModeName(CrashMode mode) {
  return mode == CrashMode::prefix ? "prefix" : mode == CrashMode::reordered ? "reordered" : "torn";
}

// The pieces land in the order of the changes; that order matters only for
// two length changes of one file before its sync.
std::vector<DiskCrashState> diskCrashStates(const std::map<std::string, FakeDisk::Held>& before,
                                            const std::vector<Change>& changes) {
  std::vector<DiskCrashState> states;
  std::vector<const Change*> steps;
  for (const Change& change : changes) {
    if (!isBarrier(change)) steps.push_back(&change);
  }
  // The cut runs from 0, nothing done, to all steps inclusive, and each cut starts again from the
  // files as they were before. Barriers are left out because here each step lands in full and in
  // order.
  for (std::size_t cut = 0; cut <= steps.size(); ++cut) {
    Volume volume = volumeOf(before);
    for (std::size_t k = 0; k < cut; ++k) {
      for (const Piece& piece : piecesOf(*steps[k], false)) land(volume.files[steps[k]->file], piece);
      volume.name(*steps[k]);
    }
    states.push_back({CrashMode::prefix, volume.found(), "the first " + std::to_string(cut) + " steps",
                      cut == steps.size()});
  }
  // Crashing just before each barrier is enough: the pending parts only grow between barriers, and
  // the subsets include those where the later ones have not landed.
  for (CrashMode mode : {CrashMode::reordered, CrashMode::torn}) {
    Unsynced disk{volumeOf(before), {}, {}};
    for (std::size_t k = 0; k < changes.size(); ++k) {
      if (!isBarrier(changes[k])) {
        disk.add(changes[k], mode == CrashMode::torn);
        continue;
      }
      disk.crash(mode, "before change " + std::to_string(k), false, states);
      disk.sync(changes[k]);
    }
    // Covers what no barrier made durable by the end; only these states count as after the return.
    disk.crash(mode, "after the last change", true, states);
  }
  return states;
}

}  // namespace timelog::testing
