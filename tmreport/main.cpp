#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "output_environment.h"
#include "posix_clock.h"
#include "posix_disk.h"
#include "run.h"

namespace {

int terminalColumns() {
  if (const char* columns = std::getenv("COLUMNS")) {
    int value = std::atoi(columns);
    if (value > 0) return value;
  }
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

volatile std::sig_atomic_t interruptSeen = 0;

void onInterrupt(int) { interruptSeen = 1; }

// The pause of a wait for a lock that another run holds: Ctrl-C, which
// otherwise ends the program outright, ends the wait, so that the run ends
// with its own status.
class InterruptibleLockPause : public timelog::report::LockPause {
 public:
  std::int64_t now() override {
    timespec at{};
    ::clock_gettime(CLOCK_MONOTONIC, &at);
    return static_cast<std::int64_t>(at.tv_sec) * 1000 + at.tv_nsec / 1000000;
  }
  bool pause() override {
    if (!waiting_) {
      struct sigaction action {};
      action.sa_handler = onInterrupt;
      sigemptyset(&action.sa_mask);
      ::sigaction(SIGINT, &action, &previous_);
      waiting_ = true;
    }
    timespec step{0, 20'000'000};
    if (interruptSeen == 0) ::nanosleep(&step, nullptr);
    return interruptSeen == 0;
  }
  void over() override {
    if (waiting_) ::sigaction(SIGINT, &previous_, nullptr);
    waiting_ = false;
  }

 private:
  bool waiting_ = false;
  struct sigaction previous_ {};
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::ios::sync_with_stdio(false);
  timelog::report::OutputSetting setting;
  setting.terminal = ::isatty(STDOUT_FILENO) != 0;
  setting.utf8 = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
  setting.columns = terminalColumns();
  setting.noColour = !timelog::coloursWanted();
  setting.dumbTerminal = timelog::dumbTerminal();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  timelog::PosixDisk disk;
  timelog::PosixClock clock;
  InterruptibleLockPause lockPause;
  timelog::report::ReadingSetting reading;
  reading.lockPause = &lockPause;
  int status = timelog::report::runTmreport(args, disk, clock, STDIN_FILENO, std::cout, std::cerr, setting, reading);
  errno = 0;
  if (!std::cout.flush()) {
    std::cerr << "tmreport: cannot write standard output" << (errno != 0 ? std::string(": ") + std::strerror(errno) : "")
              << "\n";
    return 1;
  }
  return status;
}
