// Every state a crash can leave during one append, on logs of several shapes.
// A disk writes a file's data and its length apart: a write's bytes inside
// the length, its bytes past it (seen only once the new length lands, which
// may land without them) and the length change are pieces that land in any
// subset between two syncs; torn, the data are cut further at 512-byte
// sectors. Prefix states take the steps whole, in order. One more append
// follows on each state, and a reader that stops at the first end-of-file
// mark must then see every earlier record, the interrupted record whole or
// not at all, the new record, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <optional>

#include "block_file.h"
#include "failure_raised.h"
#include "fake_disk.h"
#include "record_line.h"

namespace timelog {
namespace {

using testing::FakeDisk;
using testing::bytesOf;
using Bytes = std::vector<std::uint8_t>;
using Change = FakeDisk::Change;

const std::string logName = "PRGTIM.DTA";
constexpr std::size_t sectorSize = 512;

// A record line of `length` bytes (CR LF included) made of one letter.
std::string record(std::size_t length, char letter) {
  return "\"" + std::string(length - 6, letter) + "\",1\r\n";
}

void append(FakeDisk& disk, const std::string& line) {
  FileTable files(disk);
  BlockFile& log = files.openForAppend(logName);
  writeRecordLine(files, log, {line.substr(1, line.size() - 6), Number::round(1)});
  files.closeMostRecent();
}


// Records, then the mark, then filler up to a whole block.
Bytes markedLog(const std::string& records, std::uint8_t filler = 0) {
  Bytes bytes = bytesOf(records);
  bytes.push_back(0x1A);
  bytes.resize((bytes.size() + blockSize - 1) / blockSize * blockSize, filler);
  return bytes;
}

// What a reader sees: the lines before the first mark, and whatever follows
// the last line end.
struct Reading {
  std::vector<std::string> lines;
  std::string rest;
};

Reading read(const std::optional<Bytes>& log) {
  Reading reading;
  if (!log) return reading;
  std::string text(log->begin(), log->end());
  text = text.substr(0, text.find('\x1A'));
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    reading.lines.push_back(text.substr(start, end + 2 - start));
  }
  reading.rest = text.substr(start);
  return reading;
}

// A state of the log's file: missing, or its bytes.
using FileState = std::optional<Bytes>;

// What reaches the disk on its own. Data and length land apart: a write's
// bytes inside the file's length, its bytes past it, and the length change
// that makes those visible (zero bytes until they land) are three pieces. A
// truncation is a length change. Torn, each piece of data is cut further at
// the 512-byte sectors it spans.
struct Piece {
  enum class Kind { create, data, length } kind;
  std::int64_t offset = 0;  // data: where it goes; length: the new length
  Bytes bytes;
};

void addData(std::vector<Piece>& pieces, const Change& write, std::int64_t from, std::int64_t to, bool torn) {
  while (from < to) {
    std::int64_t cut = torn ? std::min(to, (from / std::int64_t{sectorSize} + 1) * std::int64_t{sectorSize}) : to;
    auto first = write.data.begin() + (from - write.offset), last = write.data.begin() + (cut - write.offset);
    pieces.push_back({Piece::Kind::data, from, Bytes(first, last)});
    from = cut;
  }
}

std::vector<Piece> piecesOf(const Change& change, bool torn) {
  std::vector<Piece> pieces;
  switch (change.kind) {
    case Change::Kind::create: pieces.push_back({Piece::Kind::create, 0, {}}); break;
    case Change::Kind::truncate: pieces.push_back({Piece::Kind::length, change.offset, {}}); break;
    case Change::Kind::write: {
      std::int64_t end = change.offset + static_cast<std::int64_t>(change.data.size());
      std::int64_t inside = std::clamp(change.lengthBefore, change.offset, end);
      addData(pieces, change, change.offset, inside, torn);
      addData(pieces, change, inside, end, torn);
      if (end > change.lengthBefore) pieces.push_back({Piece::Kind::length, end, {}});
      break;
    }
    default: break;
  }
  return pieces;
}

// The file as the disk holds it: bytes past its length are there once they
// landed, and seen once a length change takes them in.
struct Stored {
  bool exists = false;
  Bytes bytes;
  std::size_t length = 0;
};

Stored stored(const FileState& state) {
  return state ? Stored{true, *state, state->size()} : Stored{};
}

void land(Stored& file, const Piece& piece) {
  if (piece.kind == Piece::Kind::create) {
    file.exists = true;
    return;
  }
  if (!file.exists) return;
  auto offset = static_cast<std::size_t>(piece.offset);
  if (piece.kind == Piece::Kind::data) {
    file.bytes.resize(std::max(file.bytes.size(), offset + piece.bytes.size()), 0);
    std::copy(piece.bytes.begin(), piece.bytes.end(), file.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return;
  }
  if (offset < file.length) file.bytes.resize(offset);  // cut bytes are gone, also for a later growth
  file.bytes.resize(std::max(file.bytes.size(), offset), 0);
  file.length = offset;
}

FileState seen(const Stored& file) {
  if (!file.exists) return std::nullopt;
  Bytes bytes = file.bytes;
  bytes.resize(file.length, 0);
  return bytes;
}

bool isBarrier(const Change& change) {
  return change.kind == Change::Kind::sync || change.kind == Change::Kind::syncDirectory;
}

enum class Mode { prefix, reordered, torn };
const char* modeName(Mode mode) {
  return mode == Mode::prefix ? "prefix" : mode == Mode::reordered ? "reordered" : "torn";
}

struct CrashState {
  Mode mode;
  FileState log;
  std::string how;
};

// The changes between two barriers.
std::vector<std::vector<const Change*>> epochs(const std::vector<Change>& changes) {
  std::vector<std::vector<const Change*>> result(1);
  for (const Change& change : changes) {
    if (isBarrier(change)) {
      result.emplace_back();
    } else {
      result.back().push_back(&change);
    }
  }
  return result;
}

// Prefix: the changes in order, each whole, cut short after any of them.
// Reordered and torn: everything before the last barrier, then any subset of
// the pieces since it, landing in any order (the order of landing matters
// only for two length changes, and no epoch of an append holds two).
std::vector<CrashState> crashStates(const FileState& before, const std::vector<Change>& changes) {
  std::vector<CrashState> states;
  std::vector<const Change*> steps;
  for (const Change& change : changes) {
    if (!isBarrier(change)) steps.push_back(&change);
  }
  for (std::size_t cut = 0; cut <= steps.size(); ++cut) {
    Stored file = stored(before);
    for (std::size_t k = 0; k < cut; ++k) {
      for (const Piece& piece : piecesOf(*steps[k], false)) land(file, piece);
    }
    states.push_back({Mode::prefix, seen(file), "the first " + std::to_string(cut) + " steps"});
  }
  for (Mode mode : {Mode::reordered, Mode::torn}) {
    Stored durable = stored(before);
    for (const auto& epoch : epochs(changes)) {
      std::vector<Piece> pieces;
      for (const Change* change : epoch) {
        for (Piece& piece : piecesOf(*change, mode == Mode::torn)) pieces.push_back(std::move(piece));
      }
      for (std::size_t subset = 0; subset < (std::size_t{1} << pieces.size()); ++subset) {
        std::string chosen;
        Stored file = durable;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
          bool landed = (subset >> k) & 1;
          chosen += landed ? '1' : '0';
          if (landed) land(file, pieces[k]);
        }
        states.push_back({mode, seen(file), "pieces " + chosen + " of an epoch"});
      }
      for (const Piece& piece : pieces) land(durable, piece);
    }
  }
  return states;
}

struct Shape {
  const char* name;
  FileState before;
  std::size_t interruptedLength;
};

// A log left by a run that wrote its new last block and died before it
// rewrote the block holding the old mark, with the buffer's old bytes as
// filler: the record of `length` bytes began at the mark of `log`.
Bytes withDeadTail(Bytes log, std::size_t length, char letter) {
  std::size_t last = log.size() - blockSize;
  std::size_t mark = last;
  while (log[mark] != 0x1A) ++mark;
  Bytes buffer(log.begin() + static_cast<std::ptrdiff_t>(last), log.end());
  std::string line = record(length, letter) + "\x1A";
  std::size_t position = mark - last;
  Bytes tail = buffer;
  for (char c : line) {
    if (position == blockSize) position = 0;
    tail[position++] = static_cast<std::uint8_t>(c);
  }
  log.insert(log.end(), tail.begin(), tail.end());
  return log;
}

// A log left by an append that wrote its bytes past the old end (the rest of
// the record, the mark, zero filler) and stopped before it overwrote the old
// mark of `log`: a dead tail of one or more blocks.
Bytes withLongDeadTail(Bytes log, std::size_t length, char letter) {
  std::size_t mark = log.size() - blockSize;
  while (log[mark] != 0x1A) ++mark;
  std::string rest = record(length, letter).substr(log.size() - mark) + "\x1A";
  return markedLog(std::string(log.begin(), log.end()) + rest.substr(0, rest.size() - 1));
}

std::vector<Shape> shapes() {
  std::string several;
  for (char letter : {'a', 'b', 'c', 'd', 'e'}) several += record(70, letter);
  std::string toSector;  // the mark at byte 110 of block 3
  for (char letter : {'a', 'b', 'c', 'd'}) toSector += record(100, letter);
  toSector += record(94, 'e');
  Bytes zeroBlocks = markedLog(record(40, 'a'));
  zeroBlocks.resize(zeroBlocks.size() + 2 * blockSize, 0);
  return {
      {"missing log", std::nullopt, 60},
      {"empty log", Bytes{}, 60},
      {"mark early in a block", markedLog(record(40, 'a')), 50},
      {"mark at 110, the record spans into a new block", markedLog(record(110, 'a')), 60},
      {"mark at 116, a growing write inside one sector", markedLog(record(116, 'a')), 60},
      {"mark at byte 0 of the last block", markedLog(record(128, 'a')), 60},
      {"several blocks", markedLog(several), 90},
      {"the record crosses a sector boundary", markedLog(toSector), 60},
      {"a record of 500 bytes, its new blocks across a sector", markedLog(record(40, 'a')), 500},
      {"two zero blocks after the mark", zeroBlocks, 60},
      {"saved by an editor: no mark, 203 bytes", bytesOf(record(100, 'a') + record(103, 'b')), 60},
      {"saved by an editor, the record crosses a sector: no mark, 500 bytes",
       bytesOf(record(100, 'a') + record(100, 'b') + record(100, 'c') + record(100, 'd') + record(100, 'e')), 60},
      {"no mark, the last line without CR LF", bytesOf(record(100, 'a') + "\"edited\",2"), 60},
      {"a log of 128 zero bytes", Bytes(blockSize, 0), 60},
      {"a dead tail with old filler", withDeadTail(markedLog(record(110, 'a')), 60, 'x'), 60},
      {"a dead tail with zero filler, across a sector",
       [&] {
         Bytes log = withDeadTail(markedLog(toSector), 60, 'x');
         std::fill(log.begin() + 512 + 43, log.end(), 0);
         return log;
       }(),
       60},
      {"a two-block dead tail", withLongDeadTail(markedLog(record(110, 'a')), 200, 'x'), 60},
  };
}

// The lines a reader is to see in a log: those before the first mark, a last
// line without its CR LF taken as one, zero bytes as no data.
std::vector<std::string> linesOf(const FileState& log) {
  Reading reading = read(log);
  std::string rest = reading.rest.substr(0, reading.rest.find_last_not_of('\0') + 1);
  if (!rest.empty()) reading.lines.push_back(rest + "\r\n");
  return reading.lines;
}

TEST(AppendCrash, NoStateHidesOrTearsARecord) {
  const std::string next = record(70, 'N');
  // States, hidden, torn and refused, by shape and mode.
  std::map<std::pair<std::string, int>, std::array<int, 4>> counts;
  std::map<int, int> hidden, torn, refused;
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    const std::string interrupted = record(shape.interruptedLength, 'I');
    const std::vector<std::string> earlier = linesOf(shape.before);

    FakeDisk recorder;
    if (shape.before) recorder.put(logName, *shape.before);
    append(recorder, interrupted);
    std::vector<std::string> with = earlier;
    with.push_back(interrupted);
    EXPECT_EQ(read(recorder.bytes(logName)).lines, with) << "the interrupted append itself";
    for (const CrashState& state : crashStates(shape.before, recorder.changes())) {
      int m = static_cast<int>(state.mode);
      std::array<int, 4>& count = counts[{shape.name, m}];
      ++count[0];
      FakeDisk disk;
      if (state.log) disk.put(logName, *state.log);
      if (testing::failureRaised([&] { append(disk, next); })) {
        ++refused[m];
        ++count[3];
        ADD_FAILURE() << modeName(state.mode) << ", " << state.how << ": the next append is refused";
        continue;
      }
      Reading after = read(disk.bytes(logName));
      std::vector<std::string> without = earlier, withNext = with;
      without.push_back(next);
      withNext.push_back(next);
      bool whole = after.rest.empty() && (after.lines == without || after.lines == withNext);
      if (whole) continue;
      bool isHidden = after.lines.empty() || after.lines.back() != next;
      ++(isHidden ? hidden : torn)[m];
      ++count[isHidden ? 1 : 2];
      ADD_FAILURE() << modeName(state.mode) << ", " << state.how << ": "
                    << (isHidden ? "the next record is hidden" : "a record is torn or changed");
    }
  }
  std::cout << "states by shape and mode (hidden/torn/refused):\n";
  for (const Shape& shape : shapes()) {
    std::cout << "  " << shape.name << ":";
    for (Mode mode : {Mode::prefix, Mode::reordered, Mode::torn}) {
      const std::array<int, 4>& count = counts[{shape.name, static_cast<int>(mode)}];
      std::cout << " " << count[0] << " " << modeName(mode) << " (" << count[1] << "/" << count[2] << "/"
                << count[3] << ")";
    }
    std::cout << "\n";
  }
  for (Mode mode : {Mode::prefix, Mode::reordered, Mode::torn}) {
    int m = static_cast<int>(mode);
    std::cout << modeName(mode) << ": " << hidden[m] << " hidden, " << torn[m] << " torn, " << refused[m]
              << " refused\n";
  }
}

}  // namespace
}  // namespace timelog
