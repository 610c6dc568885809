#include "signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace timelog {

volatile sig_atomic_t breakNoticed = 0;
volatile sig_atomic_t endSignalNoticed = 0;
volatile sig_atomic_t redrawNeeded = 0;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t sizeChanged = 0;

namespace {

// What the signal handlers need, set up before they are installed.
struct TerminalRestore {
  bool outputIsTerminal = false;
  std::string release;  // set before the handlers, never changed after
  bool rawActive = false;
  termios saved{};
  termios raw{};
};
TerminalRestore restore;
// Set where a typed suspend has given the terminal back already, before the
// stop reached the process group.
volatile sig_atomic_t givenBackForStop = 0;
int wakePipe[2] = {-1, -1};
bool signalsHeld = false;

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
    [[maybe_unused]] ssize_t ignored = ::write(STDOUT_FILENO, restore.release.data(), restore.release.size());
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
  if (!givenBackForStop) giveTerminalBack();
  givenBackForStop = 0;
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

}  // namespace

void installSignals(bool readsKeys, bool outputIsTerminal, std::string_view release) {
  restore.outputIsTerminal = outputIsTerminal;
  restore.release = release;
  // The wake pipe ends a wait for keys when a signal comes; without keys
  // there is no wait.
  if (readsKeys && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;

  // A closed standard output never stops the file work; a file size limit
  // reads as a full disk.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  if (readsKeys) {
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
  if (!readsKeys) return;
  // A program that reads keys keeps the terminal in raw mode; it is given
  // back on a crash too. Without keys the terminal's mode is never changed,
  // and nothing is redrawn after a resize.
  for (int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) install(crash, onTerminatingSignal, SA_RESETHAND);
  if (outputIsTerminal) install(SIGWINCH, onResize);
}

bool takeTerminal(bool outputIsTerminal) {
  bool inputIsTerminal = ::tcgetattr(STDIN_FILENO, &restore.saved) == 0;
  // Without a screen, a keyboard terminal keeps its line mode and echo: each
  // line comes in whole and ends with its line feed.
  if (inputIsTerminal && outputIsTerminal) {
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
  return inputIsTerminal;
}

std::uint8_t savedEraseCharacter() { return restore.saved.c_cc[VERASE]; }

bool releaseOwed() { return restore.outputIsTerminal; }

void releaseSent() { restore.outputIsTerminal = false; }

int wakeDescriptor() { return wakePipe[0]; }

void drainWake() {
  char drain[64];
  while (::read(wakePipe[0], drain, sizeof drain) > 0) {
  }
}

// The signals are blocked first and the flags looked at after: a signal
// either came before and ends the run as a break, or waits and is dropped.
WaitOutcome holdTerminatingSignals() {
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
  signalsHeld = true;
  return noticed;
}

void releaseSignals(bool readsKeys) {
  sigset_t terminal = terminalSignals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &terminal, &before);
  giveTerminalBack();
  restore.rawActive = false;
  restore.outputIsTerminal = false;
  if (signalsHeld) {
    // The run has written its record or reported why not: a signal held
    // until now, or one still to come, changes neither the status nor the
    // screen. It is taken by a handler that does nothing.
    for (int signal : terminatingSignals) install(signal, onHeldSignal);
  } else if (readsKeys) {
    // From here SIGTERM and SIGHUP, also one held back until now, end the
    // program with their own status.
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (signalsHeld) {
    sigset_t set = terminatingSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    return;
  }
  if (endSignalNoticed) ::raise(endSignalNoticed);
}

// Ctrl-Z typed at the terminal suspends when it is read, as in any terminal
// program: the whole process group stops as by the terminal's own suspend
// key, and SIGTSTP's handler gives the terminal back and takes it again on
// the resume. Where no shell could resume the program (no job control), and
// in keys from a pipe or a file, the byte stays and the editor refuses it.
void appendKeys(std::string_view got, std::string& bytes, bool inputIsTerminal) {
  std::size_t suspend;
  while (inputIsTerminal && (suspend = got.find('\x1a')) != std::string_view::npos && !processGroupOrphaned()) {
    bytes.append(got.substr(0, suspend));
    got.remove_prefix(suspend + 1);
    // The terminal goes back first, while this program still has it: a shell
    // that waits on another process of the job (a script that runs tmlog)
    // takes the terminal as soon as that one stops, and a change of the
    // modes after that would stop the program by SIGTTOU, to stop again by
    // its own SIGTSTP once resumed.
    sigset_t terminal = terminalSignals();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &terminal, &before);
    giveTerminalBack();
    givenBackForStop = 1;
    ::kill(0, SIGTSTP);
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }
  bytes.append(got);
}

}  // namespace timelog
