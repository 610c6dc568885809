// Everything one program run works on: the platform, the console, the open
// files and the keys typed so far.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "block_file.h"
#include "console_model.h"
#include "data_directory.h"
#include "key_decoder.h"
#include "platform.h"

namespace timelog {

struct KeyInput {
  KeyDecoder decoder;
  bool breakFlag = false;
  bool endOfInput = false;
  int endSignal = 0;  // SIGTERM or SIGHUP arrived: the run ends as by the break key
};

struct Context {
  explicit Context(Platform& p) : platform(p), files(p.disk()), keys{KeyDecoder(p.eraseCharacter(), p.charset(), p.terminalEntry())} {}
  Platform& platform;
  ConsoleState console;
  FileTable files;
  KeyInput keys;
  // The program's name, for the lines on standard error.
  std::string_view programName = "tmlog";
  // TIMELOG_DIR, where the data files are; empty for the current directory.
  std::string dataDirectory;
};

// The data file `name` where the run keeps its data files.
std::string dataFileOf(const Context& ctx, const std::string& name);

// Sends the plain lines ended so far, and the one begun, when there is no
// screen: what is shown before a wait or the end is out before it.
void sendPlainLines(Context& ctx);

// Shows the screen, after the plain lines ended so far.
void presentScreen(Context& ctx);

// Shows the screen, then waits until the deadline (or, with noDeadline, for
// the next input), keeping typed keys in order and noticing the break key.
// Returns early when the break key is noticed.
void waitUntil(Context& ctx, std::int64_t deadline);
void waitForKeys(Context& ctx, std::int64_t deadline);

// The data files, shown on the screen before the disk is touched.
BlockFile& openOutputFile(Context& ctx, const std::string& name);
BlockFile& openInputFile(Context& ctx, const std::string& name);
// The append waits for the lock while another run writes (lock_wait.h).
BlockFile& openAppendFile(Context& ctx, const std::string& name);

}  // namespace timelog
