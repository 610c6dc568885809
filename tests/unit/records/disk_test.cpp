// The directory that holds a file's name, which a sync of its names opens.
#include "disk.h"

#include <gtest/gtest.h>

namespace timelog {
namespace {

TEST(DirectoryOf, TheNameUpToItsLastSlash) {
  const struct {
    const char* name;
    const char* directory;
  } cases[] = {
      {"PRGTIM.DTA", "."},         {"books/PRGTIM.DTA", "books"}, {"a/b/PRGTIM.DTA", "a/b"},
      {"a//PRGTIM.DTA", "a"},      {"/PRGTIM.DTA", "/"},          {"//PRGTIM.DTA", "/"},
      {"/home/a/PRGTIM.DTA", "/home/a"}, {"./PRGTIM.DTA", "."},   {"../PRGTIM.DTA", ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(directoryOf(c.name), c.directory) << c.name;
}

}  // namespace
}  // namespace timelog
