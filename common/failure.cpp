/*
 * Turns a failure's kind and place into report text, and throws the Failure that carries both.
 */
#include "failure.h"

#include <cstdio>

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
  // Reached only by a value that matches no case above.
  return "Disk Media Error";
}

std::string locationText(Place place) {
  auto value = static_cast<std::uint32_t>(place);
  char text[16];
  // The high and low 16 bits are shown apart: 0x00123ABC gives 0012:3ABC.
  std::snprintf(text, sizeof text, "%04X:%04X", value >> 16, value & 0xFFFFu);
  return text;
}

// Control never comes back to the caller, so range checks need no return after it.
void failWith(FailureKind kind, Place place) { throw Failure{kind, place}; }

}  // namespace timelog
