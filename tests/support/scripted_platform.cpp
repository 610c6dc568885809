#include "scripted_platform.h"

#include <algorithm>

#include "program_end.h"

namespace timelog::testing {

void ScriptedPlatform::typeAt(std::int64_t at, const std::string& bytes) {
  events_.push_back({at, bytes, false});
  std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
  lastEventAt_ = std::max(lastEventAt_, at);
}

void ScriptedPlatform::type(const std::string& bytes, std::int64_t gap) { typeAt(lastEventAt_ + gap, bytes); }

void ScriptedPlatform::breakAt(std::int64_t at) {
  events_.push_back({at, {}, true});
  std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
}

void ScriptedPlatform::present(const ScreenModel& screen) {
  bells_ += screen.bells;
  frames_.push_back({now_, screen});
}

WaitOutcome ScriptedPlatform::waitForInput(std::int64_t deadline, std::string& bytes) {
  WaitOutcome outcome;
  if (!events_.empty() && (events_.front().at <= now_ || deadline == noDeadline || events_.front().at <= deadline)) {
    Event event = events_.front();
    events_.pop_front();
    now_ = std::max(now_, event.at);
    bytes += event.bytes;
    outcome.breakSignal = event.breakSignal;
    return outcome;
  }
  if (deadline != noDeadline) {
    now_ = std::max(now_, deadline);
    return outcome;
  }
  outcome.endOfInput = true;
  return outcome;
}

bool ScriptedPlatform::setKeyboardCapitalsLock() {
  if (keyboardLockSettable) keyboardLockSet_ = true;
  return keyboardLockSettable;
}

void run(ScriptedPlatform& platform, void (*program)(Context&)) {
  Context ctx(platform);
  runProgram(ctx, program);
}

std::string rowText(const ScreenModel& screen, int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column) text += static_cast<char>(screen.at(row, column).code);
  return text;
}

std::vector<std::uint8_t> startRecordFile(const std::string& line) {
  std::vector<std::uint8_t> bytes(line.begin(), line.end());
  bytes.push_back(0x1A);
  bytes.resize(128, 0);
  return bytes;
}

}  // namespace timelog::testing
