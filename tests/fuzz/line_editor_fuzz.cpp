// The line editor and keyboard entry on any typed bytes, anywhere on the screen.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console.h"
#include "failure.h"
#include "keyboard_entry.h"
#include "line_editor.h"
#include "scripted_platform.h"

using namespace timelog;

// The first three bytes are settings and the rest is typed. Two place the cursor, wrapping at the
// screen's size: 24 and 79 give row 25, column 80, but 25 and 80 give row 1, column 1. In the
// third, bit 0 swaps letter case, bit 1 picks editLine over keyboardEntry, and bit 2 matters only
// to keyboardEntry.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  testing::ScriptedPlatform platform;
  platform.recordEveryScreen = false;
  Context ctx(platform);
  consoleStart(ctx);
  ctx.console.swapLetterCase = data[2] & 1;
  moveCursor(ctx, data[0] % 25 + 1, data[1] % 80 + 1);
  std::string typed(reinterpret_cast<const char*>(data + 3), size - 3);
  // Twelve bytes go in as groups of 5, 5 and 2, so a key's sequence can be split between groups.
  for (std::size_t i = 0; i < typed.size(); i += 5) platform.type(typed.substr(i, 5), 10 * testing::ms);
  try {
    if (data[2] & 2) {
      std::string line = editLine(ctx);
      if (line.size() > maxLineLength) std::abort();
      if (line.find('\0') != std::string::npos || line.find('\x1a') != std::string::npos) std::abort();
    } else {
      auto values = keyboardEntry(ctx, " ", false, false, {data[2] & 4 ? ItemKind::number : ItemKind::string});
      if (const auto* text = std::get_if<std::string>(&values[0])) {
        if (text->find('"') != std::string::npos || text->find('\x1a') != std::string::npos) std::abort();
      }
    }
  } catch (const BreakRequest&) {
  } catch (const Failure&) {
    std::abort();  // typing never fails
  }
  // A break also comes here, so the cursor must be on the screen even after an entry cut short.
  const ScreenModel& screen = ctx.console.screen;
  if (screen.cursorRow < 1 || screen.cursorRow > 25 || screen.cursorColumn < 1 || screen.cursorColumn > 80) std::abort();
  return 0;
}
