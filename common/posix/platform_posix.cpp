#include "platform_posix.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "code_page.h"
#include "key_decoder.h"
#include "signals.h"
#include "terminal_style.h"
#include "output_environment.h"
#include "terminfo_entry.h"

namespace timelog {

PosixPlatform::PosixPlatform(Keys keys, std::string_view program)
    : keys_(keys), program_(program), input_(keys == Keys::read) {
  // Only the character set follows the locale: numbers, dates, times and
  // messages keep their fixed forms.
  charset_ = localeCharset();
  entry_ = readTerminfoEntry(keyCapabilityNames());
  output_ = TerminalOutput(terminalStyle(entry_, charset_, coloursWanted(), keys == Keys::read), keys == Keys::read);
  outputIsTerminal_ = size_.isTerminal() && !dumbTerminal();
  installSignals(keys == Keys::read, outputIsTerminal_, output_.releaseSequence());
  if (keys == Keys::read) input_.setInputIsTerminal(takeTerminal(outputIsTerminal_));
}

PosixPlatform::~PosixPlatform() { releaseTerminal(); }

std::int64_t PosixPlatform::monotonicNanos() { return monotonicClockNanos(); }

void PosixPlatform::writeAll(std::string_view bytes, int descriptor) {
  while (!bytes.empty()) {
    ssize_t put = ::write(descriptor, bytes.data(), bytes.size());
    if (put <= 0) {
      if (put < 0 && errno == EINTR) continue;
      return;  // a terminal that has gone away takes nothing more
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// Shows a notice and keeps the typed keys, in order, until the terminal is
// large enough. The break key, the end of the keys and SIGTERM or SIGHUP end
// the wait: the notice is cleared and the screen is given up, so that the
// ending goes out as plain lines from the top of the terminal.
void PosixPlatform::waitForLargeTerminal() {
  waitingForSize_ = true;
  auto mayGoOn = [&] {
    return !breakNoticed && !endSignalNoticed && held_.find(breakByte) == std::string::npos && !input_.ended();
  };
  while (size_.tooSmall() && mayGoOn()) {
    output_.invalidate();
    std::string notice = program_ + " needs 80x25; this terminal is " + std::to_string(size_.columns()) + "x" +
                         std::to_string(size_.rows()) + ". Enlarge it or press Ctrl-C to quit.";
    // The keys held through the wait come from the keypad's mode of the screen.
    writeAll(noticeSequence(notice, size_.columns(), size_.rows()) + output_.style().keypadOn);
    redrawNeeded = 0;
    while (!redrawNeeded && mayGoOn()) {
      // The size is looked at again now and then: a resize signal can come
      // before the terminal reports the new size.
      WaitOutcome outcome = waitForInput(monotonicNanos() + 250'000'000, held_);
      sizeChanged = 1;
      if (!size_.tooSmall()) break;
      if (outcome.breakSignal) breakNoticed = 1;
    }
  }
  waitingForSize_ = false;
  if (size_.tooSmall()) {
    writeAll("\x1b[0m\x1b[H\x1b[2J");
    screenGivenUp_ = true;
  }
}

std::string PosixPlatform::frameBytes(const ScreenModel& screen, bool last) {
  lastScreen_ = screen;
  presented_ = true;
  if (!outputIsTerminal_) return {};
  if (!screenGivenUp_ && keys_ == Keys::read && size_.tooSmall()) waitForLargeTerminal();
  // A screen given up takes nothing but, at the end, the terminal's own state.
  if (screenGivenUp_) return last ? output_.releaseSequence() : std::string();
  if (resumed) {
    resumed = 0;
    output_.invalidate();
  }
  if (redrawNeeded) {
    redrawNeeded = 0;
    output_.invalidate();
  }
  return last ? output_.release(screen) : output_.render(screen);
}

void PosixPlatform::present(const ScreenModel& screen) { writeAll(frameBytes(screen, false)); }

// The last screen and the terminal's own state go out in one write.
void PosixPlatform::presentAndRelease(const ScreenModel& screen) {
  bool last = !released_ && releaseOwed();
  std::string bytes = frameBytes(screen, last);
  if (last) releaseSent();
  writeAll(bytes);
  releaseTerminal();
}

void PosixPlatform::handleSignalsNoticed() {
  if (redrawNeeded && presented_ && !waitingForSize_) {
    ScreenModel screen = lastScreen_;
    screen.bells = 0;
    present(screen);
  }
}

WaitOutcome PosixPlatform::waitForInput(std::int64_t deadline, std::string& bytes) {
  WaitOutcome outcome;
  for (;;) {
    if (breakNoticed) {
      breakNoticed = 0;
      outcome.breakSignal = true;
      return outcome;
    }
    if (endSignalNoticed && !waitingForSize_) {
      outcome.endSignal = endSignalNoticed;
      return outcome;
    }
    if (waitingForSize_) {
      // While the terminal is too small, a resize goes back to the size check.
      if (redrawNeeded || endSignalNoticed) return outcome;
    } else {
      handleSignalsNoticed();
      // Keys held through a wait for the size come first, in the order typed.
      if (!held_.empty()) {
        bytes += held_;
        held_.clear();
        return outcome;
      }
      if (breakNoticed || endSignalNoticed) continue;
    }
    if (!input_.waitOnce(deadline, bytes, outcome)) return outcome;
  }
}

bool PosixPlatform::setKeyboardCapitalsLock() {
  // On a Linux virtual console the keyboard's own lock can be set.
  char flags = 0;
  if (!input_.inputIsTerminal() || ::ioctl(STDIN_FILENO, KDGKBLED, &flags) != 0) return false;
  flags = static_cast<char>(flags | K_CAPSLOCK);
  return ::ioctl(STDIN_FILENO, KDSKBLED, static_cast<unsigned long>(static_cast<unsigned char>(flags))) == 0;
}

std::uint8_t PosixPlatform::eraseCharacter() {
  // The terminal's settings as they were at the start, before raw mode.
  return input_.inputIsTerminal() ? savedEraseCharacter() : 0x7F;
}

void PosixPlatform::writePlainLine(std::string_view line) {
  std::string text;
  for (char code : line) appendGlyph(text, charset_, glyphOf(static_cast<std::uint8_t>(code)), false);
  text += '\n';
  writeAll(text);
}

void PosixPlatform::writeErrorLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  writeAll(text, STDERR_FILENO);
}

WaitOutcome PosixPlatform::holdTerminationSignals() { return holdTerminatingSignals(); }

void PosixPlatform::exitProgram(int status) { std::exit(status); }

std::optional<std::string> PosixPlatform::variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

void PosixPlatform::releaseTerminal() {
  if (released_) return;
  released_ = true;
  releaseSignals(keys_ == Keys::read);
}

}  // namespace timelog
