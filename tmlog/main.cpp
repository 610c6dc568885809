/*
 * Entry point of the logger: arguments that the shared command-line code answers by itself end the
 * process with its status, and otherwise runTmlog runs through runProgram on a platform that reads
 * keys, whose result becomes the exit status.
 */
#include "command_line.h"
#include "platform_posix.h"
#include "program_end.h"
#include "tmlog.h"

namespace {

constexpr const char* usage =
    "Usage: tmlog [--help | --version]\n"
    "Logs a finished job: reads the start-time record TMSTRT.DTA left by tmstart,\n"
    "asks for a name, the program used and a comment, shows the elapsed time,\n"
    "asks how much of it was not business use and appends one record to the\n"
    "usage log PRGTIM.DTA, both in the directory $TIMELOG_DIR names (else in the\n"
    "current directory). See tmlog(1).\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when the record is in the log. With no record appended: 1 after\n"
    "a failure report, 2 for a refused argument, 130 after Ctrl-C or the end of the\n"
    "keys, 128+n when ended by signal n (143 SIGTERM, 129 SIGHUP, 131 SIGQUIT).\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = timelog::answerCommandLine(argc, argv, "tmlog", usage)) return *status;
  // Built only once the arguments are settled, and declared before the context that refers to it,
  // so that it is destroyed after the context.
  timelog::PosixPlatform platform(timelog::PosixPlatform::Keys::read, "tmlog");
  timelog::Context ctx(platform);
  return timelog::runProgram(ctx, timelog::runTmlog, "tmlog");
}
