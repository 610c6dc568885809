#include "lock_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "console.h"
#include "record_line.h"
#include "scripted_platform.h"

namespace timelog {
namespace {

using testing::ms;
using testing::rowText;
using testing::ScriptedPlatform;

// Row 25 in use, a second's pause (which the break key ends early, leaving
// the break noticed), then a record appended to LOG through the lock wait.
void row25PauseAndAppend(Context& ctx) {
  moveCursor(ctx, 25, 3);
  setColours(ctx, 0, 7);
  showText(ctx, "ROW 25");
  setColours(ctx, 7, 0);
  moveCursor(ctx, 10, 1);
  waitUntil(ctx, ctx.platform.monotonicNanos() + 1000 * ms);
  BlockFile& log = openAppendFile(ctx, "LOG");
  writeRecordLine(ctx.files, log, {std::string("X")});
}

const std::string lockNotice = "Waiting for LOG: another run is writing it (Ctrl-C to quit)";

bool showsLockNotice(const ScreenModel& screen) { return rowText(screen, 25, 1, 59) == lockNotice; }

// The word covers row 25 while it shows; when it goes, by the lock's grant
// or by a break, the row shows again what it showed, colours too.
TEST(LockWait, TheRowUnderTheWordIsShownAgain) {
  for (bool granted : {true, false}) {
    SCOPED_TRACE(granted ? "granted" : "Ctrl-C");
    ScriptedPlatform platform;
    platform.files.put("LOG", {0x1A});
    platform.files.lockedByAnotherRunUntil("LOG", (granted ? 2500 : 60'000) * ms);
    if (!granted) platform.typeAt(2800 * ms, "\x03");
    testing::run(platform, row25PauseAndAppend);
    EXPECT_EQ(platform.exitStatus(), granted ? 0 : 130);
    const std::vector<testing::Frame>& frames = platform.frames();
    auto shown = std::find_if(frames.begin(), frames.end(), [](const auto& f) { return showsLockNotice(f.screen); });
    ASSERT_NE(shown, frames.end());
    ASSERT_NE(shown, frames.begin());
    auto gone = std::find_if(shown, frames.end(), [](const auto& f) { return !showsLockNotice(f.screen); });
    ASSERT_NE(gone, frames.end());
    EXPECT_EQ(gone->at, (granted ? 2500 : 2800) * ms);
    const ScreenModel& before = std::prev(shown)->screen;
    EXPECT_EQ(rowText(before, 25, 3, 8), "ROW 25");
    for (int column = 1; column <= 80; ++column) {
      EXPECT_TRUE(gone->screen.at(25, column) == before.at(25, column)) << "column " << column;
    }
  }
}

// A break noticed before the wait, in a pause that it ended, ends the run at
// the wait's start: before the first try is waited on, and when the lock is
// granted at once, before the record.
TEST(LockWait, ABreakNoticedBeforeTheWaitEndsTheRun) {
  struct Case {
    const char* name;
    bool held;   // another run holds LOG for a minute
    int signal;  // 0: Ctrl-C typed
    int status;
  };
  const Case cases[] = {
      {"Ctrl-C, log held", true, 0, 130},
      {"Ctrl-C, log free", false, 0, 130},
      {"SIGTERM, log held", true, 15, 143},
      {"SIGTERM, log free", false, 15, 143},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform;
    platform.files.put("LOG", {0x1A});
    if (c.held) platform.files.lockedByAnotherRunUntil("LOG", 60'000 * ms);
    if (c.signal != 0) {
      platform.endSignalAt(400 * ms, c.signal);
    } else {
      platform.typeAt(400 * ms, "\x03");
    }
    testing::run(platform, row25PauseAndAppend);
    EXPECT_EQ(platform.exitStatus(), c.status);
    EXPECT_EQ(platform.now(), 400 * ms);
    EXPECT_EQ(platform.files.bytes("LOG"), std::vector<std::uint8_t>{0x1A});
    EXPECT_FALSE(platform.files.anyHandleOpen());
    EXPECT_TRUE(std::none_of(platform.frames().begin(), platform.frames().end(),
                             [](const auto& f) { return showsLockNotice(f.screen); }));
  }
}

}  // namespace
}  // namespace timelog
