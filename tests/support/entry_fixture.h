// The fixture of the line editor's and keyboard entry's tests: a console
// started on the scripted machine, and keys typed at it.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "console.h"
#include "line_editor.h"
#include "scripted_platform.h"

namespace timelog::testing {

struct EntryTest : ::testing::Test {
  ScriptedPlatform platform;
  Context ctx{platform};
  void SetUp() override { consoleStart(ctx); }
  const ScreenModel& screen() { return ctx.console.screen; }
  // Each string arrives as one read, 100 ms after the one before.
  void type(std::initializer_list<std::string> reads) {
    for (const std::string& bytes : reads) platform.type(bytes);
  }
  std::string editAt(int row, int column) {
    moveCursor(ctx, row, column);
    return editLine(ctx);
  }
};

}  // namespace timelog::testing
