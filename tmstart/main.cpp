#include "command_line.h"
#include "platform_posix.h"
#include "program_end.h"
#include "tmstart.h"

namespace {

constexpr const char* usage =
    "Usage: tmstart [--help | --version]\n"
    "Records the start of a job: shows the date and the start time and writes\n"
    "the start-time record TMSTRT.DTA in the directory $TIMELOG_DIR names (else\n"
    "in the current directory), replacing any earlier one. Run tmlog when the\n"
    "job ends. See tmstart(1).\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status: 0 after a normal end, 1 after a failure report, 2 for a refused\n"
    "argument, 143 or 129 when ended by SIGTERM or SIGHUP.\n";

}  // namespace

int main(int argc, char** argv) {
  // Tests whether there is a status, not its value, so a status of 0 also ends here.
  if (auto status = timelog::answerCommandLine(argc, argv, "tmstart", usage)) return *status;
  timelog::PosixPlatform platform(timelog::PosixPlatform::Keys::none, "tmstart");
  // Declared after the platform, so it is destroyed first.
  timelog::Context ctx(platform);
  return timelog::runProgram(ctx, timelog::runTmstart, "tmstart");
}
