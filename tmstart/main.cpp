#include "command_line.h"
#include "platform_posix.h"
#include "program_end.h"
#include "tmstart.h"

namespace {

constexpr const char* usage =
    "Usage: tmstart\n"
    "Records the start of a job: shows the date and the start time and writes\n"
    "the start-time record TMSTRT.DTA in the current directory, replacing any\n"
    "earlier one. Run tmlog when the job ends. See tmstart(1).\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = timelog::answerStandardOption(argc, argv, usage)) return *status;
  timelog::PosixPlatform platform(timelog::PosixPlatform::Keys::none, "tmstart");
  timelog::Context ctx(platform);
  return timelog::runProgram(ctx, timelog::runTmstart);
}
