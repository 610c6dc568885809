// A usage log as tmedit reads it, and the copy a person edits: the records
// (the lines before the log's end, without their line ends), one a line with
// LF ends, and the log written back from edited records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disk.h"
#include "log_end.h"

namespace timelog::edit {

struct LogSnapshot {
  std::string bytes;  // the file as read
  LogEnd end;                       // where its records end
  std::vector<std::string> records;

  // The bytes of the records, which an install finds again at the start.
  std::string_view recordBytes() const {
    return std::string_view(bytes).substr(0, static_cast<std::size_t>(end.recordsEnd));
  }
};

// Reads the open log whole. Returns 0, the error of a read, or
// EDATA_AFTER_MARK for data after the end mark that the logger would refuse
// too (end.hiddenAt names their first byte).
int readSnapshot(Disk& disk, int handle, LogSnapshot& snapshot);

// The records of bytes: lines ended by LF (a CR before it dropped), and a
// last line without one.
std::vector<std::string> recordsOf(std::string_view bytes);

// The copy a person edits: each record and an LF.
std::string copyText(const std::vector<std::string>& records);

// The lines of an edited copy: as recordsOf, also for an editor that ends
// lines with CR LF; empty lines at the end are no lines.
std::vector<std::string> editedLines(std::string_view text);

// The log of these records: each ended by CR LF, then the end mark and zero
// bytes to the end of its 128-byte block.
std::vector<std::uint8_t> logBytes(const std::vector<std::string>& records);

}  // namespace timelog::edit
