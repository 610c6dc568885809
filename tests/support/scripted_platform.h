// A machine for in-process program runs: a clock set by the test, virtual
// time for pauses, scripted keys, a recording of every screen shown, and the
// fake disk.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "context.h"
#include "fake_disk.h"
#include "platform.h"

namespace timelog::testing {

inline constexpr std::int64_t ms = 1'000'000;

struct Frame {
  std::int64_t at;
  ScreenModel screen;
};

class ScriptedPlatform : public Platform {
 public:
  ScriptedPlatform() {
    files.clock = [this] { return now_; };
  }
  ClockReading clock;
  FakeDisk files;
  bool terminal = true;
  bool keyboardLockSettable = false;
  bool keysFromKeyboard = true;  // false: the keys come from a pipe or a file
  std::uint8_t erase = 0x7F;
  Charset keyCharset = Charset::utf8;
  // The terminal's terminfo entry; by default there is none.
  TerminalEntry entry;
  // Off where only the end matters (fuzzing): keeps just the latest screen.
  bool recordEveryScreen = true;

  // Keys that arrive at a moment of virtual time.
  void typeAt(std::int64_t at, const std::string& bytes);
  // Keys that arrive `gap` after the previous ones.
  void type(const std::string& bytes, std::int64_t gap = 100 * ms);
  // SIGINT from outside at a moment of virtual time.
  void breakAt(std::int64_t at);
  // SIGTERM or SIGHUP at a moment of virtual time.
  void endSignalAt(std::int64_t at, int signal);

  std::int64_t now() const { return now_; }
  const std::vector<Frame>& frames() const { return frames_; }
  const ScreenModel& lastScreen() const { return frames_.back().screen; }
  int bellsRung() const { return bells_; }
  bool released() const { return released_; }
  bool terminationHeld() const { return held_; }
  bool keyboardLockSet() const { return keyboardLockSet_; }
  const std::vector<std::string>& plainLines() const { return plainLines_; }
  const std::vector<std::string>& errorLines() const { return errorLines_; }

  ClockReading readClock() override { return clock; }
  std::int64_t monotonicNanos() override { return now_; }
  void present(const ScreenModel& screen) override;
  WaitOutcome waitForInput(std::int64_t deadline, std::string& bytes) override;
  bool setKeyboardCapitalsLock() override;
  bool keysFromTerminal() override { return keysFromKeyboard; }
  std::uint8_t eraseCharacter() override { return erase; }
  Charset charset() override { return keyCharset; }
  const TerminalEntry& terminalEntry() override { return entry; }
  bool screenIsTerminal() override { return terminal; }
  void writePlainLine(std::string_view line) override { plainLines_.emplace_back(line); }
  void writeErrorLine(std::string_view line) override { errorLines_.emplace_back(line); }
  void releaseTerminal() override { released_ = true; }
  // Signals due by now and not yet taken were noticed before the hold; those
  // due later are never delivered (no wait for keys follows).
  WaitOutcome holdTerminationSignals() override;
  // Hands control back to `run`, which asked for the program.
  [[noreturn]] void exitProgram(int status) override;
  // The status of the program's end; -1 until it has ended.
  int exitStatus() const { return exitStatus_; }
  Disk& disk() override { return files; }
  // The environment the program sees; a variable set to "" counts as unset.
  std::map<std::string, std::string> environment;
  std::optional<std::string> variable(const std::string& name) override {
    auto found = environment.find(name);
    if (found == environment.end() || found->second.empty()) return std::nullopt;
    return found->second;
  }

 private:
  friend void run(ScriptedPlatform& platform, void (*program)(Context&), std::string_view name);
  struct Event {
    std::int64_t at;
    std::string bytes;
    bool breakSignal;
    int endSignal = 0;
  };
  std::deque<Event> events_;
  std::int64_t lastEventAt_ = 0;
  std::int64_t now_ = 0;
  std::vector<Frame> frames_;
  std::vector<std::string> plainLines_;
  std::vector<std::string> errorLines_;
  int bells_ = 0;
  bool released_ = false;
  bool held_ = false;
  bool keyboardLockSet_ = false;
  int exitStatus_ = -1;
};

// Runs a program on the scripted machine under the name `name`.
void run(ScriptedPlatform& platform, void (*program)(Context&), std::string_view name = "tmlog");

// The text of a row, columns `from` to `to`, as stored codes.
std::string rowText(const ScreenModel& screen, int row, int from = 1, int to = screenColumns);
// The start-time record file as the recorder writes it.
std::vector<std::uint8_t> startRecordFile(const std::string& line);

}  // namespace timelog::testing
