/*
 * Plays a script of keys and signals to a program in virtual time, so a run takes no real waiting
 * and repeats exactly. The script is one queue ordered by moment; a wait takes its front event and
 * moves the clock there, or to the deadline when that comes first. An exit is thrown through the
 * program's frames to `run`, which leaves the status for the test to read.
 */
#include "scripted_platform.h"

#include <algorithm>

#include "program_end.h"

namespace timelog::testing {

namespace {

// Keeps the events in time order, later ones of the same moment last.
template <typename Events, typename Event>
void insertInOrder(Events& events, Event event) {
  auto place = std::upper_bound(events.begin(), events.end(), event.at,
                                [](std::int64_t at, const Event& other) { return at < other.at; });
  events.insert(place, std::move(event));
}

}  // namespace

void ScriptedPlatform::typeAt(std::int64_t at, const std::string& bytes) {
  insertInOrder(events_, Event{at, bytes, false});
  // Breaks and end signals do not move this, so the gap of `type` counts from the latest keys.
  lastEventAt_ = std::max(lastEventAt_, at);
}

void ScriptedPlatform::type(const std::string& bytes, std::int64_t gap) { typeAt(lastEventAt_ + gap, bytes); }

void ScriptedPlatform::breakAt(std::int64_t at) { insertInOrder(events_, Event{at, {}, true}); }

void ScriptedPlatform::endSignalAt(std::int64_t at, int signal) { insertInOrder(events_, Event{at, {}, false, signal}); }

void ScriptedPlatform::present(const ScreenModel& screen) {
  bells_ += screen.bells;
  // One frame stays even when not recording, so `lastScreen` works; bells still add up over all
  // screens.
  if (!recordEveryScreen) frames_.clear();
  frames_.push_back({now_, screen});
}

WaitOutcome ScriptedPlatform::waitForInput(std::int64_t deadline, std::string& bytes) {
  WaitOutcome outcome;
  // An event already due is taken even after the deadline: at 500, an event of 300 beats a
  // deadline of 400, and the clock stays at 500.
  if (!events_.empty() && (events_.front().at <= now_ || deadline == noDeadline || events_.front().at <= deadline)) {
    Event event = events_.front();
    events_.pop_front();
    now_ = std::max(now_, event.at);
    bytes += event.bytes;
    outcome.breakSignal = event.breakSignal;
    outcome.endSignal = event.endSignal;
    return outcome;
  }
  if (deadline != noDeadline) {
    now_ = std::max(now_, deadline);
    return outcome;
  }
  // With no event and no deadline nothing could end the wait.
  outcome.endOfInput = true;
  return outcome;
}

WaitOutcome ScriptedPlatform::holdTerminationSignals() {
  WaitOutcome noticed;
  // Due keys stay queued; the time order lets the scan stop at the first later event.
  for (auto event = events_.begin(); event != events_.end() && event->at <= now_;) {
    if (event->breakSignal || event->endSignal != 0) {
      noticed.breakSignal = noticed.breakSignal || event->breakSignal;
      if (noticed.endSignal == 0) noticed.endSignal = event->endSignal;
      event = events_.erase(event);
    } else {
      ++event;
    }
  }
  held_ = !noticed.breakSignal && noticed.endSignal == 0;
  return noticed;
}

bool ScriptedPlatform::setKeyboardCapitalsLock() {
  if (keyboardLockSettable) keyboardLockSet_ = true;
  return keyboardLockSettable;
}

namespace {

struct ProgramExited {};

}  // namespace

void ScriptedPlatform::exitProgram(int status) {
  exitStatus_ = status;
  throw ProgramExited{};
}

void run(ScriptedPlatform& platform, void (*program)(Context&), std::string_view name) {
  Context ctx(platform);
  try {
    platform.exitStatus_ = runProgram(ctx, program, name);
  } catch (const ProgramExited&) {
  }
}

std::string rowText(const ScreenModel& screen, int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column) text += static_cast<char>(screen.at(row, column).code);
  return text;
}

std::vector<std::uint8_t> startRecordFile(const std::string& line) {
  std::vector<std::uint8_t> bytes(line.begin(), line.end());
  bytes.push_back(0x1A);
  // A 33-byte line has its mark at byte 33 and 94 zeros after it; a line over 127 bytes would lose
  // its mark here.
  bytes.resize(128, 0);
  return bytes;
}

}  // namespace timelog::testing
