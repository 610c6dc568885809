// Code page 437: the character set of the screen cells, the typed lines and
// the data files. Every byte a program holds is one of its 256 codes; what a
// terminal or a text file shows for it is the code's glyph in Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace timelog {

// The glyph of a code, for all 256 codes: 0 as a blank, 1-31 and 127 as the
// pictures the PC screen shows for them (never as control characters), 255
// as the no-break space.
char32_t glyphOf(std::uint8_t code);

// The code whose glyph this is, if any. The blank and the no-break space give
// 32 and 255, never 0.
std::optional<std::uint8_t> codeOfGlyph(char32_t glyph);

// Whether a typed character may become this code in a line: the printable
// codes 32-126 and 128-255, and the few control codes that no editing key
// acts on and that do no harm in a record line. Never 0 (dropped by the
// file reader), 0x1A (the end-of-file mark), CR or LF (the line end), 127,
// nor a code the line editor takes as a key.
bool isTypableCode(int code);

// The code of a letter with a combining mark (U+0300-U+036F) put on it,
// where the code page has the pair precomposed: 'e' and U+0301 give 0x82.
std::optional<std::uint8_t> composedCode(std::uint8_t base, char32_t mark);

// Appends the UTF-8 form of a character of the Basic Multilingual Plane,
// where every glyph of the code page lies.
void appendUtf8(std::string& out, char32_t glyph);

// A code page 437 text as UTF-8, each byte as its glyph: a text from a data
// file, safe to print on any UTF-8 terminal or file.
std::string utf8OfCodePageText(std::string_view text);

}  // namespace timelog
