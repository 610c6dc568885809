#include "platform_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "code_page.h"
#include "key_decoder.h"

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
volatile sig_atomic_t endSignalNoticed = 0;  // SIGTERM or SIGHUP, to end the run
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

// The signals whose handlers change the terminal's modes or look at them.
// They are held back while the modes and the record of them change, so that
// a handler never sees the one without the other, and each of these handlers
// holds back the rest while it runs.
sigset_t terminalSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, signal);
  return set;
}

// Async-signal-safe. A signal that comes while the output drains would
// otherwise end the call before the modes are set.
bool setModes(const termios& modes) {
  for (;;) {
    if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &modes) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Async-signal-safe: gives the terminal its state back.
void giveTerminalBack() {
  if (restore.outputIsTerminal) {
    std::string_view release = TerminalOutput::releaseSequence();
    [[maybe_unused]] ssize_t ignored = ::write(STDOUT_FILENO, release.data(), release.size());
  }
  if (restore.rawActive) setModes(restore.saved);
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

void onHeldSignal(int) {}

void onBreakSignal(int) {
  breakNoticed = 1;
  wake();
}

// SIGTERM and SIGHUP end the run the way the break key does, so that the
// screen is left with the cursor on a fresh row; the signal is raised again
// once the terminal is given back.
void onEndSignal(int signal) {
  endSignalNoticed = signal;
  wake();
}

void onResize(int) {
  redrawNeeded = 1;
  sizeChanged = 1;
  wake();
}

void install(int signal, void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  action.sa_mask = terminalSignals();
  sigaction(signal, &action, nullptr);
}

// Async-signal-safe: raw mode again and a full redraw at the next chance.
void takeTerminalAgain() {
  if (restore.rawActive) setModes(restore.raw);
  resumed = 1;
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
  // Here after the resume, or at once where the system refused the stop (an
  // orphaned process group): the terminal is taken again either way.
  install(SIGTSTP, onStop);
  takeTerminalAgain();
  errno = saved;
}

void onContinue(int) {
  int saved = errno;
  takeTerminalAgain();
  errno = saved;
}

struct ProcessIds {
  pid_t parent = 0;
  pid_t group = 0;
  pid_t session = 0;
};

bool processIds(pid_t pid, ProcessIds& ids) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* file = std::fopen(path, "re");
  if (file == nullptr) return false;
  char text[1024];
  std::size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[length] = 0;
  // The command name in parentheses may hold anything; the fields follow the last ')'.
  char* after = nullptr;
  for (char* c = text; *c != 0; ++c) {
    if (*c == ')') after = c + 1;
  }
  int parent = 0, group = 0, session = 0;
  if (after == nullptr || std::sscanf(after, " %*c %d %d %d", &parent, &group, &session) != 3) return false;
  ids = {parent, group, session};
  return true;
}

// Whether a stop would be refused: the process group is orphaned when no
// member has a parent in the same session but in another group, that is, no
// shell with job control would ever continue it.
bool processGroupOrphaned() {
  pid_t group = ::getpgrp();
  pid_t session = ::getsid(0);
  DIR* directory = ::opendir("/proc");
  if (directory == nullptr) return false;  // the stop is tried; a refused one is noticed
  bool orphaned = true;
  while (dirent* entry = ::readdir(directory)) {
    pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    ProcessIds member;
    ProcessIds parent;
    if (pid <= 0 || !processIds(pid, member) || member.group != group || member.parent <= 1) continue;
    if (processIds(member.parent, parent) && parent.group != group && parent.session == session) {
      orphaned = false;
      break;
    }
  }
  ::closedir(directory);
  return orphaned;
}

const int terminatingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

sigset_t terminatingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : terminatingSignals) sigaddset(&set, signal);
  return set;
}

// The terminal's size in one call: nullopt when standard output is no
// terminal.
std::optional<winsize> querySize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return size;
}

// An unknown size (0x0) counts as 80x25.
bool tooSmallForTheScreen(const winsize& size) {
  if (size.ws_row == 0 && size.ws_col == 0) return false;
  return size.ws_row < screenRows || size.ws_col < screenColumns;
}

// TERM unset or "dumb": a terminal that takes no cursor placement.
bool terminalTakesScreen() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

bool coloursWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  return noColour == nullptr || *noColour == '\0';
}

}  // namespace

PosixPlatform::PosixPlatform(Keys keys, std::string_view program) : keys_(keys), program_(program) {
  // Only the character set follows the locale: numbers, dates, times and
  // messages keep their fixed forms.
  charset_ = localeCharset();
  output_ = TerminalOutput(TerminalStyle{charset_, coloursWanted()}, keys == Keys::read);
  std::optional<winsize> size = querySize();
  outputIsTerminal_ = size.has_value() && terminalTakesScreen();
  size_ = size.value_or(winsize{});
  restore.outputIsTerminal = outputIsTerminal_;
  // The wake pipe ends a wait for keys when a signal comes; without keys
  // there is no wait.
  if (keys == Keys::read && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;

  // A closed standard output never stops the file work; a file size limit
  // reads as a full disk.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  if (keys == Keys::read) {
    install(SIGTERM, onEndSignal);
    install(SIGHUP, onEndSignal);
    install(SIGQUIT, onTerminatingSignal);
    install(SIGINT, onBreakSignal);
  } else {
    // Without keys there is no break: the record is always finished.
    install(SIGTERM, onTerminatingSignal);
    install(SIGHUP, onTerminatingSignal);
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
  // Without a screen, a keyboard terminal keeps its line mode and echo: each
  // line comes in whole and ends with its line feed.
  if (inputIsTerminal_ && outputIsTerminal_) {
    restore.raw = restore.saved;
    restore.raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    restore.raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    restore.raw.c_cc[VMIN] = 1;
    restore.raw.c_cc[VTIME] = 0;
    // TCSADRAIN keeps the keys typed ahead.
    sigset_t terminal = terminalSignals();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &terminal, &before);
    restore.rawActive = setModes(restore.raw);
    install(SIGTSTP, onStop);
    install(SIGCONT, onContinue);
    sigprocmask(SIG_SETMASK, &before, nullptr);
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

// The size is asked for at the start and after each resize signal.
bool PosixPlatform::terminalTooSmall() {
  if (sizeChanged) {
    sizeChanged = 0;
    size_ = querySize().value_or(winsize{});
  }
  return tooSmallForTheScreen(size_);
}

// Shows a notice and keeps the typed keys, in order, until the terminal is
// large enough. The break key, the end of the keys and SIGTERM or SIGHUP end
// the wait: the notice is cleared and the screen is given up, so that the
// ending goes out as plain lines from the top of the terminal.
void PosixPlatform::waitForLargeTerminal() {
  waitingForSize_ = true;
  auto mayGoOn = [&] {
    return !breakNoticed && !endSignalNoticed && held_.find(breakByte) == std::string::npos && !inputEnded_;
  };
  while (terminalTooSmall() && mayGoOn()) {
    output_.invalidate();
    std::string notice = program_ + " needs 80x25; this terminal is " + std::to_string(size_.ws_col) + "x" +
                         std::to_string(size_.ws_row) + ". Enlarge it or press Ctrl-C to quit.";
    writeAll(noticeSequence(notice, size_.ws_col, size_.ws_row));
    redrawNeeded = 0;
    while (!redrawNeeded && mayGoOn()) {
      // The size is looked at again now and then: a resize signal can come
      // before the terminal reports the new size.
      WaitOutcome outcome = waitForInput(monotonicNanos() + 250'000'000, held_);
      sizeChanged = 1;
      if (!terminalTooSmall()) break;
      if (outcome.breakSignal) breakNoticed = 1;
    }
  }
  waitingForSize_ = false;
  if (terminalTooSmall()) {
    writeAll("\x1b[0m\x1b[H\x1b[2J");
    screenGivenUp_ = true;
  }
}

std::string PosixPlatform::frameBytes(const ScreenModel& screen, bool last) {
  lastScreen_ = screen;
  presented_ = true;
  if (!outputIsTerminal_) return {};
  if (!screenGivenUp_ && keys_ == Keys::read && terminalTooSmall()) waitForLargeTerminal();
  // A screen given up takes nothing but, at the end, the terminal's own state.
  if (screenGivenUp_) return last ? std::string(TerminalOutput::releaseSequence()) : std::string();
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
        takeKeys(std::string_view(data, static_cast<std::size_t>(got)), bytes);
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

// Ctrl-Z typed at the terminal suspends when it is read, as in any terminal
// program: the whole process group stops as by the terminal's own suspend
// key, and SIGTSTP's handler gives the terminal back and takes it again on
// the resume. Where no shell could resume the program (no job control), and
// in keys from a pipe or a file, the byte stays and the editor refuses it.
void PosixPlatform::takeKeys(std::string_view got, std::string& bytes) {
  std::size_t suspend;
  while (inputIsTerminal_ && (suspend = got.find('\x1a')) != std::string_view::npos && !processGroupOrphaned()) {
    bytes.append(got.substr(0, suspend));
    got.remove_prefix(suspend + 1);
    ::kill(0, SIGTSTP);
  }
  bytes.append(got);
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

// The signals are blocked first and the flags looked at after: a signal
// either came before and ends the run as a break, or waits and is dropped.
WaitOutcome PosixPlatform::holdTerminationSignals() {
  sigset_t set = terminatingSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  WaitOutcome noticed;
  noticed.breakSignal = breakNoticed != 0;
  noticed.endSignal = endSignalNoticed;
  if (noticed.breakSignal || noticed.endSignal != 0) {
    breakNoticed = 0;
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    return noticed;
  }
  signalsHeld_ = true;
  return noticed;
}

void PosixPlatform::exitProgram(int status) { std::exit(status); }

void PosixPlatform::releaseTerminal() {
  if (released_) return;
  released_ = true;
  sigset_t terminal = terminalSignals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &terminal, &before);
  giveTerminalBack();
  restore.rawActive = false;
  restore.outputIsTerminal = false;
  if (signalsHeld_) {
    // The run has written its record or reported why not: a signal held
    // until now, or one still to come, changes neither the status nor the
    // screen. It is taken by a handler that does nothing.
    for (int signal : terminatingSignals) install(signal, onHeldSignal);
  } else if (keys_ == Keys::read) {
    // From here SIGTERM and SIGHUP, also one held back until now, end the
    // program with their own status.
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (signalsHeld_) {
    sigset_t set = terminatingSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    return;
  }
  if (endSignalNoticed) ::raise(endSignalNoticed);
}

}  // namespace timelog
