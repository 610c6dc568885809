#include "code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace timelog {
namespace {

TEST(CodePage, EveryCodeHasItsOwnGlyph) {
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(codeOfGlyph(glyphOf(static_cast<std::uint8_t>(code))), code);
  }
  EXPECT_EQ(glyphOf(0), U' ');
  EXPECT_EQ(codeOfGlyph(U' '), 0x20);
  EXPECT_EQ(codeOfGlyph(U'\u20AC'), std::nullopt);
  // Control codes and the mark come out as pictures, never as controls.
  EXPECT_EQ(utf8OfCodePageText(std::string("\x1b[2J\x1a\x0d\xc4\x00", 8)),
            "\xe2\x86\x90[2J\xe2\x86\x92\xe2\x99\xaa\xe2\x94\x80 ");
}

TEST(CodePage, TypableCodes) {
  for (int code : {0x01, 0x04, 0x0F, 0x19, 0x1F, 0x20, 0x41, 0x7E, 0x80, 0xC4, 0xFF}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(isTypableCode(code));
  }
  // Zero bytes, the end-of-file mark and the line end would damage a record;
  // the others are keys of the line editor.
  for (int code : {0x00, 0x1A, 0x0D, 0x0A, 0x03, 0x05, 0x08, 0x09, 0x0E, 0x12, 0x1B, 0x1C, 0x1D, 0x7F, 0x100}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(isTypableCode(code));
  }
}

}  // namespace
}  // namespace timelog
