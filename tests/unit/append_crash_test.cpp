// Every state a crash can leave during one append, on logs of several shapes:
// the recorded steps of the append cut short after any step, reordered in any
// way between two syncs, or with a write torn at a 512-byte sector boundary.
// One more append follows on each state, and a reader that stops at the first
// end-of-file mark must then see every earlier record, the interrupted record
// whole or not at all, the new record, and nothing else.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <optional>

#include "block_file.h"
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
  BlockFile& log = files.openForAppend(2, logName);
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

void apply(FileState& state, const Change& change, std::size_t limit = SIZE_MAX) {
  switch (change.kind) {
    case Change::Kind::create:
      if (!state) state = Bytes{};
      break;
    case Change::Kind::write: {
      if (!state) break;
      std::size_t count = std::min(limit, change.data.size());
      auto offset = static_cast<std::size_t>(change.offset);
      if (state->size() < offset + count) state->resize(offset + count, 0);
      std::copy(change.data.begin(), change.data.begin() + static_cast<std::ptrdiff_t>(count),
                state->begin() + static_cast<std::ptrdiff_t>(offset));
      break;
    }
    case Change::Kind::truncate:
      if (state) state->resize(static_cast<std::size_t>(change.offset), 0);
      break;
    default:
      break;
  }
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

// The steps between two barriers, as indices into the changes.
std::vector<std::vector<std::size_t>> epochs(const std::vector<Change>& changes) {
  std::vector<std::vector<std::size_t>> result(1);
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (isBarrier(changes[i])) {
      result.emplace_back();
    } else {
      result.back().push_back(i);
    }
  }
  return result;
}

std::vector<CrashState> crashStates(const FileState& before, const std::vector<Change>& changes) {
  std::vector<CrashState> states;
  std::vector<std::size_t> steps;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (!isBarrier(changes[i])) steps.push_back(i);
  }
  for (std::size_t cut = 0; cut <= steps.size(); ++cut) {
    FileState state = before;
    for (std::size_t k = 0; k < cut; ++k) apply(state, changes[steps[k]]);
    states.push_back({Mode::prefix, state, "the first " + std::to_string(cut) + " steps"});
  }
  FileState durable = before;  // everything before the current epoch
  for (const auto& epoch : epochs(changes)) {
    for (std::size_t subset = 0; subset < (std::size_t{1} << epoch.size()); ++subset) {
      std::string chosen;
      for (std::size_t k = 0; k < epoch.size(); ++k) chosen += (subset >> k) & 1 ? '1' : '0';
      FileState state = durable;
      for (std::size_t k = 0; k < epoch.size(); ++k) {
        if ((subset >> k) & 1) apply(state, changes[epoch[k]]);
      }
      states.push_back({Mode::reordered, state, "steps " + chosen + " of an epoch"});
      // One of the chosen writes torn at each sector boundary inside it.
      for (std::size_t t = 0; t < epoch.size(); ++t) {
        const Change& torn = changes[epoch[t]];
        if (!((subset >> t) & 1) || torn.kind != Change::Kind::write) continue;
        auto offset = static_cast<std::size_t>(torn.offset);
        for (std::size_t edge = (offset / sectorSize + 1) * sectorSize; edge < offset + torn.data.size();
             edge += sectorSize) {
          FileState tornState = durable;
          for (std::size_t k = 0; k < epoch.size(); ++k) {
            if ((subset >> k) & 1) apply(tornState, changes[epoch[k]], k == t ? edge - offset : SIZE_MAX);
          }
          states.push_back({Mode::torn, tornState, "steps " + chosen + ", step " + std::to_string(t) +
                                                       " torn at " + std::to_string(edge)});
        }
      }
    }
    for (std::size_t index : epoch) apply(durable, changes[index]);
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

std::vector<Shape> shapes() {
  std::string several;
  for (char letter : {'a', 'b', 'c', 'd', 'e'}) several += record(70, letter);
  std::string toSector;  // the mark at byte 110 of block 3
  for (char letter : {'a', 'b', 'c', 'd'}) toSector += record(100, letter);
  toSector += record(94, 'e');
  return {
      {"missing log", std::nullopt, 60},
      {"empty log", Bytes{}, 60},
      {"mark early in a block", markedLog(record(40, 'a')), 50},
      {"mark at 110, the record spans into a new block", markedLog(record(110, 'a')), 60},
      {"mark at byte 0 of the last block", markedLog(record(128, 'a')), 60},
      {"several blocks", markedLog(several), 90},
      {"the record crosses a sector boundary", markedLog(toSector), 60},
      {"saved by an editor: no mark, 203 bytes", bytesOf(record(100, 'a') + record(103, 'b')), 60},
      {"saved by an editor, the record crosses a sector: no mark, 500 bytes",
       bytesOf(record(100, 'a') + record(100, 'b') + record(100, 'c') + record(100, 'd') + record(100, 'e')), 60},
      {"a dead tail with old filler", withDeadTail(markedLog(record(110, 'a')), 60, 'x'), 60},
      {"a dead tail with zero filler, across a sector",
       [&] {
         Bytes log = withDeadTail(markedLog(toSector), 60, 'x');
         std::fill(log.begin() + 512 + 43, log.end(), 0);
         return log;
       }(),
       60},
  };
}

TEST(AppendCrash, NoStateHidesOrTearsARecord) {
  const std::string next = record(70, 'N');
  std::map<std::pair<std::string, int>, int> counts;
  std::map<int, int> hidden, torn;
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    const std::string interrupted = record(shape.interruptedLength, 'I');
    Reading earlier = read(shape.before);
    ASSERT_EQ(earlier.rest, "");

    FakeDisk recorder;
    if (shape.before) recorder.put(logName, *shape.before);
    append(recorder, interrupted);
    for (const CrashState& state : crashStates(shape.before, recorder.changes())) {
      ++counts[{shape.name, static_cast<int>(state.mode)}];
      FakeDisk disk;
      if (state.log) disk.put(logName, *state.log);
      append(disk, next);
      Reading after = read(disk.bytes(logName));
      std::vector<std::string> without = earlier.lines, with = earlier.lines;
      with.push_back(interrupted);
      without.push_back(next);
      with.push_back(next);
      bool whole = after.rest.empty() && (after.lines == without || after.lines == with);
      if (whole) continue;
      bool isHidden = after.lines.empty() || after.lines.back() != next;
      ++(isHidden ? hidden : torn)[static_cast<int>(state.mode)];
      ADD_FAILURE() << modeName(state.mode) << ", " << state.how << ": "
                    << (isHidden ? "the next record is hidden" : "a record is torn or changed");
    }
  }
  for (const Shape& shape : shapes()) {
    std::cout << "  " << shape.name << ":";
    for (Mode mode : {Mode::prefix, Mode::reordered, Mode::torn}) {
      std::cout << " " << counts[{shape.name, static_cast<int>(mode)}] << " " << modeName(mode);
    }
    std::cout << "\n";
  }
  for (Mode mode : {Mode::prefix, Mode::reordered, Mode::torn}) {
    int m = static_cast<int>(mode);
    std::cout << modeName(mode) << ": " << hidden[m] << " hidden, " << torn[m] << " torn\n";
  }
}

}  // namespace
}  // namespace timelog
