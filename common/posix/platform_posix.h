// The real machine: the terminal on standard input and output, the real-time
// and monotonic clocks, and the files of the current directory. The signals
// (signals.h), the wait for input (input_wait.h) and the terminal's size
// (window_size.h) have files of their own; here they make the screen.
#pragma once

#include <unistd.h>

#include <string>

#include "input_wait.h"
#include "platform.h"
#include "posix_clock.h"
#include "posix_disk.h"
#include "terminal_output.h"
#include "window_size.h"

namespace timelog {

class PosixPlatform : public Platform {
 public:
  enum class Keys { none, read };
  // With Keys::read the terminal is put in raw mode and the break key is
  // taken from the keyboard and from SIGINT; without, SIGINT is ignored.
  // `program` names the program in the notice shown while the terminal is
  // too small.
  PosixPlatform(Keys keys, std::string_view program);
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  ClockReading readClock() override { return clock_.readClock(); }
  std::int64_t monotonicNanos() override;
  void present(const ScreenModel& screen) override;
  void presentAndRelease(const ScreenModel& screen) override;
  WaitOutcome waitForInput(std::int64_t deadline, std::string& bytes) override;
  bool setKeyboardCapitalsLock() override;
  // Known with Keys::read only; without, no keys are read.
  bool keysFromTerminal() override { return input_.inputIsTerminal(); }
  std::uint8_t eraseCharacter() override;
  Charset charset() override { return charset_; }
  const TerminalEntry& terminalEntry() override { return entry_; }
  // A screen given up in a wait for a larger terminal takes plain lines.
  bool screenIsTerminal() override { return outputIsTerminal_ && !screenGivenUp_; }
  void writePlainLine(std::string_view line) override;
  void writeErrorLine(std::string_view line) override;
  void releaseTerminal() override;
  Disk& disk() override { return disk_; }
  WaitOutcome holdTerminationSignals() override;
  [[noreturn]] void exitProgram(int status) override;
  std::optional<std::string> variable(const std::string& name) override;

 private:
  std::string frameBytes(const ScreenModel& screen, bool last);
  void writeAll(std::string_view bytes, int descriptor = STDOUT_FILENO);
  void handleSignalsNoticed();
  void waitForLargeTerminal();

  Keys keys_;
  std::string program_;
  Charset charset_ = Charset::utf8;
  TerminalEntry entry_;
  // A terminal that takes the screen: not a dumb one, nor a file or pipe.
  bool outputIsTerminal_ = false;
  bool released_ = false;
  TerminalOutput output_;
  ScreenModel lastScreen_;
  bool presented_ = false;
  bool waitingForSize_ = false;
  WindowSize size_;
  InputWait input_;
  std::string held_;  // keys typed while the terminal was too small
  bool screenGivenUp_ = false;
  PosixDisk disk_;
  PosixClock clock_;
};

}  // namespace timelog
