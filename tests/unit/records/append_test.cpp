// Every state a crash can leave during one append, on logs of several shapes,
// those a person or an editor leaves among them. A disk writes a file's data
// and its length apart: a write's bytes inside the length, its bytes past it
// (seen only once the new length lands, which may land without them) and the
// length change are pieces that land in any subset between two syncs; torn,
// the data are cut further at 512-byte sectors. Prefix states take the steps
// whole, in order. Each state is read by the log's readers, by position and
// as a stream: they see every earlier record and the interrupted one whole or
// not at all. One more append follows on each state, then the readers must
// see every earlier record, the interrupted record whole or not at all, the
// new record, and nothing else; and a second crash of that append leaves no
// state that hides or tears a record either.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <optional>

#include "block_file.h"
#include "failure_raised.h"
#include "fake_disk.h"
#include "log_chunks.h"
#include "log_end.h"
#include "record_line.h"

namespace timelog {
namespace {

using testing::FakeDisk;
using testing::bytesOf;
using Bytes = std::vector<std::uint8_t>;
using Change = FakeDisk::Change;

const std::string logName = "PRGTIM.DTA";
constexpr std::size_t sectorSize = 512;

// A usage record line of `length` bytes (CR LF included, 20 or more), its
// first text made of one letter.
const std::string recordSuffix = "\",\"\",\"\",\"\",\"\",1,0\r\n";
std::string record(std::size_t length, char letter) {
  return "\"" + std::string(length - 1 - recordSuffix.size(), letter) + recordSuffix;
}

void append(FakeDisk& disk, const std::string& line) {
  FileTable files(disk);
  BlockFile& log = files.openForAppend(logName);
  writeRecordLine(files, log, {line.substr(1, line.size() - 1 - recordSuffix.size()), std::string(), std::string(),
                               std::string(), std::string(), Number::round(1), Number::round(0)});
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
  enum class Kind { create, data, length, grow } kind;
  std::int64_t offset = 0;  // data: where it goes; length: the new length; grow: the least length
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
      if (end > change.lengthBefore) pieces.push_back({Piece::Kind::grow, end, {}});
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
  if (piece.kind == Piece::Kind::grow) {
    // A write makes the file longer, never shorter.
    if (offset <= file.length) return;
  } else if (offset < file.length) {
    file.bytes.resize(offset);  // cut bytes are gone, also for a later growth
  }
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

// Records of 50 bytes, then the start of one without its line end, `length`
// bytes in all: what an editor saves.
std::string editedLog(std::size_t length) {
  std::string log;
  while (log.size() + 50 + 20 <= length) log += record(50, 'a');
  std::string last = record(length - log.size() + 2, 'e');
  return log + last.substr(0, last.size() - 2);
}

Bytes withZeros(Bytes log, std::size_t count) {
  log.resize(log.size() + count, 0);
  return log;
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
      // Logs a person or another program touched.
      {"no final line end, then a mark", markedLog(record(100, 'a') + "\"edited\",2"), 60},
      {"no final line end, then a mark as a block's last byte", markedLog(record(100, 'a') + "\"edited27\",2"), 60},
      {"511 bytes, no final line end and no mark", bytesOf(editedLog(511)), 60},
      {"466 bytes, no final line end and no mark", bytesOf(editedLog(466)), 60},
      {"zero bytes after a line, no mark", withZeros(bytesOf(record(100, 'a')), 300), 60},
      {"zero bytes after a line without its line end, no mark", withZeros(bytesOf("\"edited\",2"), 200), 60},
      {"71 blocks of zero bytes", Bytes(71 * blockSize, 0), 60},
      {"a mark, the file ending inside its block", bytesOf(record(40, 'a') + "\x1A"), 60},
      {"a two-block dead tail, then zero blocks",
       withZeros(withLongDeadTail(markedLog(record(110, 'a')), 200, 'x'), 2 * blockSize), 60},
      {"600 blocks of zero bytes", Bytes(600 * blockSize, 0), 60},
  };
}

// The lines a reader is to see in a log: those before the first mark, a last
// line without its CR LF taken as one, zero bytes as no data; without their
// line ends.
std::vector<std::string> linesOf(const FileState& log) {
  Reading reading = read(log);
  std::string rest = reading.rest.substr(0, reading.rest.find_last_not_of('\0') + 1);
  if (!rest.empty()) reading.lines.push_back(rest + "\r\n");
  for (std::string& line : reading.lines) line.resize(line.size() - 2);
  return reading.lines;
}

// What the log's readers see of a state: its lines up to the first mark
// (those of zero bytes only left out), whether each had its line end, and
// whether what follows the mark's block is hidden data. Read by position as
// a file is read, or as a stream, in small chunks.
struct Seen {
  std::vector<std::string> lines;
  bool allEnded = true;
  bool hidden = false;
  bool operator==(const Seen&) const = default;
};

void takeLines(std::string_view chunk, Seen& seen) {
  for (std::size_t pos = 0; pos < chunk.size();) {
    ChunkLine line = chunkLine(chunk, pos);
    pos = line.next;
    if (line.content.find_first_not_of('\0') == std::string_view::npos) continue;
    seen.lines.emplace_back(line.content);
    seen.allEnded = seen.allEnded && line.ended;
  }
}

Seen seenBy(const FileState& log, bool stream) {
  Seen seen;
  if (!log) return seen;
  FakeDisk disk;
  disk.put(logName, *log);
  int handle = -1;
  EXPECT_EQ(disk.openForReading(logName, handle), 0);
  ChunkBuffer chunk;
  if (stream) {
    SequentialChunks chunks(disk, handle, 1024);
    int error = 0;
    while (chunks.next(chunk, error)) takeLines(chunk.view(), seen);
    LogEnd end;
    if (chunks.markOffset() && chunks.endAfterMark(end) == 0) {
      seen.hidden = end.tail == LogTail::hiddenData || end.recordsEnd != *chunks.markOffset();
    }
    return seen;
  }
  const auto length = static_cast<std::int64_t>(log->size());
  std::int64_t dataEnd = 0;
  EXPECT_EQ(findDataEnd(disk, handle, length, dataEnd), 0);
  PositionalChunks chunks(disk, handle, 1024, dataEnd);
  PositionalChunks::Claim claim;
  while (chunks.claim(claim)) {
    std::size_t got = 0;
    int error = chunks.readClaim(claim, chunk, got), failure = 0;
    if (chunks.finish(claim, chunk, got, error, failure)) takeLines(chunk.view(), seen);
  }
  LogEndRead end;
  EXPECT_EQ(readLogEnd(disk, handle, length, end), 0);
  seen.hidden = end.end.tail == LogTail::hiddenData;
  return seen;
}

// Whether both readers see one of the `allowed` line lists, each line
// ended where `ended` asks it, and nothing hidden.
bool readsAsOneOf(const FileState& log, const std::vector<std::vector<std::string>>& allowed, bool ended,
                  std::string& why) {
  Seen file = seenBy(log, false), stream = seenBy(log, true);
  if (!(file == stream)) {
    why = "the readers disagree";
    return false;
  }
  if (file.hidden) {
    why = "data after the mark's block are taken for hidden data";
    return false;
  }
  if (ended && !file.allEnded) {
    why = "a line has no line end";
    return false;
  }
  for (const auto& lines : allowed) {
    if (file.lines == lines) return true;
  }
  why = file.lines.empty() || (!allowed.empty() && file.lines.size() < allowed[0].size()) ? "a record is hidden"
                                                                                          : "a record is torn or changed";
  return false;
}

template <typename T>
std::vector<T> plus(std::vector<T> a, const T& b) {
  a.push_back(b);
  return a;
}

// The records of one append and its crash states, by mode: states, and
// those that failed (a refused, hidden or torn record).
struct Count {
  int states = 0;
  int failed = 0;
};

TEST(AppendCrash, NoStateHidesOrTearsARecord) {
  const std::string next = record(70, 'N'), third = record(45, 'T');
  const auto content = [](const std::string& line) { return line.substr(0, line.size() - 2); };
  std::map<std::pair<std::string, int>, Count> counts;
  Count secondCrash;
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    const std::string interrupted = record(shape.interruptedLength, 'I');
    const std::vector<std::string> earlier = linesOf(shape.before);
    const std::vector<std::string> with = plus(earlier, content(interrupted));
    std::string why;

    FakeDisk recorder;
    if (shape.before) recorder.put(logName, *shape.before);
    append(recorder, interrupted);
    EXPECT_TRUE(readsAsOneOf(recorder.bytes(logName), {with}, true, why)) << "the interrupted append itself: " << why;
    for (const CrashState& state : crashStates(shape.before, recorder.changes())) {
      Count& count = counts[{shape.name, static_cast<int>(state.mode)}];
      ++count.states;
      const std::string where = std::string(modeName(state.mode)) + ", " + state.how;
      // The crash state itself, read before any further run.
      if (!readsAsOneOf(state.log, {earlier, with}, false, why)) {
        ++count.failed;
        ADD_FAILURE() << where << ", read at once: " << why;
        continue;
      }
      const std::vector<std::string> seen = seenBy(state.log, false).lines;
      FakeDisk disk;
      if (state.log) disk.put(logName, *state.log);
      if (testing::failureRaised([&] { append(disk, next); })) {
        ++count.failed;
        ADD_FAILURE() << where << ": the next append is refused";
        continue;
      }
      const std::vector<std::string> withNext = plus(seen, content(next));
      if (!readsAsOneOf(disk.bytes(logName), {withNext}, true, why)) {
        ++count.failed;
        ADD_FAILURE() << where << ", after the next append: " << why;
        continue;
      }
      // A second crash, of that next append, then a third append.
      for (const CrashState& again : crashStates(state.log, disk.changes())) {
        ++secondCrash.states;
        const std::string twice = where + "; then " + modeName(again.mode) + ", " + again.how;
        bool sound = readsAsOneOf(again.log, {seen, withNext}, false, why);
        if (sound) {
          const std::vector<std::string> seenAgain = seenBy(again.log, false).lines;
          FakeDisk last;
          if (again.log) last.put(logName, *again.log);
          if (testing::failureRaised([&] { append(last, third); })) {
            sound = false;
            why = "the third append is refused";
          } else {
            sound = readsAsOneOf(last.bytes(logName), {plus(seenAgain, content(third))}, true, why);
          }
        }
        if (!sound) {
          ++secondCrash.failed;
          ADD_FAILURE() << twice << ": " << why;
        }
      }
    }
  }
  std::cout << "states by shape and mode (failed):\n";
  for (const Shape& shape : shapes()) {
    std::cout << "  " << shape.name << ":";
    for (Mode mode : {Mode::prefix, Mode::reordered, Mode::torn}) {
      const Count& count = counts[{shape.name, static_cast<int>(mode)}];
      std::cout << " " << count.states << " " << modeName(mode) << " (" << count.failed << ")";
    }
    std::cout << "\n";
  }
  int states = 0, failed = 0;
  for (const auto& [key, count] : counts) {
    states += count.states;
    failed += count.failed;
  }
  std::cout << states << " states, " << failed << " failed; with a second crash " << secondCrash.states
            << " states, " << secondCrash.failed << " failed\n";
}

// A failure at any operation of the append: the log is given back byte for
// byte, and no crash while the run puts it back (or before) shows a part of
// the record; one more append then goes through.
TEST(AppendCrash, NoStateOfAFailedAppendTearsARecord) {
  const std::string next = record(70, 'N');
  const auto content = [](const std::string& line) { return line.substr(0, line.size() - 2); };
  int states = 0;
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    const std::string interrupted = record(shape.interruptedLength, 'I');
    const std::vector<std::string> earlier = linesOf(shape.before);
    FakeDisk probe;
    if (shape.before) probe.put(logName, *shape.before);
    append(probe, interrupted);
    for (std::size_t index = 0; index < probe.operations().size(); ++index) {
      const std::string& operation = probe.operations()[index];
      if (operation.rfind("close", 0) == 0) continue;
      FakeDisk disk;
      if (shape.before) disk.put(logName, *shape.before);
      disk.failOperation(index, EIO);
      if (!testing::failureRaised([&] { append(disk, interrupted); })) {
        ADD_FAILURE() << operation << " #" << index << ": the failure was not reported";
        continue;
      }
      const FileState left = disk.exists(logName) ? FileState(disk.bytes(logName)) : std::nullopt;
      const FileState before = shape.before ? shape.before : std::nullopt;
      // A log this run created is left, empty, when the run fails before it
      // holds the lock and knows the log's length under it.
      const bool beforeTheLength = operation.rfind("lock", 0) == 0 || operation.rfind("linked", 0) == 0 ||
                                   operation.rfind("size", 0) == 0;
      if (!(left == before || (!before && beforeTheLength && left == Bytes{}))) {
        ADD_FAILURE() << operation << " #" << index << ": the log is not as it was found";
      }
      for (const CrashState& state : crashStates(shape.before, disk.changes())) {
        ++states;
        std::string why;
        const std::string where = operation + " #" + std::to_string(index) + " failed; " + modeName(state.mode) +
                                  ", " + state.how;
        if (!readsAsOneOf(state.log, {earlier, plus(earlier, content(interrupted))}, false, why)) {
          ADD_FAILURE() << where << ": " << why;
          continue;
        }
        const std::vector<std::string> seen = seenBy(state.log, false).lines;
        FakeDisk after;
        if (state.log) after.put(logName, *state.log);
        if (testing::failureRaised([&] { append(after, next); })) {
          ADD_FAILURE() << where << ": the next append is refused";
        } else if (!readsAsOneOf(after.bytes(logName), {plus(seen, content(next))}, true, why)) {
          ADD_FAILURE() << where << ", after the next append: " << why;
        }
      }
    }
  }
  std::cout << states << " states of failed appends\n";
}

}  // namespace
}  // namespace timelog
