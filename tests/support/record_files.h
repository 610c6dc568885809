// Record lines and the files that hold them, for the tests of the record
// layer: items written and read back, usage record lines of a chosen length
// appended as tmlog appends them, and files as the block writer leaves them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "append.h"
#include "block_file.h"
#include "fake_disk.h"
#include "record_line.h"

namespace timelog::testing {

// The record line that items make in a new file, and the items read back
// from it with `kinds`.
struct ReadBack {
  std::string line;
  std::vector<RecordItem> items;
};

inline ReadBack writtenAndReadBack(const std::vector<RecordItem>& items, const std::vector<ItemKind>& kinds) {
  FakeDisk disk;
  FileTable files(disk);
  BlockFile& out = files.openForOutput("F");
  writeRecordLine(files, out, items);
  files.closeMostRecent();
  BlockFile& in = files.openForInput("F");
  ReadBack back;
  back.items = readItems(files, in, kinds);
  files.closeMostRecent();
  const auto& bytes = disk.bytes("F");
  back.line = std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0x1A));
  return back;
}

// What follows a usage record line's first text: four empty texts, 1 and 0,
// CR LF.
inline const std::string recordSuffix = "\",\"\",\"\",\"\",\"\",1,0\r\n";

// A usage record line of `length` bytes (CR LF included, 20 or more), its
// first text made of one letter.
inline std::string recordOfLength(std::size_t length, char letter = 'R') {
  return "\"" + std::string(length - 1 - recordSuffix.size(), letter) + recordSuffix;
}

// Appends a line of recordOfLength to PRGTIM.DTA, with `wait` while another
// run holds its lock; returns the warnings of the closes.
inline std::vector<Failure> appendOne(Disk& disk, const std::string& line, AppendWait* wait = nullptr) {
  FileTable files(disk);
  BlockFile& log = files.openForAppend("PRGTIM.DTA", wait);
  std::string text = line.substr(1, line.size() - 1 - recordSuffix.size());
  writeRecordLine(files, log, {text, std::string(), std::string(), std::string(), std::string(), Number::round(1),
                               Number::round(0)});
  files.closeMostRecent();
  return files.warnings();
}

// Text, the end-of-file mark, then filler up to `length` bytes.
inline std::vector<std::uint8_t> withMarkAndFiller(std::string text, std::size_t length, std::uint8_t filler = 0) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0x1A);
  bytes.resize(length, filler);
  return bytes;
}

}  // namespace timelog::testing
