/*
 * Runs small programs on a scripted platform and checks the failure report left on the last
 * screen, together with exit status 1. The cases differ in the start record file present
 * beforehand and in the operation made to fail.
 */
#include "failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "program_end.h"
#include "record_line.h"
#include "scripted_platform.h"
#include "start_record.h"

namespace timelog {
namespace {

// Serves three cases: a missing file fails at the open, an empty one while its items are read, and
// a complete record gets as far as the failing close.
void readStartRecordFile(Context& ctx) {
  BlockFile& in = openInputFile(ctx, startRecordFileName);
  readItems(ctx.files, in, startRecordKinds);
  endProgram(ctx);
}

void writeStartRecordFile(Context& ctx) {
  openOutputFile(ctx, startRecordFileName);
  endProgram(ctx);
}

// The report a run shows for a failure: the failure's message and the fixed
// place where it happened.
TEST(Failures, LocationIsFixedPerPlace) {
  struct Case {
    void (*program)(Context&);
    std::optional<std::vector<std::uint8_t>> file;  // the start record there before the run
    const char* failing;                           // an operation that fails, with EIO or EROFS
    int error;
    std::string report;
  };
  const std::vector<std::uint8_t> record = testing::startRecordFile("\"03-07-1986\",\"START= 09:05\",545");
  const Case cases[] = {
      {readStartRecordFile, std::nullopt, nullptr, 0, "File not found at address 0020:0003"},
      {readStartRecordFile, record, "close TMSTRT.DTA", EIO, "Disk Media Error at address 0020:000A"},
      {writeStartRecordFile, std::nullopt, "create TMSTRT.DTA", EROFS, "Disk Write Protect at address 0020:0002"},
      {readStartRecordFile, std::vector<std::uint8_t>{}, nullptr, 0, "Input past end at address 0010:0009"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    testing::ScriptedPlatform platform;
    // An absent value leaves the disk without the file, while an empty vector puts a file of no
    // bytes there; the two give different reports.
    if (c.file) platform.files.put(startRecordFileName, *c.file);
    if (c.failing) platform.files.failNamed(c.failing, 1, c.error);
    testing::run(platform, c.program);
    bool shown = false;
    for (int row = 1; row <= screenRows; ++row) {
      // The report may stand in any row but must begin it. The added blank keeps a longer address
      // from matching.
      shown = shown || testing::rowText(platform.lastScreen(), row).rfind(c.report + " ", 0) == 0;
    }
    EXPECT_TRUE(shown) << "no row begins with the report";
    EXPECT_EQ(platform.exitStatus(), 1);
  }
}

}  // namespace
}  // namespace timelog
