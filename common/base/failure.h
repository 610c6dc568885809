// Failure kinds and the one way a failure leaves the place where it happens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace timelog {

enum class FailureKind : int {
  illegalFunctionCall = 5,
  overflow = 6,
  fileNotFound = 53,
  diskFull = 61,
  inputPastEnd = 62,
  tooManyFiles = 67,
  diskWriteProtect = 70,
  diskNotReady = 71,
  diskMediaError = 72,
};

std::string_view failureMessage(FailureKind kind);

// Every place that can fail has its own fixed number: the high half names the
// module, the low half the place inside it. The report shows it as XXXX:XXXX.
enum class Place : std::uint32_t {
  // value text forms
  numberOverflow = 0x0010'0001,
  readNumberOverflow = 0x0010'0002,
  wholeNumberOverflow = 0x0010'0003,
  substringStart = 0x0010'0004,
  blanksCount = 0x0010'0005,
  repeatCharArgs = 0x0010'0006,
  charTextCode = 0x0010'0007,
  concatLength = 0x0010'0008,
  readItemsPastEnd = 0x0010'0009,
  // block data files
  openOutputDelete = 0x0020'0001,
  openOutputCreate = 0x0020'0002,
  openInput = 0x0020'0003,
  openAppend = 0x0020'0004,
  appendReadLastBlock = 0x0020'0005,
  readBlock = 0x0020'0006,
  closeOutput = 0x0020'0008,
  closeAppend = 0x0020'0009,
  closeInput = 0x0020'000A,
  appendCutDeadTail = 0x0020'000B,
  appendDataAfterMark = 0x0020'000C,
  // console
  moveCursorRange = 0x0030'0001,
  setColoursRange = 0x0030'0002,
  playToneRange = 0x0030'0003,
  // usage logger
  damagedStartRecord = 0x0040'0002,
};

std::string locationText(Place place);

// The value a failure carries from where it happens to the one place that ends
// the program.
struct Failure {
  FailureKind kind;
  Place place;
  std::string file;  // the data file it concerns; empty when none
  int error = 0;     // the system's error number or one of our own below; 0 when none
  std::int64_t offset = 0;  // for data after the end mark: where they begin
};

// Our own error number for "a data file that is not a regular file".
inline constexpr int EFTYPE_NOT_REGULAR = 4096;
// And for "bytes after a log's end mark that are neither zero bytes nor an
// unfinished append".
inline constexpr int EDATA_AFTER_MARK = 4097;
// And for a file read as a usage log of which no line is a record, though
// some line is not: another kind of file; a start-time record one of its own.
inline constexpr int ENOT_USAGE_LOG = 4098;
inline constexpr int ESTART_RECORD_NOT_LOG = 4099;

// What an error number says: the system's reason, or ours.
std::string errorText(int error);

// The line for standard error that says what went wrong and what to do:
// "tmlog: TMSTRT.DTA: No such file or directory (run tmstart when the job begins)".
// What to do is `fileAdvice` when that is not empty: the advice the layout
// of the failure's file gives for it.
std::string diagnosticLine(std::string_view program, const Failure& failure, std::string_view fileAdvice = {});

// The line for standard error for a failed close that came once what was
// written was durable: "tmlog: warning: PRGTIM.DTA: closing: Input/output
// error (what was written is on the disk)".
std::string warningLine(std::string_view program, const Failure& failure);

// The break key, carried the same way; also SIGTERM or SIGHUP, which end the
// run as the break key does but without its word.
struct BreakRequest {
  int signal = 0;  // the signal, or 0 for the break key
};

[[noreturn]] void failWith(FailureKind kind, Place place);
// A failure of one data file, with the system's error number when there is one.
[[noreturn]] void failWithFile(FailureKind kind, Place place, const std::string& file, int error = 0,
                               std::int64_t offset = 0);

}  // namespace timelog
