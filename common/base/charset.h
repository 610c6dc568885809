// The character set of the terminal, from the locale: how a glyph of the
// screen goes out to it and how a typed character comes in. Four sets have
// tables of their own; any other is taken as ASCII.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace timelog {

enum class Charset { utf8, latin1, latin9, ascii };

// The set a locale's codeset name (nl_langinfo(CODESET)) stands for.
Charset charsetNamed(std::string_view codeset);

// The set a locale name (LC_ALL, LC_CTYPE or LANG) gives by itself: UTF-8
// for a name whose codeset is UTF-8, ASCII for C, POSIX and no name. Any
// other name needs the C library's locale data.
std::optional<Charset> charsetOfLocaleName(std::string_view name);

// The set of the character type locale the environment names.
Charset localeCharset();

// How a glyph is sent: as text, or as a character of the terminal's
// line-drawing set (selected by ESC ( 0 and left by ESC ( B).
enum class GlyphForm { text, lineDrawing };

// Appends the glyph in the set. A glyph the set lacks becomes the
// line-drawing character that shows it (when `lineDrawing` is allowed), else
// an ASCII look-alike, else '?'. Outside UTF-8 the bytes are never below
// 0x20, never 0x7F and never 0x80 to 0x9F.
GlyphForm appendGlyph(std::string& out, Charset charset, char32_t glyph, bool lineDrawing);

// The character a typed byte of 0x80 or more is in a single-byte set; none
// for a byte that is no character there (ASCII's, and the C1 controls).
std::optional<char32_t> singleByteGlyph(Charset charset, unsigned char byte);

}  // namespace timelog
