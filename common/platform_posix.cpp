#include "platform_posix.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace timelog {

// ---- terminal and signals ----------------------------------------------------

namespace {

// What the signal handlers need, set up before they are installed.
struct TerminalRestore {
  bool outputIsTerminal = false;
  bool rawActive = false;
  termios saved{};
  termios raw{};
};
TerminalRestore restore;
volatile sig_atomic_t breakNoticed = 0;
volatile sig_atomic_t redrawNeeded = 0;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t sizeChanged = 0;
int wakePipe[2] = {-1, -1};

void wake() {
  if (wakePipe[1] >= 0) {
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = ::write(wakePipe[1], &byte, 1);
  }
}

// Async-signal-safe: gives the terminal its state back.
void giveTerminalBack() {
  if (restore.outputIsTerminal) {
    std::string_view release = TerminalOutput::releaseSequence();
    [[maybe_unused]] ssize_t ignored = ::write(STDOUT_FILENO, release.data(), release.size());
  }
  if (restore.rawActive) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &restore.saved);
}

void onTerminatingSignal(int signal) {
  giveTerminalBack();
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
}

void onBreakSignal(int) {
  breakNoticed = 1;
  wake();
}

void onResize(int) {
  redrawNeeded = 1;
  sizeChanged = 1;
  wake();
}

void onStop(int) {
  int saved = errno;
  giveTerminalBack();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);
  errno = saved;
}

void onContinue(int) {
  int saved = errno;
  struct sigaction stop {};
  stop.sa_handler = onStop;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  if (restore.rawActive) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &restore.raw);
  resumed = 1;
  redrawNeeded = 1;
  sizeChanged = 1;
  wake();
  errno = saved;
}

void install(int signal, void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

const int terminatingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

// The terminal's size in one call: nullopt when standard output is no
// terminal; true when it is smaller than the screen. An unknown size (0x0)
// counts as 80x25.
std::optional<bool> querySize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return std::nullopt;
  if (size.ws_row == 0 && size.ws_col == 0) return false;
  return size.ws_row < screenRows || size.ws_col < screenColumns;
}

}  // namespace

PosixPlatform::PosixPlatform(Keys keys) : keys_(keys) {
  std::optional<bool> tooSmall = querySize();
  outputIsTerminal_ = tooSmall.has_value();
  tooSmall_ = tooSmall.value_or(false);
  restore.outputIsTerminal = outputIsTerminal_;
  // The wake pipe ends a wait for keys when a signal comes; without keys
  // there is no wait.
  if (keys == Keys::read && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;

  // A closed standard output never stops the file work; a file size limit
  // reads as a full disk.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  install(SIGTERM, onTerminatingSignal);
  install(SIGHUP, onTerminatingSignal);
  if (keys == Keys::read) {
    install(SIGQUIT, onTerminatingSignal);
    install(SIGINT, onBreakSignal);
  } else {
    // Without keys there is no break: the record is always finished.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);
  }
  if (keys == Keys::none) return;
  // A program that reads keys keeps the terminal in raw mode; it is given
  // back on a crash too. Without keys the terminal's mode is never changed,
  // and nothing is redrawn after a resize.
  for (int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) install(crash, onTerminatingSignal, SA_RESETHAND);
  if (outputIsTerminal_) install(SIGWINCH, onResize);
  inputIsTerminal_ = ::tcgetattr(STDIN_FILENO, &restore.saved) == 0;
  if (inputIsTerminal_) {
    restore.raw = restore.saved;
    restore.raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    restore.raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    restore.raw.c_cc[VMIN] = 1;
    restore.raw.c_cc[VTIME] = 0;
    // TCSADRAIN keeps the keys typed ahead.
    if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &restore.raw) == 0) restore.rawActive = true;
    install(SIGTSTP, onStop);
    install(SIGCONT, onContinue);
  }
}

PosixPlatform::~PosixPlatform() { releaseTerminal(); }

ClockReading PosixPlatform::readClock() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  ClockReading reading;
  reading.year = local.tm_year + 1900;
  reading.month = local.tm_mon + 1;
  reading.day = local.tm_mday;
  reading.hour = local.tm_hour;
  reading.minute = local.tm_min;
  reading.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  reading.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return reading;
}

std::int64_t PosixPlatform::monotonicNanos() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void PosixPlatform::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return;  // a terminal that has gone away takes nothing more
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// The size is asked for at the start and after each resize signal.
bool PosixPlatform::terminalTooSmall() {
  if (sizeChanged) {
    sizeChanged = 0;
    tooSmall_ = querySize().value_or(false);
  }
  return tooSmall_;
}

// Shows a notice and keeps the typed keys until the terminal is large
// enough; the break key ends the wait so that it can end the program.
void PosixPlatform::waitForLargeTerminal() {
  waitingForSize_ = true;
  auto mayGoOn = [&] { return !breakNoticed && held_.find('\x03') == std::string::npos && !inputEnded_; };
  while (terminalTooSmall() && mayGoOn()) {
    output_.invalidate();
    writeAll("\x1b[0m\x1b[H\x1b[2JThis program needs a terminal of at least 80 columns and 25 rows.");
    redrawNeeded = 0;
    while (!redrawNeeded && mayGoOn()) {
      // The size is looked at again now and then: a resize signal can come
      // before the terminal reports the new size.
      std::string bytes;
      WaitOutcome outcome = waitForInput(monotonicNanos() + 250'000'000, bytes);
      held_ += bytes;
      sizeChanged = 1;
      if (!terminalTooSmall()) break;
      if (outcome.breakSignal) breakNoticed = 1;
      if (outcome.endOfInput) break;
    }
  }
  waitingForSize_ = false;
}

std::string PosixPlatform::frameBytes(const ScreenModel& screen, bool last) {
  lastScreen_ = screen;
  presented_ = true;
  if (!outputIsTerminal_) return {};
  if (keys_ == Keys::read && terminalTooSmall()) waitForLargeTerminal();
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
  bool last = !released_ && restore.outputIsTerminal;
  std::string bytes = frameBytes(screen, last);
  if (last) restore.outputIsTerminal = false;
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
  if (!held_.empty()) {
    bytes += held_;
    held_.clear();
    return outcome;
  }
  for (;;) {
    if (breakNoticed) {
      breakNoticed = 0;
      outcome.breakSignal = true;
      return outcome;
    }
    // While the terminal is too small, a resize goes back to the size check.
    if (waitingForSize_ && redrawNeeded) return outcome;
    handleSignalsNoticed();
    int timeout = -1;
    if (deadline != noDeadline) {
      std::int64_t left = deadline - monotonicNanos();
      if (left <= 0) return outcome;
      timeout = static_cast<int>((left + 999'999) / 1'000'000);
    }
    pollfd watched[2] = {{wakePipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    bool readKeys = keys_ == Keys::read && !inputEnded_;
    int ready = ::poll(watched, readKeys ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) {
      outcome.endOfInput = true;
      return outcome;
    }
    if (ready > 0 && (watched[0].revents & POLLIN)) {
      char drain[64];
      while (::read(wakePipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (readKeys && ready > 0 && watched[1].revents != 0) {
      char data[4096];
      ssize_t got = ::read(STDIN_FILENO, data, sizeof data);
      if (got > 0) {
        bytes.append(data, static_cast<std::size_t>(got));
        return outcome;
      }
      if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of the keys, or a terminal that has hung up.
        inputEnded_ = true;
        outcome.endOfInput = true;
        return outcome;
      }
    }
  }
}

bool PosixPlatform::setKeyboardCapitalsLock() {
  // On a Linux virtual console the keyboard's own lock can be set.
  char flags = 0;
  if (!inputIsTerminal_ || ::ioctl(STDIN_FILENO, KDGKBLED, &flags) != 0) return false;
  flags = static_cast<char>(flags | K_CAPSLOCK);
  return ::ioctl(STDIN_FILENO, KDSKBLED, static_cast<unsigned long>(static_cast<unsigned char>(flags))) == 0;
}

std::uint8_t PosixPlatform::eraseCharacter() {
  // The terminal's settings as they were at the start, before raw mode.
  return inputIsTerminal_ ? restore.saved.c_cc[VERASE] : 0x7F;
}

void PosixPlatform::writePlainLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  writeAll(text);
}

void PosixPlatform::holdTerminationSignals() {
  signalsHeld_ = true;
  sigset_t set;
  sigemptyset(&set);
  for (int signal : terminatingSignals) sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void PosixPlatform::exitProgram(int status) { std::exit(status); }

void PosixPlatform::releaseTerminal() {
  if (released_) return;
  released_ = true;
  giveTerminalBack();
  restore.rawActive = false;
  restore.outputIsTerminal = false;
  if (!signalsHeld_) return;
  signalsHeld_ = false;
  sigset_t set;
  sigemptyset(&set);
  for (int signal : terminatingSignals) sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace timelog
