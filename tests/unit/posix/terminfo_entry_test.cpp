/*
 * Checks readTerminfoEntry against a real compiled database instead of the system's. The fixture
 * writes two entries, compiles them with tic, which must be installed, and points TERMINFO at the
 * result. Each test then sets or unsets TERM before it reads, since the environment picks the
 * entry.
 */
#include "terminfo_entry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace timelog {
namespace {

// A terminfo database of two entries compiled by tic into a fresh folder,
// and TERMINFO and TERM set to read from it.
class TerminfoEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("terminfo-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    // The stream is a temporary, closed at the end of this statement, so the source is complete on
    // disk before tic reads it.
    std::ofstream(folder_ / "entries.src")
        << "tl-full|with every capability read,\n"
           "\tbce, kdch1=\\E[3~, kich1=\\E[2~, kLFT5=\\E[1;5D, kEND5=\\E[1;5F,\n"
           "\tsmkx=\\E[?1h\\E=, rmkx=\\E[?1l\\E>, Cs=\\E]12;%p1%s\\007, Cr=\\E]112\\007,\n"
           "tl-bare|without bce and with one key,\n"
           "\tkdch1=\\EOz,\n";
    // Without -x tic would drop the user-defined names, such as kLFT5 and Cs.
    std::string command = "tic -x -o '" + folder_.string() + "' '" + (folder_ / "entries.src").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ::setenv("TERMINFO", folder_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TERMINFO");
    ::setenv("TERM", "dumb", 1);
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
};

TEST_F(TerminfoEntry, ReadsTheNamedKeysAndTheScreenCapabilities) {
  ::setenv("TERM", "tl-full", 1);
  // khome is asked for but not in tl-full, and kich1 is in it but not asked for: neither may
  // appear in keys.
  TerminalEntry entry = readTerminfoEntry({"kdch1", "kLFT5", "kEND5", "khome"});
  EXPECT_TRUE(entry.found);
  using Keys = decltype(entry.keys);
  // Only the keys asked for that the entry has, user-defined ones included.
  EXPECT_EQ(entry.keys, (Keys{{"kdch1", "\x1b[3~"}, {"kLFT5", "\x1b[1;5D"}, {"kEND5", "\x1b[1;5F"}}));
  EXPECT_EQ(entry.keypadOn, "\x1b[?1h\x1b=");
  EXPECT_EQ(entry.keypadOff, "\x1b[?1l\x1b>");
  EXPECT_TRUE(entry.backgroundColourErase);
  // The parameter stays unexpanded, while tic has turned \E and \007 into single bytes.
  EXPECT_EQ(entry.cursorColour, "\x1b]12;%p1%s\x07");
  EXPECT_EQ(entry.cursorColourReset, "\x1b]112\x07");

  ::setenv("TERM", "tl-bare", 1);
  entry = readTerminfoEntry({"kdch1", "kLFT5"});
  EXPECT_TRUE(entry.found);
  EXPECT_EQ(entry.keys, (Keys{{"kdch1", "\x1bOz"}}));
  // A found entry without bce gives false; no entry at all gives true, as the next test expects.
  EXPECT_FALSE(entry.backgroundColourErase);
  EXPECT_EQ(entry.keypadOn, "");
  EXPECT_EQ(entry.cursorColour, "");
}

TEST_F(TerminfoEntry, NoTermOrNoEntryIsTheDefaultEntry) {
  for (const char* term : {"tl-none", ""}) {
    SCOPED_TRACE(term);
    // The empty string stands for TERM unset, not for TERM set to nothing.
    if (*term == '\0') {
      ::unsetenv("TERM");
    } else {
      ::setenv("TERM", term, 1);
    }
    TerminalEntry entry = readTerminfoEntry({"kdch1"});
    EXPECT_FALSE(entry.found);
    EXPECT_TRUE(entry.keys.empty());
    EXPECT_TRUE(entry.backgroundColourErase);
    EXPECT_EQ(entry.keypadOn, "");
  }
}

}  // namespace
}  // namespace timelog
