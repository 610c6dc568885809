#include "read_key.h"

#include <algorithm>

#include "failure.h"

namespace timelog {

int readKey(Context& ctx) {
  for (;;) {
    if (ctx.keys.breakFlag) {
      ctx.keys.breakFlag = false;
      throw BreakRequest{ctx.keys.endSignal};
    }
    std::int64_t now = ctx.platform.monotonicNanos();
    auto deadline = ctx.keys.decoder.deadline();
    // Once the keys have ended, a begun sequence waits for nothing more.
    if (ctx.keys.endOfInput && deadline) now = std::max(now, *deadline);
    if (auto k = ctx.keys.decoder.next(now)) {
      if (*k == breakByte) throw BreakRequest{};
      return *k;
    }
    // The keys have ended for good: the run ends as by the break key.
    if (ctx.keys.endOfInput && ctx.keys.decoder.empty()) throw BreakRequest{};
    deadline = ctx.keys.decoder.deadline();
    waitForKeys(ctx, deadline ? *deadline : noDeadline);
  }
}

}  // namespace timelog
