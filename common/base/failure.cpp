/*
 * Throws failures as values and turns such a value into a line for the user. The throwing
 * functions put all that is known into the Failure, and the text functions work from it and the
 * caller's arguments alone. In the wording, a nonzero error number takes precedence over the kind,
 * while the kind selects the advice when nothing more specific applies.
 */
#include "failure.h"

#include <cstdio>
#include <cstring>

namespace timelog {

std::string_view failureMessage(FailureKind kind) {
  switch (kind) {
    case FailureKind::illegalFunctionCall: return "Illegal function call";
    case FailureKind::overflow: return "Overflow";
    case FailureKind::fileNotFound: return "File not found";
    case FailureKind::diskFull: return "Disk full";
    case FailureKind::inputPastEnd: return "Input past end";
    case FailureKind::tooManyFiles: return "Too many files";
    case FailureKind::diskWriteProtect: return "Disk Write Protect";
    case FailureKind::diskNotReady: return "Disk not Ready";
    case FailureKind::diskMediaError: return "Disk Media Error";
  }
  // Reached only by a value that is none of the enumerators, such as one cast from another number.
  return "Disk Media Error";
}

std::string locationText(Place place) {
  auto value = static_cast<std::uint32_t>(place);
  char text[16];
  // The high and low 16 bits, each as four hex digits: openInput, 0x00200003, gives 0020:0003.
  std::snprintf(text, sizeof text, "%04X:%04X", value >> 16, value & 0xFFFFu);
  return text;
}

void failWith(FailureKind kind, Place place) { throw Failure{kind, place, {}, 0, 0}; }

void failWithFile(FailureKind kind, Place place, const std::string& file, int error, std::int64_t offset) {
  throw Failure{kind, place, file, error, offset};
}

namespace {

// What the user can do about a failure, where the file's own layout has no
// advice of its own.
std::string advice(std::string_view program, const Failure& failure, std::string_view fileAdvice) {
  std::string again = "then run " + std::string(program) + " again";
  // Tested before the file's own advice, so that data after the end mark lead to the check
  // whatever the caller passes.
  if (failure.error == EDATA_AFTER_MARK) return "run tmreport --check";
  if (!fileAdvice.empty()) return std::string(fileAdvice);
  switch (failure.kind) {
    case FailureKind::fileNotFound: return "check the directory, " + again;
    // Empty advice makes diagnosticLine leave out the parentheses.
    case FailureKind::inputPastEnd:
    case FailureKind::overflow: return "";
    case FailureKind::diskFull: return "free some space on the disk, " + again;
    case FailureKind::tooManyFiles: return "make room in the directory, " + again;
    case FailureKind::diskWriteProtect: return "make the directory and the file writable, " + again;
    case FailureKind::diskNotReady: return "check that the disk is there, " + again;
    case FailureKind::diskMediaError: return "check the disk and the file, " + again;
    case FailureKind::illegalFunctionCall: return "";
  }
  return "";
}

std::string reason(const Failure& failure) {
  // Worded here because errorText receives only the number and could not give the offset.
  if (failure.error == EDATA_AFTER_MARK) return "data after the end mark at byte " + std::to_string(failure.offset);
  if (failure.error != 0) return errorText(failure.error);
  return std::string(failureMessage(failure.kind));
}

}  // namespace

// Our own numbers must be caught before strerror, which has no text for them.
std::string errorText(int error) {
  if (error == EFTYPE_NOT_REGULAR) return "Not a regular file";
  if (error == ENOT_USAGE_LOG) return "not a usage log (no line is a record)";
  if (error == ESTART_RECORD_NOT_LOG) return "a start record, not a usage log";
  return std::strerror(error);
}

std::string diagnosticLine(std::string_view program, const Failure& failure, std::string_view fileAdvice) {
  std::string line(program);
  line += ": ";
  // Without a file, only the kind's message is given, with no advice: an overflow in tmlog reads
  // "tmlog: Overflow".
  if (failure.file.empty()) return line + std::string(failureMessage(failure.kind));
  line += failure.file + ": " + reason(failure);
  std::string what = advice(program, failure, fileAdvice);
  if (!what.empty()) line += " (" + what + ")";
  return line;
}

// The file name is put in unconditionally, so the failure should come from failWithFile with a
// name.
std::string warningLine(std::string_view program, const Failure& failure) {
  return std::string(program) + ": warning: " + failure.file + ": closing: " + reason(failure) +
         " (what was written is on the disk)";
}

}  // namespace timelog
