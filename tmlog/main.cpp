#include "platform_posix.h"
#include "program_end.h"
#include "tmlog.h"

int main() {
  timelog::PosixPlatform platform(timelog::PosixPlatform::Keys::read);
  timelog::Context ctx(platform);
  return timelog::runProgram(ctx, timelog::runTmlog);
}
