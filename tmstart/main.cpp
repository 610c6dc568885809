#include "platform_posix.h"
#include "program_end.h"
#include "tmstart.h"

int main() {
  timelog::PosixPlatform platform(timelog::PosixPlatform::Keys::none);
  timelog::Context ctx(platform);
  return timelog::runProgram(ctx, timelog::runTmstart);
}
