/*
 * Builds the real disk, editor host and lock pause, runs runTmedit with them, and turns a failed
 * standard output into status 1.
 */
#include <cerrno>
#include <clocale>
#include <cstring>
#include <iostream>

#include "lock_pause.h"
#include "posix_disk.h"
#include "posix_editor_host.h"
#include "run.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  timelog::PosixDisk disk;
  timelog::PosixEditorHost host;
  timelog::InterruptibleLockPause pause;
  const int status = timelog::edit::runTmedit(args, disk, host, pause, std::cout, std::cerr);
  // Cleared so that the message gives the flush's error and not an older one.
  errno = 0;
  if (!std::cout.flush()) {
    std::cerr << "tmedit: cannot write standard output" << (errno != 0 ? std::string(": ") + std::strerror(errno) : "")
              << "\n";
    return 1;
  }
  return status;
}
