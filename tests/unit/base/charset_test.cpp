/*
 * Checks that a locale's name gives a character set or leaves the choice open, and that a
 * character set's own name gives a known set, with ASCII for KOI8-R.
 */
#include "charset.h"

#include <gtest/gtest.h>

namespace timelog {
namespace {

TEST(Charset, FromTheLocaleName) {
  struct Case {
    const char* name;
    std::optional<Charset> charset;  // nothing: the C library's locale data decide
  };
  // A modifier such as @euro does not hide the UTF-8 before it.
  const Case cases[] = {{"", Charset::ascii},          {"C", Charset::ascii},
                        {"POSIX", Charset::ascii},     {"C.UTF-8", Charset::utf8},
                        {"en_US.utf8", Charset::utf8}, {"de_DE.UTF-8@euro", Charset::utf8},
                        {"en_US.ISO-8859-1", std::nullopt}, {"en_US", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(charsetOfLocaleName(c.name), c.charset);
  }
  EXPECT_EQ(charsetNamed("ISO-8859-15"), Charset::latin9);
  EXPECT_EQ(charsetNamed("ISO-8859-1"), Charset::latin1);
  EXPECT_EQ(charsetNamed("ANSI_X3.4-1968"), Charset::ascii);
  EXPECT_EQ(charsetNamed("KOI8-R"), Charset::ascii);
}

}  // namespace
}  // namespace timelog
