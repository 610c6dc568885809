// What the programs need from the machine: the clock, the terminal (screen,
// keys, bell, capitals lock) and the disk. The real machine and the scripted
// test machine both implement it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "charset.h"
#include "clock.h"
#include "disk.h"
#include "screen_model.h"
#include "terminal_entry.h"

namespace timelog {

struct WaitOutcome {
  bool breakSignal = false;  // the break key from outside (SIGINT)
  bool endOfInput = false;   // the keys have ended for good
  int endSignal = 0;         // SIGTERM or SIGHUP: the run is to end
};

inline constexpr std::int64_t noDeadline = -1;

// The clock (readClock) comes from Clock.
class Platform : public Clock {
 public:
  virtual std::int64_t monotonicNanos() = 0;
  // Shows the screen; called when the program waits and when it ends.
  virtual void present(const ScreenModel& screen) = 0;
  // Waits until the deadline (monotonic) or until keys or a break arrive;
  // typed bytes are appended to `bytes`.
  virtual WaitOutcome waitForInput(std::int64_t deadline, std::string& bytes) = 0;
  // Sets the keyboard's own capitals lock where it can; false where typed
  // letters must have their case swapped instead.
  virtual bool setKeyboardCapitalsLock() = 0;
  // Whether the keys come from a terminal (standard input is one). Keys
  // from a pipe or a file come from no keyboard: no capitals lock for them.
  virtual bool keysFromTerminal() = 0;
  // The character set typed keys come in, the locale's.
  virtual Charset charset() = 0;
  // The terminal's erase character (what Backspace sends).
  virtual std::uint8_t eraseCharacter() = 0;
  // The terminal's terminfo entry, read once at the start.
  virtual const TerminalEntry& terminalEntry() = 0;
  // Whether the screen is a terminal; when it is not, reports go out as plain lines.
  virtual bool screenIsTerminal() = 0;
  virtual void writePlainLine(std::string_view line) = 0;
  // One line on standard error, after the terminal has been given back.
  virtual void writeErrorLine(std::string_view line) = 0;
  // Gives the terminal back as it was; the screen keeps what it shows.
  virtual void releaseTerminal() = 0;
  // The last screen, then the terminal given back.
  virtual void presentAndRelease(const ScreenModel& screen) {
    present(screen);
    releaseTerminal();
  }
  // From here on the signals that would end the program wait, and are
  // dropped at its end: the work under way is finished, and its outcome alone
  // gives the status. What was noticed before is returned; with a break or an
  // end signal among it nothing is held, and the run is to end as a break.
  virtual WaitOutcome holdTerminationSignals() { return {}; }
  // Ends the run once the files are closed and the terminal is given back.
  [[noreturn]] virtual void exitProgram(int status) = 0;
  // An environment variable, set and not empty.
  virtual std::optional<std::string> variable(const std::string& name) = 0;
  virtual Disk& disk() = 0;
};

}  // namespace timelog
