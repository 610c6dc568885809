/*
 * Gathers what the run depends on (locale, terminal, environment, disk, clock) and passes it to
 * runTmreport, along with the arguments minus the program's name. The status that call returns is
 * the exit status, unless standard output cannot be flushed at the end, which makes it 1.
 */
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "charset.h"
#include "data_directory.h"
#include "lock_pause.h"
#include "output_environment.h"
#include "posix_clock.h"
#include "posix_disk.h"
#include "run.h"
#include "window_size.h"

int main(int argc, char** argv) {
  // Messages and the patterns' character classes follow the locale.
  std::setlocale(LC_ALL, "");
  // Has to come before the first use of the streams.
  std::ios::sync_with_stdio(false);
  timelog::report::OutputSetting setting;
  setting.terminal = ::isatty(STDOUT_FILENO) != 0;
  setting.utf8 = timelog::localeCharset() == timelog::Charset::utf8;
  setting.columns = timelog::outputColumns();
  setting.noColour = !timelog::coloursWanted();
  setting.dumbTerminal = timelog::dumbTerminal();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  timelog::PosixDisk disk;
  timelog::PosixClock clock;
  timelog::InterruptibleLockPause lockPause;
  timelog::report::ReadingSetting reading;
  reading.lockPause = &lockPause;
  if (const char* directory = std::getenv(timelog::dataDirectoryVariable)) reading.dataDirectory = directory;
  int status = timelog::report::runTmreport(args, disk, clock, STDIN_FILENO, std::cout, std::cerr, setting, reading);
  // Cleared so that an old error is not given as the reason for a failed flush.
  errno = 0;
  if (!std::cout.flush()) {
    std::cerr << "tmreport: cannot write standard output" << (errno != 0 ? std::string(": ") + std::strerror(errno) : "")
              << "\n";
    return 1;
  }
  return status;
}
