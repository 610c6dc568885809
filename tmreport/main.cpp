#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>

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

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::ios::sync_with_stdio(false);
  timelog::report::OutputSetting setting;
  setting.terminal = ::isatty(STDOUT_FILENO) != 0;
  setting.utf8 = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
  setting.columns = terminalColumns();
  const char* noColour = std::getenv("NO_COLOR");
  setting.noColour = noColour != nullptr && noColour[0] != '\0';
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  timelog::PosixDisk disk;
  int status = timelog::report::runTmreport(args, disk, STDIN_FILENO, std::cout, std::cerr, setting);
  errno = 0;
  if (!std::cout.flush()) {
    std::cerr << "tmreport: cannot write standard output" << (errno != 0 ? std::string(": ") + std::strerror(errno) : "")
              << "\n";
    return 1;
  }
  return status;
}
